// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What the phone's file system takes as a file path. One rule for everything that puts a file
// on the phone or takes one off a package: the build run's checks, makesis and sisinfo.
namespace bw::phone {

// The longest full phone path ("C:\dir\name.ext", drive included), in UTF-16 units: the phone
// keeps file names in buffers of this size.
inline constexpr std::size_t kLongestPath = 256;

// Why the phone cannot hold a file at `path` (UTF-8, components split at '\', an optional
// leading drive "X:" or "!:"): a character it refuses (: * ? " < > | or a control character),
// a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension), a
// component that ends in a dot or a space, or more than kLongestPath units. Empty when the
// phone takes it.
std::string refusal(std::string_view path);

// The path as the phone's case-insensitive file system compares it: ASCII letters in lower
// case, so that two paths it takes as one give the same text.
std::string caseKey(std::string_view path);

// The length part of the rule alone.
std::string lengthRefusal(std::string_view path);

// The same rule for one component (no separator, no drive), without the length.
std::string componentRefusal(std::string_view component);

// Whether a single component is a reserved device name, with or without an extension.
bool reservedDeviceName(std::string_view component);

} // namespace bw::phone
