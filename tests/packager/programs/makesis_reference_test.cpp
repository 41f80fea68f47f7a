// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/format/crc.h"
#include "packager/programs/makesis.h"
#include "packager/script/sis6/parser.h"
#include "packager/sis6/writer.h"
#include "tests/packager/makesis_decode.h"
#include "text/encoding.h"

#include <fstream>
#include <gtest/gtest.h>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;

const fs::path kReference = fs::path(BW_TEST_DATA) / "makesis-2.0";

// The SDK's script gives a minor version of 0x94123, which the SDK tool wrapped to 0x4123 and
// we refuse; the comparisons build from the same script with the value the SDK stored.
std::string scriptWithStoredMinor() {
    const std::vector<std::uint8_t> bytes = test::readBytes(kReference / "test.pkg");
    std::string text(bytes.begin(), bytes.end());
    const std::size_t at = text.find("0x94123");
    if (at != std::string::npos) {
        text.replace(at, 7, "0x4123");
    }
    return text;
}

TEST(MakesisReference, WrappedMinorOfTheSdkScriptIsRefused) {
    test::TempDir dir("reference-minor");
    fs::copy_file(kReference / "test.pkg", dir / "test.pkg");
    fs::copy_file(kReference / "test.txt", dir / "test.txt");
    std::vector<std::string> errors;
    BuildOptions options;
    options.pkgPath = (dir / "test.pkg").string();
    EXPECT_FALSE(buildPackage(options, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("test.pkg(1) : error: number out of range (0 to 65535): 0x94123"),
              std::string::npos)
        << errors[0];
    EXPECT_FALSE(fs::exists(dir / "test.sis"));
}

// With the source name the SDK tool recorded, our writer must give its file byte for byte.
TEST(MakesisReference, WriterGivesTheReferenceBytesForTheSameSourceName) {
    const std::string text = scriptWithStoredMinor();
    const std::vector<std::uint8_t> script(text.begin(), text.end());
    ParseSettings settings{"test.pkg", kReference, {}};
    ParseResult parsed = parsePackage(decodeText(script), settings);
    ASSERT_TRUE(parsed.ok) << (parsed.errors.empty() ? "" : parsed.errors[0]);
    ASSERT_EQ(parsed.package.lines.size(), 1u);
    ASSERT_EQ(parsed.package.lines[0].sources.size(), 1u);
    parsed.package.lines[0].sources[0].name = u"X:\\MKS0\\test.txt";

    test::TempDir dir("reference-bytes");
    const WriteResult written = writePackage(parsed.package, dir / "test.sis", false);
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(test::readBytes(dir / "test.sis"), test::readBytes(kReference / "test.sis"));
}

// makesis records the base name instead: everything that does not move with that string must
// stay as the SDK tool wrote it.
TEST(MakesisReference, BuiltPackageMatchesTheReferenceFieldByField) {
    test::TempDir dir("reference-fields");
    std::ofstream(dir / "test.pkg", std::ios::binary) << scriptWithStoredMinor();
    fs::copy_file(kReference / "test.txt", dir / "test.txt");
    std::vector<std::string> errors;
    BuildOptions options;
    options.pkgPath = (dir / "test.pkg").string();
    ASSERT_TRUE(buildPackage(options, errors)) << (errors.empty() ? "" : errors[0]);

    const std::vector<std::uint8_t> oursBytes = test::readBytes(dir / "test.sis");
    const std::vector<std::uint8_t> theirsBytes = test::readBytes(kReference / "test.sis");
    const test::Decoded ours = test::decode(oursBytes);
    const test::Decoded theirs = test::decode(theirsBytes);

    for (std::uint32_t at = 0; at < off::kReserved; at += 2) {
        if (at == off::kChecksum)
            continue; // covers the moved strings
        EXPECT_EQ(test::headerField(ours, at), test::headerField(theirs, at)) << "offset " << at;
    }
    EXPECT_TRUE(std::equal(oursBytes.begin() + off::kReserved, oursBytes.begin() + kHeaderSize,
                           theirsBytes.begin() + off::kReserved));
    EXPECT_EQ(ours.languages, theirs.languages);
    EXPECT_EQ(ours.recordTypes, theirs.recordTypes);
    EXPECT_EQ(ours.names, theirs.names);
    ASSERT_EQ(ours.files.size(), 1u);
    ASSERT_EQ(theirs.files.size(), 1u);
    const test::FileRecord& a = ours.files[0];
    const test::FileRecord& b = theirs.files[0];
    EXPECT_EQ(a.fileType, b.fileType);
    EXPECT_EQ(a.details, b.details);
    EXPECT_EQ(a.destination, b.destination);
    EXPECT_EQ(a.mime, b.mime);
    EXPECT_EQ(a.stored, b.stored);
    EXPECT_EQ(a.original, b.original);
    EXPECT_EQ(a.data, b.data); // the compressed bytes themselves
    EXPECT_EQ(a.source, test::wide("test.txt"));
    EXPECT_EQ(b.source, test::wide("X:\\MKS0\\test.txt"));
    // The source string is the only one that moved, by the difference of the two lengths.
    const std::uint32_t shift = static_cast<std::uint32_t>(b.source.size() - a.source.size());
    EXPECT_EQ(a.pointers[0] + shift, b.pointers[0]);
    EXPECT_EQ(oursBytes.size() + shift, theirsBytes.size());

    const test::View v{oursBytes};
    EXPECT_EQ(v.u32(off::kUid4),
              uidChecksum(v.u32(off::kUid1), v.u32(off::kUid2), v.u32(off::kUid3)));
    std::uint16_t crc = crc16(oursBytes.data(), off::kChecksum);
    crc = crc16(oursBytes.data() + off::kChecksum + 2, oursBytes.size() - off::kChecksum - 2, crc);
    EXPECT_EQ(v.u16(off::kChecksum), crc);
}

} // namespace
} // namespace bw::sis
