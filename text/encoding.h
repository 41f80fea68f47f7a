// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Text conversions of the package builder.
namespace bw::sis {

// The length of the strict UTF-8 sequence (no overlong forms, no surrogates, nothing above
// U+10FFFF) at the start of `data`, with its code point in `cp`; 0 when there is none.
std::size_t utf8Sequence(const std::uint8_t* data, std::size_t size, char32_t& cp);

// Decodes a text file: UTF-16 LE or BE when it starts with a byte-order mark, else UTF-8, and
// Windows-1252 when the bytes are not valid UTF-8. A UTF-8 or UTF-16 byte-order mark is kept
// as U+FEFF; a trailing odd byte of UTF-16 input is dropped.
std::u16string decodeText(const std::vector<std::uint8_t>& bytes);

// The payload of an FT file as the package stores it: UTF-16 LE input with a byte-order mark is
// kept as it is, everything else is decoded by decodeText and written as UTF-16 LE.
std::vector<std::uint8_t> textPayload(const std::vector<std::uint8_t>& bytes);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// UTF-8 (as given on the command line or by the file system) to UTF-16; invalid bytes are
// taken as Windows-1252.
std::u16string fromUtf8(std::string_view text);

// A path for messages, in UTF-8 on every platform; never throws.
std::string pathText(const std::filesystem::path& path);

// A path from a UTF-8 text (a command-line argument): through char8_t, since a path built
// from a plain string takes it in the system's narrow encoding on Windows.
std::filesystem::path pathFromUtf8(std::string_view utf8);

// A path from pkg text; never throws (unpaired surrogates become U+FFFD on POSIX).
std::filesystem::path pathFromText(std::u16string_view text);

} // namespace bw::sis
