/*
 * Pins crc16 to fixed results for short strings and uidChecksum to six known UID triples. crcOf
 * passes no start value, so the default applies, and an empty string gives 0. A finished CRC can
 * be passed as the start of the next call, which lets data be checked in pieces.
 */
#include "packager/crc.h"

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

TEST(UidChecksum, KnownPackages) {
    struct Row {
        std::uint32_t uid1, uid2, uid3, uid4;
    };
    const Row rows[] = {
        {0x0000007B, 0x10003A12, 0x10000419, 0xD9D4C91A},
        {0x00000001, 0x10003A12, 0x10000419, 0xD9D40A84},
        {0x01000000, 0x10003A12, 0x10000419, 0x73854F24},
        {0x10000000, 0x10003A12, 0x10000419, 0xDD8E4F24},
        {0x10000000, 0x1000006D, 0x10000419, 0x99CCD9BF},
        {0x12345678, 0x10003A12, 0x10000419, 0x64788212},
    };
    for (const auto& r : rows) {
        // A failing uid1 is printed in hexadecimal, as the table writes it.
        EXPECT_EQ(bw::sis::uidChecksum(r.uid1, r.uid2, r.uid3), r.uid4) << std::hex << r.uid1;
    }
}

} // namespace
