// SPDX-License-Identifier: GPL-3.0-or-later
// makesis warns, after a build, of what a phone refuses in the package it wrote, judging each
// executable by its own header.
#include "packager/format/crc.h"
#include "packager/programs/makesis.h"
#include "tests/packager/makesis_decode.h"

#include <gtest/gtest.h>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;

// Builds one package per table row and compares the phone warnings with the expected list,
// including their order and number. The helper image makes a small executable header with put32,
// and refusals puts two such files beside the script, builds it and keeps only the phone warnings.
// A build with such warnings must still succeed and write its package.
#define HEAD9 "&EN\n#{\"a\"},(0xA0001234),1,0,0\n%{\"V\"}\n:\"V\"\n"

// Writes the lowest byte first: 0x1000007A becomes 7A 00 00 10. The string must already reach at +
// 4, since nothing here makes it longer.
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        b[at + i] = static_cast<char>(v >> (8 * i));
    }
}

// An EXE built for Symbian OS 9 with this SID and no capabilities.
std::string image(std::uint32_t sid) {
    std::string b(0x100, '\0');
    put32(b, 0, 0x1000007A);
    put32(b, 4, 0x100039CE);
    put32(b, 8, sid);
    // The checksum covers the three values just written, so it has to be computed from the same
    // SID; the copy at 0x80 below lies outside it.
    put32(b, 12, uidChecksum(0x1000007A, 0x100039CE, sid));
    put32(b, 0x10, 0x434F5045);
    put32(b, 0x2C, 0x02000000);
    put32(b, 0x80, sid);
    return b;
}

// The warnings of a successful build, from "a phone will refuse it: " on; the script's own
// warnings are left out.
std::vector<std::string> refusals(const std::string& script) {
    test::TempDir dir("phone");
    test::writeFile(dir / "a.txt", "text");
    // This SID equals the package UID in HEAD9 and lies above 0x7FFFFFFF. The one for system.exe,
    // 0x10001234, falls in the protected range and draws the extra warning.
    test::writeFile(dir / "app.exe", image(0xA0001234));
    test::writeFile(dir / "system.exe", image(0x10001234));
    test::writeFile(dir / "t.pkg", script);
    fs::copy_file(fs::path(BW_TEST_DATA) / "sis9" / "symbian" / "sub.sis", dir / "sub.sis");
    BuildOptions options;
    options.pkgPath = (dir / "t.pkg").string();
    std::vector<std::string> diagnostics;
    EXPECT_TRUE(buildPackage(options, diagnostics, nullptr));
    // No output path is set, so the package is expected beside the script, under the script's
    // name.
    EXPECT_TRUE(fs::is_regular_file(dir / "t.sis"));
    std::vector<std::string> found;
    for (const std::string& line : diagnostics) {
        const std::size_t at = line.find(" : warning: a phone will refuse it: ");
        if (at != std::string::npos) {
            EXPECT_EQ(line.substr(0, at), options.pkgPath);
            // 36 is the length of the marker searched for above, so the two must change together.
            found.push_back(line.substr(at + 36));
        }
    }
    return found;
}

constexpr const char* kUnsigned =
    "the signature: unsigned: a Symbian OS 9 phone installs only a signed package";

TEST(MakesisPhone, RefusalsAreWarnedOfAfterTheBuild) {
    // In the row with a condition both arms install the same name without a warning, since only
    // one arm can apply. In the last row app.exe and App.exe clash although case, drive and source
    // file differ. The embedded package is unsigned as well, so the same text appears a second
    // time behind its UID.
    const struct {
        const char* name;
        const char* script;
        std::vector<std::string> refusals;
    } rows[] = {
        {"release 6 for an earlier phone",
         "&EN\n#{\"a\"},(0x10001234),1,0,0\n\"a.txt\"-\"!:\\system\\apps\\a\\a.txt\"\n",
         {}},
        {"release 6 laid out for Symbian OS 9",
         "&EN\n#{\"a\"},(0x10001234),1,0,0\n\"app.exe\"-\"!:\\sys\\bin\\app.exe\"\n",
         {"\"!:\\sys\\bin\\app.exe\": an executable built for Symbian OS 9 in a release-6 package: "
          "a Symbian OS 9 phone refuses the package, and an earlier phone does not run what it "
          "installs"}},
        {"Symbian OS 9, sound", HEAD9 "\"app.exe\"-\"!:\\sys\\bin\\app.exe\"\n", {kUnsigned}},
        {"protected SID in the header",
         HEAD9 "\"system.exe\"-\"!:\\sys\\bin\\system.exe\"\n",
         {kUnsigned,
          "\"!:\\sys\\bin\\system.exe\": its SID 0x10001234 lies in the protected range "
          "0x00000000-0x7FFFFFFF, which needs a trusted signature (the phone says \"Unable to "
          "install a protected application from an untrusted supplier\")"}},
        {"one name in the arms of one condition",
         HEAD9 "IF exists(\"c:\\x\")\n\"app.exe\"-\"!:\\sys\\bin\\app.exe\"\nELSE\n"
               "\"app.exe\"-\"!:\\sys\\bin\\app.exe\"\nENDIF\n",
         {kUnsigned}},
        {"an unsigned package embedded",
         HEAD9 "@\"sub.sis\",(0x80000002)\n",
         {kUnsigned, std::string("the embedded package 0x80000002: ") + kUnsigned}},
        {"one name twice",
         HEAD9 "\"app.exe\"-\"!:\\sys\\bin\\app.exe\"\n\"a.txt\"-\"e:\\sys\\bin\\App.exe\"\n",
         {kUnsigned,
          "\"e:\\sys\\bin\\App.exe\": has the name of \"!:\\sys\\bin\\app.exe\" in \\sys\\bin\\: "
          "names there are unique on the phone, whatever the drive"}},
    };
    for (const auto& row : rows) {
        // The row name tells which script failed, and the remaining rows still run.
        EXPECT_EQ(refusals(row.script), row.refusals) << row.name;
    }
}

} // namespace
} // namespace bw::sis
