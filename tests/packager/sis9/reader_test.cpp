// SPDX-License-Identifier: GPL-3.0-or-later
// The Symbian OS 9 reader against the SDK builder's packages, and against damaged copies of them.
#include "packager/format/crc.h"
#include "packager/sis9/reader.h"
#include "packager/sis9/sha1.h"
#include "tests/support/files.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace bw::sis;
using namespace bw::sis9;
namespace sis9 = bw::sis9;

// Reads stored packages through readPackage and compares the result with known facts, then damages
// copies of them and checks how the damage is reported. The tests rest on three levels of outcome:
// an error with an offset when reading fails, problems that make a decoded package not ok, and
// findings that leave it ok. The damage tests read the sound package first and take offsets or
// values from it, so that an expected message follows from the file. The SHA-1 code used for the
// file checks is tested separately on known digests.
std::vector<std::uint8_t> load(const std::string& name) {
    return bw::testsupport::readBytes(std::string(BW_TEST_DATA) + "/sis9/" + name);
}

// Reads from memory and gives no time, so the default of readPackage applies.
sis9::ReadResult read(const std::vector<std::uint8_t>& bytes) {
    MemoryByteSource source(bytes);
    return sis9::readPackage(source);
}

// Looks for a part of a line, because one change can cause several problems and their order should
// not matter to a test.
bool anyContains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines) {
        if (line.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(Sis9Sha1, KnownDigests) {
    struct Row {
        std::string input;
        const char* hex;
    };
    // The empty input makes no update at all, so finish() has to work on a fresh object. The
    // 56-byte input leaves no room in its 64-byte block for the end mark and the 8-byte length, so
    // the padding runs into a second block.
    const Row rows[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000, 'a'), "291e9a6c66994949b57ba5e650361e98fc36b1ba"},
    };
    for (const Row& row : rows) {
        Sha1 sha;
        // In uneven pieces, so that the block buffering is crossed.
        for (std::size_t i = 0; i < row.input.size(); i += 7) {
            // Seven does not divide the block size: nine pieces give 63 bytes, and the tenth has
            // one byte for the first block and six for the next. The minimum keeps the last piece
            // inside the input.
            const std::size_t n = std::min<std::size_t>(7, row.input.size() - i);
            sha.update(reinterpret_cast<const std::uint8_t*>(row.input.data() + i), n);
        }
        std::string text;
        for (const std::uint8_t b : sha.finish()) {
            static const char* const kDigits = "0123456789abcdef";
            // The high half of the byte comes first, so 0xDA is written as "da".
            text += kDigits[b >> 4];
            text += kDigits[b & 15];
        }
        EXPECT_EQ(text, row.hex) << row.input.size();
    }
}

TEST(Sis9Reader, EveryReferencePackageIsSound) {
    // NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding): a table, in reading order
    struct Row {
        const char* file = nullptr;
        std::uint32_t uid = 0;
        const char* firstName = nullptr;
        Version version;
        std::size_t languages = 0;
        std::size_t files = 0; // checked against their SHA-1
    };
    // A uid of 0 means that the row names none. A file count of 0 is a real expectation: that
    // package has no file to check.
    const Row rows[] = {
        {"test1.sis", 0x07357010, "Test 1", {1, 0, 0}, 1, 1},
        {"test1.sisx", 0x07357010, "Test 1", {1, 0, 0}, 1, 1},
        {"test2.sis", 0, "Test 2", {1, 0, 0}, 1, 1},
        {"test3.sis", 0, "Test 3", {1, 0, 0}, 1, 2},
        {"test4.sis", 0, "Test 4", {1, 0, 0}, 3, 7},
        {"test5.sis", 0, "Test 5", {1, 0, 0}, 1, 1},
        {"test6.sis", 0, "Test 6", {1, 0, 0}, 1, 2},
        {"test7.sis", 0, "Test 7", {1, 0, 0}, 1, 1},
        {"test8.sis", 0, "Test 8", {1, 0, 0}, 1, 0},
        {"test9.sis", 0, "Test 9", {1, 0, 0}, 1, 5},
        {"test10.sis", 0, "Test 10", {1, 0, 0}, 1, 1},
        {"test11.sis", 0, "Test 11", {1, 0, 0}, 1, 1},
        {"test12.sis", 0, "Test 12", {1, 0, 0}, 1, 9},
        {"test13.sis", 0, "Test 13", {1, 0, 0}, 2, 12},
        {"symbian/cleanup.sis", 0, "cleanup", {1, 2, 3}, 1, 2},
        {"symbian/depend.sis", 0, "Depend-EN", {1, 2, 3}, 2, 2},
        {"symbian/dialect-2lang-3dial.sis", 0, "English-1024", {1, 2, 3}, 3, 4},
        {"symbian/language.sis", 0, "Language-EN", {1, 2, 3}, 3, 4},
        {"symbian/logo.sis", 0, "App-EN", {1, 2, 3}, 2, 1},
        {"symbian/multilanguageoptions.sis", 0, "MultiLanguageOption-EN", {1, 2, 3}, 2, 6},
        {"symbian/optionsnc.sis", 0, "Optionsnc", {1, 2, 3}, 1, 4},
        {"symbian/platform1.sis", 0, "ExampleForPlatform1", {1, 2, 3}, 1, 1},
        {"symbian/stub.sis", 0, "Stub-EN", {1, 2, 3}, 2, 8},
        {"symbian/sub.sis", 0, "Sub-EN", {1, 2, 3}, 2, 4},
        {"symbian/testif.sis", 0x1000000F, "TestIf-EN", {1, 2, 3}, 2, 11},
        {"symbian/testmime.sis", 0, "Test Mime-EN", {1, 2, 3}, 2, 4},
    };
    for (const Row& row : rows) {
        const std::vector<std::uint8_t> bytes = load(row.file);
        ASSERT_FALSE(bytes.empty()) << row.file;
        const sis9::ReadResult r = read(bytes);
        // The checks below index into the result, so a package that fails to read ends the test
        // here with its name and error.
        ASSERT_TRUE(r.ok) << row.file << ": " << r.error;
        const Controller& c = r.package.controller;
        // The UID is stored twice, in the header and in the controller, and both must agree even
        // for the rows that give no number.
        EXPECT_EQ(c.uid, r.package.uid3) << row.file;
        if (row.uid != 0) {
            EXPECT_EQ(c.uid, row.uid) << row.file;
        }
        ASSERT_FALSE(c.names.empty()) << row.file;
        EXPECT_EQ(c.names[0], row.firstName) << row.file;
        EXPECT_EQ(c.version, row.version) << row.file;
        EXPECT_EQ(c.languages.size(), row.languages) << row.file;
        EXPECT_EQ(r.filesChecked, row.files) << row.file;
        // The reader returns the stored checksums beside those it computes, so these lines compare
        // the file with the reader's own calculation and need no values in the table.
        EXPECT_EQ(r.package.computedUid4, r.package.uid4) << row.file;
        EXPECT_EQ(r.package.controllerChecksum, r.package.computedControllerChecksum) << row.file;
        EXPECT_EQ(r.package.dataChecksum, r.package.computedDataChecksum) << row.file;
    }
}

TEST(Sis9Reader, SignedReferenceHasItsCertificate) {
    const sis9::ReadResult r = read(load("test1.sisx"));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.package.controller.chains.size(), 1u);
    const SignatureChain& chain = r.package.controller.chains[0];
    ASSERT_EQ(chain.signatures.size(), 1u);
    EXPECT_EQ(chain.signatures[0].algorithm, "1.2.840.113549.1.1.5");
    EXPECT_EQ(chain.signatures[0].blob.size(), 64u); // RSA-512
    ASSERT_EQ(chain.certificates.size(), 1u);
    const Certificate& cert = chain.certificates[0];
    EXPECT_EQ(cert.error, "");
    EXPECT_EQ(cert.subject, "C=AU, ST=Some-State, O=Internet Widgits Pty Ltd");
    // The issuer equals the subject because the certificate is self-signed.
    EXPECT_EQ(cert.issuer, cert.subject);
    EXPECT_EQ(cert.notBefore, "2007-08-25 16:15:29");
    // Offsets point to a field's header, so the controller's own 8 header bytes are taken off.
    // With a controller at 100 and a chain at 600, 492 bytes would be signed.
    EXPECT_EQ(cert.notAfter, "2017-08-22 16:15:29");
    // The signed bytes are the controller body before the chain.
    EXPECT_EQ(chain.signedBytes, chain.offset - r.package.controller.offset - 8);
}

TEST(Sis9Reader, ConditionsArePrintedInPkgNotation) {
    const sis9::ReadResult r = read(load("symbian/testif.sis"));
    ASSERT_TRUE(r.ok) << r.error;
    const auto& ifs = r.package.controller.install.ifs;
    // The sizes are asserted before the indexing, since reading past the end of a vector is
    // undefined.
    ASSERT_GE(ifs.size(), 2u);
    EXPECT_EQ(describeExpression(ifs[1].condition), "MemoryRAM > 0");
    ASSERT_GE(ifs[1].elseIfs.size(), 2u);
    EXPECT_EQ(describeExpression(ifs[1].elseIfs[1].condition),
              "exists(\"c:\\private\\1000000F\\import\\test.txt\")");
    // NOT 0 holds in every case, so this last branch is taken whenever none before it was.
    EXPECT_EQ(describeExpression(ifs[1].elseIfs.back().condition), "NOT 0");
}

// A byte of a sound package changed: the fault named, with its offset.
TEST(Sis9Reader, DamageIsNamed) {
    const std::vector<std::uint8_t> sound = load("symbian/testif.sis");
    const sis9::ReadResult good = read(sound);
    ASSERT_TRUE(good.ok);
    const StoredFile& first = good.package.dataUnits.at(0).at(0);
    ASSERT_EQ(first.algorithm, 0u); // stored, so that a changed byte still inflates
    struct Row {
        const char* name;
        std::size_t offset;
        std::uint8_t value;
        std::string message; // in one of the problems, or the fault
    };
    // The offsets belong to this one file. A 16-byte header is followed by Contents at 0x10, the
    // controller checksum at 0x18, the data checksum at 0x24 and the controller's Compressed field
    // at 0x30, so the value of the data checksum starts at 0x24 + 8 = 0x2C. Offset 0x3E is the
    // third byte of the plain size that starts at 0x3C. Numbers are stored lowest byte first,
    // which is why a zeroed first byte shows as the last two digits of 0x8AEDDB00.
    const Row rows[] = {
        {"UID checksum", 0x0C, 0x00, "offset 0xC: UID checksum 0x8AEDDB00"},
        {"data CRC", 0x2C, 0x00, "offset 0x10: DataChecksum 0x0E00"},
        {"file data", static_cast<std::size_t>(first.bodyOffset), 0x7E,
         "offset " + hex(first.offset) + ": the SHA-1 of the data"},
        {"UID1", 0x00, 0x7B, "offset 0x0: UID1 0x10201A7B"},
        {"Contents length", 0x14, 0xFF, "offset 0x10: Contents of"},
        {"controller stream", 0x3E, 0xFF, "offset 0x30:"},
        {"data array length", 0x528, 0xFF, "leaves its parent"},
    };
    for (const Row& row : rows) {
        std::vector<std::uint8_t> bytes = sound;
        ASSERT_LT(row.offset, bytes.size()) << row.name;
        // A row whose value is already in the file would change nothing and test nothing, so this
        // guards the table if the package is ever replaced.
        ASSERT_NE(bytes[row.offset], row.value) << row.name;
        bytes[row.offset] = row.value;
        const sis9::ReadResult r = read(bytes);
        EXPECT_FALSE(r.ok) << row.name;
        EXPECT_FALSE(r.error.empty()) << row.name;
        // The text may be in the error or among the problems, because a changed byte either stops
        // the reading or is noted while it goes on.
        const bool named =
            r.error.find(row.message) != std::string::npos || anyContains(r.problems, row.message);
        EXPECT_TRUE(named) << row.name << ": " << r.error;
    }
}

// The controller's checksum is optional and the phone does not check it: a mismatch is told,
// but the package is whole when every field and file is.
// Fields that must agree across the file, each changed alone (the checksums over it made to
// agree again): the header's UID3 with the controller's UID, a description's sizes with its
// data's.
TEST(Sis9Reader, FieldsThatMustAgreeAreCompared) {
    const std::vector<std::uint8_t> sound = load("symbian/testif.sis");
    const sis9::ReadResult good = read(sound);
    ASSERT_TRUE(good.ok) << good.error;
    const StoredFile& first = good.package.dataUnits.at(0).at(0);
    // Writes the lowest byte first, in place, so the file keeps its size and every other offset
    // stays valid.
    const auto set32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    };
    struct Row {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
        std::string problem;
    };
    const std::uint32_t uid3 = good.package.uid3;
    // The UID3 row also renews the header checksum at 12, so the disagreement with the controller
    // is not hidden behind a checksum fault. The size row adds 12 for the type, the length and the
    // algorithm, four bytes each. It replaces the low half of the 64-bit size, which is enough for
    // a difference of one.
    const Row rows[] = {
        {"UID3",
         [&](std::vector<std::uint8_t>& b) {
             set32(b, 8, uid3 + 1);
             set32(b, 12, bw::sis::uidChecksum(good.package.uid1, good.package.uid2, uid3 + 1));
         },
         "offset 0x8: UID3 " + hex(uid3 + 1, 8) + ", the controller names " + hex(uid3, 8)},
        {"plain size",
         [&](std::vector<std::uint8_t>& b) {
             // The Compressed field's uncompressed size, after its header and algorithm.
             set32(b, static_cast<std::size_t>(first.offset) + 12,
                   static_cast<std::uint32_t>(first.uncompressed + 1));
         },
         "plain bytes, the data holds " + std::to_string(first.bodySize) + " and " +
             std::to_string(first.uncompressed + 1)},
    };
    for (const Row& row : rows) {
        std::vector<std::uint8_t> bytes = sound;
        row.change(bytes);
        const sis9::ReadResult changed = read(bytes);
        // The package must still decode: these disagreements can be seen only once the header, the
        // controller and the data have all been read. The failed verdict then has to come from the
        // comparison.
        ASSERT_TRUE(changed.decoded) << row.name << ": " << changed.error;
        // The data's checksum moves with a changed size; only the meant problem is asked for.
        EXPECT_FALSE(changed.ok) << row.name;
        EXPECT_TRUE(anyContains(changed.problems, row.problem))
            << row.name << ": " << changed.error;
    }
}

TEST(Sis9Reader, ControllerChecksumMismatchIsAFindingNotDamage) {
    std::vector<std::uint8_t> bytes = load("symbian/testif.sis");
    // The checksum's value lies at 0x20, after the 8-byte header of its field at 0x18. It must not
    // be zero already, or the next line would leave the package sound.
    ASSERT_NE(bytes.at(0x20), 0x00);
    bytes[0x20] = 0x00;
    const sis9::ReadResult r = read(bytes);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.problems.empty());
    // The mismatch must be reported exactly once and as a finding, since a problem would turn the
    // verdict to not ok.
    ASSERT_EQ(r.findings.size(), 1u);
    EXPECT_EQ(
        r.findings[0].rfind("offset 0x10: ControllerChecksum 0xD000, the controller gives ", 0), 0u)
        << r.findings[0];
    EXPECT_NE(r.findings[0].find("the phone does not check it"), std::string::npos);
    // A sound package has none.
    EXPECT_TRUE(read(load("symbian/testif.sis")).findings.empty());
}

TEST(Sis9Reader, EveryTruncationIsRefusedWithAnOffset) {
    const std::vector<std::uint8_t> sound = load("test1.sisx");
    // Every shorter length is tried, from an empty input to one byte less than the whole, so a cut
    // falls inside each header, length, body and padding at some point. The signed package is used
    // so that the certificate chain is cut as well.
    for (std::size_t n = 0; n < sound.size(); ++n) {
        const std::vector<std::uint8_t> bytes(sound.begin(),
                                              sound.begin() + static_cast<std::ptrdiff_t>(n));
        const sis9::ReadResult r = read(bytes);
        ASSERT_FALSE(r.ok) << n;
        // ASSERT stops at the first length that fails and names it, instead of repeating similar
        // failures for the lengths after it.
        ASSERT_EQ(r.error.rfind("offset 0x", 0), 0u) << n << ": " << r.error;
    }
}

} // namespace
