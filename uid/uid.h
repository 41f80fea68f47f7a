// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace bw {

// The text with one "0" in front when it is shorter than two characters.
std::string forstr(const std::string& text);

// The UID text of a package's first four bytes (file order): eight upper-case hexadecimal
// digits, most significant first.
std::string uidText(const std::array<std::uint8_t, 4>& firstBytes);

struct UidRead {
    std::string uid;   // the UID text when the read worked
    std::string error; // otherwise the reason, with the path
};

// Reads the first four bytes of the file at `path`. A file that cannot be opened or holds
// fewer than four bytes gives an error, never a made-up UID.
UidRead readUid(const std::string& path);

} // namespace bw
