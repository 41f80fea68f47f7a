// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/casename.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"
#include "uid/uid.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace bw {
namespace {

namespace fs = std::filesystem;
using testsupport::CaseName;

// One row of the forstr table: `in` goes into the call and `out` is the exact text expected back.
struct ForstrCase {
    const char* name;
    std::string in;
    std::string out;
};

using testsupport::PrintTo;

class ForstrTest : public testing::TestWithParam<ForstrCase> {};
// Pins that at most one "0" is put in front: "A" becomes "0A", but the empty text becomes "0" and
// not "00". Text of two or more characters comes back unchanged.
TEST_P(ForstrTest, PadsToTwo) {
    EXPECT_EQ(forstr(GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(Texts, ForstrTest,
                         testing::Values(ForstrCase{"Empty", "", "0"}, ForstrCase{"One", "A", "0A"},
                                         ForstrCase{"Two", "BC", "BC"},
                                         ForstrCase{"Three", "123", "123"}),
                         CaseName());

// Serves uidText, which gets the four bytes directly, and readUid, which gets them through a file.
// The UID is stored least significant byte first, so BC 0A 00 01 reads as 01000ABC.
struct UidCase {
    const char* name;
    std::string bytes; // the file's first bytes, in file order
    std::string uid;
};
// Rows with a zero byte give the length 4 explicitly, since a string built from a plain literal
// would end at the first zero.
const UidCase kUidCases[] = {
    {"LowDigitsKeepZeros", std::string("\xBC\x0A\x00\x01", 4), "01000ABC"},
    {"HighByteOnly", std::string("\x00\x00\x00\x10", 4), "10000000"},
    {"Ascending", "\x78\x56\x34\x12", "12345678"},
    {"AllOnes", "\xFF\xFF\xFF\xFF", "FFFFFFFF"},
    {"AllZeros", std::string(4, '\0'), "00000000"},
    {"TextFile", "ABCD", "44434241"},
};

class UidTextTest : public testing::TestWithParam<UidCase> {};
TEST_P(UidTextTest, EightUpperCaseDigitsMostSignificantFirst) {
    // Each row must hold at least four bytes, as they are indexed without a check.
    const std::string& b = GetParam().bytes;
    const std::array<std::uint8_t, 4> bytes{
        static_cast<std::uint8_t>(b[0]), static_cast<std::uint8_t>(b[1]),
        static_cast<std::uint8_t>(b[2]), static_cast<std::uint8_t>(b[3])};
    EXPECT_EQ(uidText(bytes), GetParam().uid);
}
INSTANTIATE_TEST_SUITE_P(Bytes, UidTextTest, testing::ValuesIn(kUidCases), CaseName());

// Gives each test its own temporary folder, removed with the fixture. A fatal failure in SetUp
// keeps the test body from running without a folder.
class ReadUidTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.made()); }
    // Uses one file name for every call, so a test has to read the file before it writes the next
    // content.
    std::string write(const std::string& content) {
        const fs::path p = m_temp / "some.sis";
        testsupport::writeFile(p, content);
        return p.string();
    }
    testsupport::TempFolder m_temp{"bw-uid"};
};

TEST_F(ReadUidTest, ReadsTheFirstFourBytes) {
    for (const UidCase& c : kUidCases) {
        // The second tail is 12 bytes long and brings the file to 16, the length of a whole
        // header. No row starts with a first UID that the header tests below accept, so the first
        // four bytes must still decide.
        for (const std::string& tail : {std::string(), std::string("\x01\x02\x03 and more")}) {
            const UidRead read = readUid(write(c.bytes + tail));
            EXPECT_EQ(read.error, "") << c.name;
            EXPECT_EQ(read.uid, c.uid) << c.name << " with " << tail.size() << " more bytes";
        }
    }
}

// The reference package declares the UID (123) in its test.pkg.
TEST(ReadUid, ReferencePackage) {
    const UidRead read = readUid(std::string(BW_TEST_DATA) + "/makesis-2.0/test.sis");
    EXPECT_EQ(read.error, "");
    // Eight digits and the terminating zero; 123 gives "0000007B".
    char expected[9];
    std::snprintf(expected, sizeof expected, "%08X", 123u);
    EXPECT_EQ(read.uid, expected);
}

// UID1 of every Symbian OS 9 package, UID2 0, UID3 0xE0001234 and its UID checksum 0x00E3027B.
const std::string kSymbian9Head("\x7A\x1A\x20\x10\0\0\0\0\x34\x12\x00\xE0\x7B\x02\xE3\x00", 16);

// Works on a copy, so the shared header constants stay intact; `at` must lie inside the text.
std::string withByte(std::string text, std::size_t at, char value) {
    text[at] = value;
    return text;
}

// Four little-endian fields of four bytes: UID1 at 0, UID2 at 4, UID3 at 8, the checksum at 12.
// When one field is wrong or the header is cut to 15 bytes, readUid falls back to the first four
// bytes: 10201A7A, or 10201A7B where byte 0 itself was changed.
const UidCase kSymbian9Cases[] = {
    {"ThirdUid", kSymbian9Head, "E0001234"},
    {"ThirdUidWithMore", kSymbian9Head + "\x01\x02 contents", "E0001234"},
    {"WrongChecksum", withByte(kSymbian9Head, 12, '\x7C'), "10201A7A"},
    {"SecondUidNotZero", withByte(kSymbian9Head, 4, '\x01'), "10201A7A"},
    {"OtherFirstUid", withByte(kSymbian9Head, 0, '\x7B'), "10201A7B"},
    {"HeaderCutShort", kSymbian9Head.substr(0, 15), "10201A7A"},
    {"FirstUidOnly", kSymbian9Head.substr(0, 4), "10201A7A"},
};

// ReadUidTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Symbian9UidTest : public ReadUidTest, public testing::WithParamInterface<UidCase> {};

// Only a whole, consistent header makes the file a Symbian OS 9 package.
TEST_P(Symbian9UidTest, TakesTheThirdUidOfAWholeHeader) {
    const UidRead read = readUid(write(GetParam().bytes));
    // Falling back to the first UID is a normal result, so the damaged headers must report no
    // error either.
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.uid, GetParam().uid);
}
INSTANTIATE_TEST_SUITE_P(Headers, Symbian9UidTest, testing::ValuesIn(kSymbian9Cases), CaseName());

// The reference package declares the UID 0x07357010 in its test1.pkg.
TEST(ReadUid, Symbian9ReferencePackage) {
    const UidRead read = readUid(std::string(BW_TEST_DATA) + "/symbian9/test1.sis");
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.uid, "07357010");
}

TEST_F(ReadUidTest, ShortFileGivesAnError) {
    // Size 0 covers the empty file, and 3 is the longest that still lacks a whole UID.
    for (std::size_t size = 0; size < 4; ++size) {
        const std::string path = write(std::string("\x10\x20\x30", size));
        const UidRead read = readUid(path);
        EXPECT_EQ(read.uid, "") << size;
        EXPECT_NE(read.error.find(path), std::string::npos) << read.error;
        // The search text stops at "byte", so it matches both the singular and the plural wording.
        EXPECT_NE(read.error.find("holds " + std::to_string(size) + " byte"), std::string::npos)
            << read.error;
    }
}

TEST_F(ReadUidTest, MissingFileGivesTheReason) {
    const std::string path = (m_temp / "none.sis").string();
    const UidRead read = readUid(path);
    EXPECT_EQ(read.uid, "");
    // The reason is taken from strerror at run time, so the comparison follows the platform's own
    // wording.
    EXPECT_EQ(read.error, "Cannot open " + path + ": " + std::strerror(ENOENT));
}

TEST_F(ReadUidTest, EmptyPathGivesAnError) {
    const UidRead read = readUid("");
    EXPECT_EQ(read.uid, "");
    EXPECT_NE(read.error, "");
}

// On Linux a folder can be opened for reading and only the read fails. The test therefore asks
// that the message name the folder, without fixing its wording.
TEST_F(ReadUidTest, FolderGivesAnError) {
    const UidRead read = readUid(m_temp.path().string());
    EXPECT_EQ(read.uid, "");
    EXPECT_NE(read.error.find(m_temp.path().string()), std::string::npos) << read.error;
}

// A release-6 header with UID 0x01000000 and its UID checksum 0x73854F24, as a real package of
// that UID has it.
const std::string kReleaseHead("\x00\x00\x00\x01\x12\x3A\x00\x10\x19\x04\x00\x10\x24\x4F\x85\x73",
                               16);

struct PackageUidCase {
    const char* name;
    std::string bytes;
    // Empty means that the file is no package, which keeps that answer apart from any UID value,
    // zero included.
    std::optional<std::uint32_t> uid;
};

// The release-6 header yields its first UID, the Symbian 9 one its third. Unlike readUid,
// packageUid has no fallback: the Symbian 9 header with checksum byte 7C gives nothing here, where
// readUid gives 10201A7A.
const PackageUidCase kPackageUidCases[] = {
    {"ReleaseSix", kReleaseHead + "rest", 0x01000000},
    {"Symbian9", kSymbian9Head, 0xE0001234},
    {"ReleaseSixWrongChecksum", withByte(kReleaseHead, 15, '\x74'), std::nullopt},
    {"ReleaseSixOtherSecondUid", withByte(kReleaseHead, 4, '\x13'), std::nullopt},
    {"ReleaseSixOtherThirdUid", withByte(kReleaseHead, 8, '\x18'), std::nullopt},
    {"Symbian9WrongChecksum", withByte(kSymbian9Head, 12, '\x7C'), std::nullopt},
    {"HeaderCutShort", kReleaseHead.substr(0, 15), std::nullopt},
    {"TextFile", "This is no package, only text.", std::nullopt},
    {"Empty", "", std::nullopt},
};

class PackageUidTest : public ReadUidTest, public testing::WithParamInterface<PackageUidCase> {};

// Only a whole header with its checksum makes a file a package of either generation.
TEST_P(PackageUidTest, TellsAPackageByItsHeader) {
    EXPECT_EQ(packageUid(write(GetParam().bytes)), GetParam().uid);
}
INSTANTIATE_TEST_SUITE_P(Headers, PackageUidTest, testing::ValuesIn(kPackageUidCases), CaseName());

TEST(PackageUid, ReferencePackagesAndAMissingFile) {
    EXPECT_EQ(packageUid(std::string(BW_TEST_DATA) + "/makesis-2.0/test.sis"), 123u);
    EXPECT_EQ(packageUid(std::string(BW_TEST_DATA) + "/symbian9/test1.sis"), 0x07357010u);
    // A missing file gives the same empty result as a file that is no package, so a caller cannot
    // tell the two apart.
    EXPECT_EQ(packageUid(std::string(BW_TEST_DATA) + "/makesis-2.0/no such.sis"), std::nullopt);
}

} // namespace
} // namespace bw
