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

// The UID of the file at `path`: its first four bytes, or the third UID of a Symbian OS 9
// package (UID1 0x10201A7A, UID2 0 and the matching UID checksum) or of an executable (an E32
// image: see e32image.h). A file that cannot be opened or holds fewer than four bytes gives an
// error, never a made-up UID.
UidRead readUid(const std::string& path);

} // namespace bw
