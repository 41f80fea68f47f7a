// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sis9/writer.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

namespace bw::sis9 {
namespace {

Package named(std::size_t vendorLength) {
    Package p;
    p.uid = 0xE0000001;
    p.names = {u"n"};
    p.vendors = {std::u16string(vendorLength, u'v')};
    return p;
}

// The last controller that fits is written; one byte pair more is refused, and nothing is left.
TEST(Sis9Writer, RefusesAControllerBeyondItsLimit) {
    testsupport::TempFolder dir("bw-sis9-writer");
    const std::filesystem::path sis = dir.path() / "big.sis";
    // Everything but the vendor string comes to well under a kibibyte.
    const std::size_t fits = (kMaxControllerBytes - 1024) / 2;
    const WriteResult small = writePackage(named(fits), sis, 1);
    EXPECT_TRUE(small.ok) << small.error;
    EXPECT_TRUE(std::filesystem::exists(sis));
    std::filesystem::remove(sis);
    const WriteResult large = writePackage(named(kMaxControllerBytes / 2), sis, 1);
    EXPECT_FALSE(large.ok);
    EXPECT_EQ(large.error, "the package's controller comes to more than 64 MiB");
    EXPECT_FALSE(std::filesystem::exists(sis));
}

TEST(Sis9Writer, NamesTheFileThatCannotBeRead) {
    testsupport::TempFolder dir("bw-sis9-writer");
    Package p = named(1);
    FileEntry f;
    f.target = u"c:\\a";
    f.hostPath = dir.path() / "gone.txt";
    f.line = 9;
    p.root.files.push_back(f);
    p.dataFiles = 1;
    const WriteResult r = writePackage(p, dir.path() / "x.sis", 2);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.line, 9);
    EXPECT_NE(r.error.find("gone.txt"), std::string::npos) << r.error;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.sis"));
}

} // namespace
} // namespace bw::sis9
