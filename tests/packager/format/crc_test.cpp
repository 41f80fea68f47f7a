// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/format/crc.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

std::uint16_t crcOf(const char* text) {
    return bw::sis::crc16(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

TEST(Crc16, CheckValues) {
    EXPECT_EQ(crcOf("123456789"), 0x31C3);
    EXPECT_EQ(crcOf("A"), 0x58E5);
    EXPECT_EQ(crcOf(""), 0x0000);
}

TEST(Crc16, ContinuesOverPieces) {
    const auto first = crcOf("1234");
    EXPECT_EQ(bw::sis::crc16(reinterpret_cast<const std::uint8_t*>("56789"), 5, first), 0x31C3);
}

// The CRC bit by bit, as the polynomial defines it.
std::uint16_t bitwise(const std::uint8_t* data, std::size_t size, std::uint16_t crc) {
    for (std::size_t i = 0; i < size; ++i) {
        // The byte enters at the top of the register because its bits are taken highest first.
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit) {
            // The bit about to leave at the top decides whether 0x1021 is mixed in: 0x8000 becomes
            // 0x1021, 0x4000 becomes 0x8000. The shift is done in int, and the cast drops the bit
            // pushed past bit 15.
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

// Every length and start around the eight-byte steps, from a zero and a non-zero start value.
TEST(Crc16, MatchesTheBitwiseDefinition) {
    std::uint8_t bytes[64];
    std::uint32_t seed = 12345;
    for (std::uint8_t& b : bytes) {
        // The fixed seed gives the same bytes on every run. Bits 16 to 23 are used because the low
        // bits of such a generator repeat quickly.
        seed = seed * 1103515245 + 12345;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    for (const std::uint16_t start : {std::uint16_t{0}, std::uint16_t{0xBEEF}}) {
        for (std::size_t from = 0; from < 9; ++from) {
            // Size 0 is included and must return the start value; from 8 the longest run is 56
            // bytes.
            for (std::size_t size = 0; from + size <= sizeof bytes; ++size) {
                EXPECT_EQ(bw::sis::crc16(bytes + from, size, start),
                          bitwise(bytes + from, size, start))
                    << "start " << start << ", from " << from << ", size " << size;
            }
        }
    }
}

TEST(UidChecksum, KnownPackages) {
    struct Row {
        std::uint32_t uid1, uid2, uid3, uid4;
    };
    // Between the first two rows only the lowest byte of uid1 differs, and only the lower half of
    // uid4 changes; between the next two the highest byte moves only the upper half.
    const Row rows[] = {
        {0x0000007B, 0x10003A12, 0x10000419, 0xD9D4C91A},
        {0x00000001, 0x10003A12, 0x10000419, 0xD9D40A84},
        {0x01000000, 0x10003A12, 0x10000419, 0x73854F24},
        {0x10000000, 0x10003A12, 0x10000419, 0xDD8E4F24},
        {0x10000000, 0x1000006D, 0x10000419, 0x99CCD9BF},
        {0x12345678, 0x10003A12, 0x10000419, 0x64788212},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(bw::sis::uidChecksum(r.uid1, r.uid2, r.uid3), r.uid4) << std::hex << r.uid1;
    }
}

} // namespace
