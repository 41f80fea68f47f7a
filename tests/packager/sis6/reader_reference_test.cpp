// SPDX-License-Identifier: GPL-3.0-or-later
// The reader against the one package the SDK's builder made for us (tests/data/makesis-2.0).
#include "packager/sis6/reader.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

namespace {

using namespace bw::sis;

// Compares what the reader decodes from one fixed package with literals for its header, text
// positions and file sizes. The checks go from the header to the file record and then to the
// inflated body, so the test that fails shows how deep the trouble lies. Two tests hand
// readPackageFile a path, and the other two load the bytes into memory and use readPackage. No
// state is shared between tests.
std::vector<std::uint8_t> load(const std::string& name) {
    return bw::testsupport::readBytes(std::string(BW_TEST_DATA) + "/makesis-2.0/" + name);
}

TEST(ReaderReference, HeaderFields) {
    const ReadResult r = readPackageFile(std::string(BW_TEST_DATA) + "/makesis-2.0/test.sis");
    ASSERT_TRUE(r.ok) << r.error;
    const decoded::Header& h = r.package.header;
    struct Row {
        const char* field;
        std::uint64_t actual, expected;
    };
    // Every value is widened to 64 bits so that fields of different widths fit one table. The
    // pointers also follow from each other: one 2-byte language at 0x64 puts the records at 0x66,
    // and an empty table has the position of whatever comes next, which is why requisites, names
    // and capabilities all say 0x96.
    const Row rows[] = {
        {"uid1", h.uid1, 123},
        {"uid2", h.uid2, 0x10003A12},
        {"uid3", h.uid3, 0x10000419},
        {"uid4", h.uid4, 0xD9D4C91A},
        {"checksum", h.checksum, 0x6528},
        {"computed checksum", r.package.computedChecksum, 0x6528},
        {"languageCount", h.languageCount, 1},
        {"recordCount", h.recordCount, 1},
        {"requisiteCount", h.requisiteCount, 0},
        {"installLanguage", h.installLanguage, 0},
        {"installFiles", h.installFiles, 0},
        {"installDrive", h.installDrive, '!'},
        {"capabilityCount", h.capabilityCount, 0},
        {"installerVersion", h.installerVersion, 200},
        {"options", h.options, kOptUnicode},
        {"type", h.type, 0},
        {"major", h.major, 45},
        {"minor", h.minor, 0x4123},
        {"build", h.build, 99999},
        {"languagesPtr", h.languagesPtr, 0x64},
        {"recordsPtr", h.recordsPtr, 0x66},
        {"requisitesPtr", h.requisitesPtr, 0x96},
        {"certificatesPtr", h.certificatesPtr, 0},
        {"namesPtr", h.namesPtr, 0x96},
        {"signaturePtr", h.signaturePtr, 0},
        {"capabilitiesPtr", h.capabilitiesPtr, 0x96},
        {"installedSpace", h.installedSpace, 0},
        {"maxInstalledSpace", h.maxInstalledSpace, 68},
        {"size", r.package.size, 274},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.actual, row.expected) << row.field;
    }
    EXPECT_EQ(r.package.layout, decoded::Layout::Release6);
    EXPECT_TRUE(r.package.unicode);
    EXPECT_TRUE(r.package.compressed);
    EXPECT_FALSE(r.package.stub);
    EXPECT_EQ(r.package.languages, std::vector<std::uint16_t>{1});
    ASSERT_EQ(r.package.names.size(), 1u);
    EXPECT_EQ(r.package.names[0], (decoded::Text{8, 0xD4, "test"}));
    EXPECT_TRUE(r.package.requisites.empty());
    EXPECT_TRUE(r.package.capabilities.empty());
}

TEST(ReaderReference, FileRecord) {
    const ReadResult r = readPackage(load("test.sis"));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.package.records.size(), 1u);
    const decoded::Record& f = r.package.records[0];
    EXPECT_EQ(f.type, RecordType::File);
    EXPECT_EQ(f.offset, 0x66u);
    EXPECT_EQ(f.fileType, FileType::File);
    EXPECT_EQ(f.details, 0u);
    // A text is its length in bytes, its position and its content. 16 characters of UTF-16 make
    // 0x20 bytes, and 0x9E + 0x20 = 0xBE is where the destination starts.
    EXPECT_EQ(f.source, (decoded::Text{0x20, 0x9E, "X:\\MKS0\\test.txt"}));
    EXPECT_EQ(f.destination, (decoded::Text{0x16, 0xBE, "!:\\test.txt"}));
    EXPECT_EQ(f.mime, (decoded::Text{0, 0xD4, ""}));
    ASSERT_EQ(f.data.size(), 1u);
    // Stored length, position and original length: 0xDC + 54 = 274, which is the size of the whole
    // package, so the body is the last thing in it.
    EXPECT_EQ(f.data[0], (decoded::FileData{54, 0xDC, 68}));
}

TEST(ReaderReference, BodyInflatesToTheInput) {
    const auto bytes = load("test.sis");
    const ReadResult r = readPackage(bytes);
    ASSERT_TRUE(r.ok) << r.error;
    MemoryByteSource source(bytes);
    std::vector<std::uint8_t> body;
    // The sink appends because a body may come in several pieces. An empty string returned means
    // success.
    const std::string problem =
        streamFileData(source, r.package, r.package.records.at(0).data.at(0),
                       [&](const std::uint8_t* p, std::size_t n) {
                           body.insert(body.end(), p, p + n);
                           return true;
                       });
    EXPECT_EQ(problem, "");
    EXPECT_EQ(body, load("test.txt"));
}

TEST(ReaderReference, MissingFileNamesThePath) {
    const std::string path = std::string(BW_TEST_DATA) + "/makesis-2.0/no-such.sis";
    const ReadResult r = readPackageFile(path);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.decoded);
    // The message has to carry the path, as it is all the caller gets to tell which file failed.
    EXPECT_NE(r.error.find(path), std::string::npos) << r.error;
}

} // namespace
