// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The "key = value" line files of the installer: profiles, answers and the registry.
namespace bw::install {

struct KeyLine {
    int line = 0; // from 1
    std::string key, value;
};

// The lines of `text` with a '=' split at the first one, both sides trimmed; blank lines and
// those starting with '#' are left out. A line without '=' comes with an empty key and the
// whole line as its value, for the caller to refuse.
std::vector<KeyLine> keyLines(std::string_view text);

// A decimal or 0x-hexadecimal number that fits 32 bits; nothing for any other text.
std::optional<std::uint32_t> parseNumber(std::string_view text);
// The same with an optional leading '-', within the range of int32.
std::optional<std::int32_t> parseSigned(std::string_view text);

// "0x" and eight hexadecimal digits, upper case.
std::string hex8(std::uint32_t value);

// The words of a text split at spaces.
std::vector<std::string> words(std::string_view text);

} // namespace bw::install
