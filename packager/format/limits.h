// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Bounds both package generations honour.
namespace bw::sis {

// The release-6 header counts languages, records, requisites and capabilities in 16-bit
// fields; a Symbian OS 9 script's lists (languages, dependencies, options, properties) stay
// within the same count.
inline constexpr std::uint32_t kMaxCount = 0xFFFF;

} // namespace bw::sis
