// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace bw::sis {

// CRC-16/XMODEM: polynomial 0x1021, not reflected, no final XOR. Pass the previous value to
// continue over several pieces.
std::uint16_t crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc = 0);

// UID4 of a package header: the CRC of the even bytes of UID1..UID3 (as stored, little-endian)
// in the low half, the CRC of the odd bytes in the high half.
std::uint32_t uidChecksum(std::uint32_t uid1, std::uint32_t uid2, std::uint32_t uid3);

} // namespace bw::sis
