// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/casename.h"
#include "tests/support/e32.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"
#include "uid/e32image.h"
#include "uid/uid.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace bw {
namespace {

using testsupport::CaseName;
using testsupport::E32Fields;
using testsupport::e32Image;
using testsupport::PrintTo;

std::optional<E32Header> headerOf(const std::string& bytes) {
    return readE32Header(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string flipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
}

TEST(E32Header, ReadsTheUidsAndTheSecurityFacts) {
    const std::optional<E32Header> h = headerOf(e32Image({.uid3 = 0xE0005678,
                                                          .secureId = 0xE0005679,
                                                          .vendorId = 0x101FB657,
                                                          .capabilities = 0x0000E000}));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->uid1, kE32ExeUid1);
    EXPECT_EQ(h->uid2, 0x100039CEU);
    EXPECT_EQ(h->uid3, 0xE0005678U);
    EXPECT_TRUE(h->symbian9);
    EXPECT_EQ(h->secureId, 0xE0005679U);
    EXPECT_EQ(h->vendorId, 0x101FB657U);
    EXPECT_EQ(h->capabilities, 0x0000E000U);
}

TEST(E32Header, EarlierFormatCarriesNoSecurityFacts) {
    const std::optional<E32Header> h =
        headerOf(e32Image({.uid1 = kE32DllUid1, .format = 0, .secureId = 7, .capabilities = 9}));
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->symbian9);
    EXPECT_EQ(h->secureId, 0U);
    EXPECT_EQ(h->capabilities, 0U);
}

struct NotAnImageCase {
    const char* name;
    std::string bytes;
};
const NotAnImageCase kNotImages[] = {
    {"Empty", ""},
    {"CutBeforeTheFlags", e32Image().substr(0, 47)},
    {"OtherFirstUid", e32Image({.uid1 = 0x10000080})},
    {"PackageFirstUid", e32Image({.uid1 = 0x10201A7A})},
    {"WrongChecksum", flipped(e32Image(), 12)},
    {"WrongSignature", flipped(e32Image(), 16)},
    {"Text", std::string(200, 'a')},
};
class NotAnImageTest : public testing::TestWithParam<NotAnImageCase> {};
TEST_P(NotAnImageTest, IsNoHeader) {
    EXPECT_FALSE(headerOf(GetParam().bytes).has_value());
}
INSTANTIATE_TEST_SUITE_P(Bytes, NotAnImageTest, testing::ValuesIn(kNotImages), CaseName());

// A Symbian OS 9 header cut before its security facts says what it is no more than an old one.
TEST(E32Header, CutSymbian9HeaderIsNotTakenForOne) {
    const std::optional<E32Header> h = headerOf(e32Image().substr(0, 0x80));
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->symbian9);
}

class E32FileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.made()); }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path p = m_temp / name;
        testsupport::writeFile(p, bytes);
        return p.string();
    }
    testsupport::TempFolder m_temp{"bw-e32"};
};

TEST_F(E32FileTest, ReadsTheFileAndRefusesOthers) {
    const std::optional<E32Header> h =
        readE32File(write("app.exe", e32Image({.uid3 = 0xA0001234})));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->uid3, 0xA0001234U);
    EXPECT_FALSE(readE32File(write("notes.txt", "hello")).has_value());
    EXPECT_FALSE(readE32File((m_temp / "missing.exe").string()).has_value());
}

// "Take from a file" on an executable gives its own UID, the third.
TEST_F(E32FileTest, UidOfAnExecutableIsItsThird) {
    EXPECT_EQ(readUid(write("app.exe", e32Image({.uid3 = 0xE00012AB}))).uid, "E00012AB");
    EXPECT_EQ(readUid(write("lib.dll", e32Image({.uid1 = kE32DllUid1, .uid3 = 0x2000ABCD}))).uid,
              "2000ABCD");
    // A damaged checksum makes it no executable: its first four bytes, as for any file.
    EXPECT_EQ(readUid(write("bad.exe", flipped(e32Image(), 13))).uid, "1000007A");
}

} // namespace
} // namespace bw
