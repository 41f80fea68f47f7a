// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// The names both script dialects read the same way: languages and condition variables.
namespace bw::sis {

// The language code for a two-letter name (any case), or -1.
int languageCode(std::u16string_view name);

// The attribute id for a condition variable name (any case), or -1; "optionN" gives
// kOptionVariableBase plus N.
long long variableId(std::u16string_view name);
inline constexpr long long kOptionVariableBase = 0x2000;

// The help line of an unknown variable: every name variableId knows.
std::string knownVariables();

} // namespace bw::sis
