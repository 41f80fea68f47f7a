// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The two encodings of a package's texts, turned into UTF-8 for the reader's callers.
namespace bw::sis::detail {

// Little-endian UTF-16; a lone surrogate becomes U+FFFD, an odd last byte is dropped.
std::string utf16ToUtf8(const std::vector<std::uint8_t>& bytes);
// 8-bit strings are the desktop's ANSI code page, Windows-1252 in practice; its five unused
// bytes become U+FFFD.
std::string cp1252ToUtf8(const std::vector<std::uint8_t>& bytes);

} // namespace bw::sis::detail
