// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sis9/fields.h"

#include <gtest/gtest.h>

namespace bw::sis9 {
namespace {

// Pins the byte layout that the field writers produce: a type word, a length of one or two words,
// the body, then zeros up to a multiple of four. The tests build small fields and read them back
// through this helper, which joins four bytes, lowest first, and needs at + 3 to lie inside the
// buffer. The top byte is widened before its shift because 0x80 << 24 does not fit a signed int.
std::uint32_t word(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                      (static_cast<std::uint32_t>(bytes[at + 3]) << 24));
}

TEST(Sis9Fields, FieldIsPaddedButTheLengthIsNot) {
    const Bytes out = field(FieldType::Blob, Bytes{1, 2, 3, 4, 5});
    // 8 header bytes, 5 of body and 3 of padding make 16, while the length word stays 5.
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(word(out, 0), 37u);
    EXPECT_EQ(word(out, 4), 5u);
    EXPECT_EQ(out[12], 5);
    EXPECT_EQ(out[13], 0);
    EXPECT_EQ(out[15], 0);
    EXPECT_EQ(fieldSize(5), 16u);
}

TEST(Sis9Fields, StringIsUtf16WithoutTerminator) {
    const Bytes out = stringField(u"Ab\u00e5");
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(word(out, 0), 1u);
    EXPECT_EQ(word(out, 4), 6u);
    EXPECT_EQ((Bytes{out.begin() + 8, out.begin() + 14}), (Bytes{'A', 0, 'b', 0, 0xE5, 0}));
    EXPECT_EQ(stringField(u"").size(), 8u);
}

TEST(Sis9Fields, ArrayElementsCarryNoTypeWord) {
    const Bytes out = arrayField(FieldType::Language, {Bytes{1, 0, 0, 0}, Bytes{9, 0}});
    // type, length, element type, (length, body) x2 with padding
    ASSERT_EQ(out.size(), 8u + 4u + 8u + 8u);
    EXPECT_EQ(word(out, 0), 2u);
    // The array's length counts its elements' padding: 4 + (4 + 4) + (4 + 2 + 2) = 20. The second
    // element's own length remains 2.
    EXPECT_EQ(word(out, 4), 20u);
    EXPECT_EQ(word(out, 8), 11u);
    EXPECT_EQ(word(out, 12), 4u);
    EXPECT_EQ(word(out, 16), 1u);
    EXPECT_EQ(word(out, 20), 2u);
    EXPECT_EQ(out[24], 9);
}

TEST(Sis9Fields, LongLengthTakesTwoWords) {
    Bytes out;
    appendLength(out, 0x123456789ull);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(word(out, 0), (0x123456789u & 0x7FFFFFFFu) | 0x80000000u);
    // 0x123456789 splits into 0x23456789, stored with the top bit set as 0xA3456789, and 2 for the
    // bits from 31 up.
    EXPECT_EQ(word(out, 4), static_cast<std::uint32_t>(0x123456789ull >> 31));
    EXPECT_EQ(headerSize(0x7FFFFFFF), 8u);
    EXPECT_EQ(headerSize(0x80000000), 12u);
}

TEST(Sis9Fields, PackageHeaderCarriesTheUidChecksum) {
    const Bytes out = packageHeader(0xE0001234);
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(word(out, 0), 0x10201A7Au);
    EXPECT_EQ(word(out, 4), 0u);
    EXPECT_EQ(word(out, 8), 0xE0001234u);
    EXPECT_EQ(word(out, 12), 0x00E3027Bu);
}

} // namespace
} // namespace bw::sis9
