/*
 * Computes a 16-bit CRC one byte at a time through a table built at compile time, and joins two
 * such CRCs into one checksum over three UIDs. The running value is both argument and result, so
 * data may come in pieces if each call is given the result of the one before.
 */
#include "packager/crc.h"

#include <array>

namespace bw::sis {
namespace {

constexpr std::array<std::uint16_t, 256> makeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        auto value = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            value =
                static_cast<std::uint16_t>((value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1);
        }
        table[i] = value;
    }
    return table;
}

constexpr auto kTable = makeTable();

} // namespace

std::uint16_t crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc) {
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ data[i]) & 0xFF]);
    }
    return crc;
}

std::uint32_t uidChecksum(std::uint32_t uid1, std::uint32_t uid2, std::uint32_t uid3) {
    std::uint8_t bytes[12];
    const std::uint32_t uids[3] = {uid1, uid2, uid3};
    for (int u = 0; u < 3; ++u) {
        for (int b = 0; b < 4; ++b) {
            // Shifting puts the low byte first whatever the byte order of the host.
            bytes[u * 4 + b] = static_cast<std::uint8_t>(uids[u] >> (8 * b));
        }
    }
    std::uint8_t even[6];
    std::uint8_t odd[6];
    for (std::size_t i = 0; i < 6; ++i) {
        even[i] = bytes[2 * i];
        odd[i] = bytes[2 * i + 1];
    }
    return (static_cast<std::uint32_t>(crc16(odd, 6)) << 16) | crc16(even, 6);
}

} // namespace bw::sis
