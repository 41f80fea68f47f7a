// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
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
// package (UID1 0x10201A7A, UID2 0 and the matching UID checksum) or of an executable or a
// library built for the phone (its header whole, with a matching UID checksum). A file that
// cannot be opened or holds fewer than four bytes gives an error, never a made-up UID.
UidRead readUid(const std::string& path);

// The UID that the package at `path` installs, when its header says it is a package: UID1 of a
// release-6 or older one (UID2 0x1000006D or 0x10003A12, UID3 0x10000419), UID3 of a Symbian
// OS 9 one, each with its matching UID checksum. Nothing for any other file, or one that
// cannot be read.
std::optional<std::uint32_t> packageUid(const std::string& path);

} // namespace bw
