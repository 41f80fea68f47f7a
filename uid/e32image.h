// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The header of a phone executable (an E32 image: an .exe or a .dll built for the phone).
namespace bw {

// The first UID of every executable and of every library.
inline constexpr std::uint32_t kE32ExeUid1 = 0x1000007A;
inline constexpr std::uint32_t kE32DllUid1 = 0x10000079;

// The bytes a header needs so that its Symbian OS 9 facts (SID, vendor ID, capabilities) can be
// read.
inline constexpr std::size_t kE32HeaderBytes = 0x8C;

struct E32Header {
    std::uint32_t uid1 = 0;
    std::uint32_t uid2 = 0;
    std::uint32_t uid3 = 0;
    // The header of Symbian OS 9 and later: only it carries the facts below (all 0 otherwise).
    bool symbian9 = false;
    std::uint32_t secureId = 0;
    std::uint32_t vendorId = 0;
    std::uint32_t capabilities = 0; // the low 32 capability bits
};

// The header in `bytes` (file order): an executable's or a library's first UID, a UID checksum
// that matches the three UIDs and the "EPOC" signature. Nothing for anything else, or for too
// few bytes to tell.
std::optional<E32Header> readE32Header(const std::uint8_t* bytes, std::size_t size);

// The header of the file at `path`; nothing when it cannot be read or is no E32 image.
std::optional<E32Header> readE32File(const std::string& path);

} // namespace bw
