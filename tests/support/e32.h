// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/format/crc.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A phone executable's header (an E32 image) as bytes, for the code that reads one: the UIDs
// with their checksum, the "EPOC" signature, the header format and the security facts.
namespace bw::testsupport {

struct E32Fields {
    std::uint32_t uid1 = 0x1000007A;
    std::uint32_t uid2 = 0x100039CE;
    std::uint32_t uid3 = 0xE0001234;
    std::uint32_t format = 2; // 2: the Symbian OS 9 header; 0: the earlier one
    std::uint32_t secureId = 0xE0001234;
    std::uint32_t vendorId = 0;
    std::uint32_t capabilities = 0;
};

inline void putLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A header of 0x9C bytes (the Symbian OS 9 header's size) and `tail` after it.
inline std::string e32Image(const E32Fields& f = {}, const std::string& tail = "code") {
    std::string bytes(0x9C, '\0');
    putLe32(bytes, 0, f.uid1);
    putLe32(bytes, 4, f.uid2);
    putLe32(bytes, 8, f.uid3);
    putLe32(bytes, 12, sis::uidChecksum(f.uid1, f.uid2, f.uid3));
    bytes.replace(16, 4, "EPOC");
    putLe32(bytes, 44, f.format << 24);
    putLe32(bytes, 0x80, f.secureId);
    putLe32(bytes, 0x84, f.vendorId);
    putLe32(bytes, 0x88, f.capabilities);
    return bytes + tail;
}

} // namespace bw::testsupport
