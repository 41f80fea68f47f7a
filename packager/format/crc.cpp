// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/format/crc.h"

#include <array>

namespace bw::sis {
namespace {

// kTables[0] is the CRC of each byte value; kTables[k] that of the value followed by k zero
// bytes, so that eight bytes are folded in at once.
using Tables = std::array<std::array<std::uint16_t, 256>, 8>;

// Shifts each byte value through eight steps, applying the polynomial when the top bit falls out.
// Value 1 starts as 0x0100, reaches 0x8000 after seven shifts and becomes 0x1021 on the eighth.
constexpr Tables makeTables() {
    Tables tables{};
    for (unsigned i = 0; i < 256; ++i) {
        auto value = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            value =
                static_cast<std::uint16_t>((value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1);
        }
        tables[0][i] = value;
    }
    // Each table takes the one before it through one more zero byte, so they must be filled in
    // rising order. For value 1, 0x1021 becomes 0x2100 ^ 0x1231 = 0x3331.
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            const std::uint16_t prev = tables[k - 1][i];
            tables[k][i] = static_cast<std::uint16_t>((prev << 8) ^ tables[0][prev >> 8]);
        }
    }
    return tables;
}

constexpr Tables kTables = makeTables();

} // namespace

std::uint16_t crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc) {
    const auto& t = kTables;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const std::uint8_t* p = data + i;
        // The old CRC overlaps only the first two bytes. Byte 0 has seven bytes after it, hence
        // table 7, and byte 7 has none, hence table 0.
        crc = static_cast<std::uint16_t>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^
                                         t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^
                                         t[1][p[6]] ^ t[0][p[7]]);
    }
    // Takes the up to seven bytes left over.
    for (; i < size; ++i) {
        crc = static_cast<std::uint16_t>((crc << 8) ^ t[0][((crc >> 8) ^ data[i]) & 0xFF]);
    }
    return crc;
}

std::uint32_t uidChecksum(std::uint32_t uid1, std::uint32_t uid2, std::uint32_t uid3) {
    std::uint8_t bytes[12];
    const std::uint32_t uids[3] = {uid1, uid2, uid3};
    for (int u = 0; u < 3; ++u) {
        for (int b = 0; b < 4; ++b) {
            bytes[u * 4 + b] = static_cast<std::uint8_t>(uids[u] >> (8 * b));
        }
    }
    std::uint8_t even[6];
    std::uint8_t odd[6];
    for (std::size_t i = 0; i < 6; ++i) {
        // UID1 0x10000419 is laid out as 19 04 00 10, giving 19 00 to the even half and 04 10 to
        // the odd.
        even[i] = bytes[2 * i];
        odd[i] = bytes[2 * i + 1];
    }
    return (static_cast<std::uint32_t>(crc16(odd, 6)) << 16) | crc16(even, 6);
}

} // namespace bw::sis
