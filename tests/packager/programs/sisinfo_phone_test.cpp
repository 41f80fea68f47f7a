// SPDX-License-Identifier: GPL-3.0-or-later
// sisinfo's "On a phone:" section: its text on reference packages, the date it judges by, and
// the exit status that --phone gives a package a phone refuses.
#include "packager/phone/installcheck.h"
#include "packager/programs/makesis.h"
#include "tests/packager/reader_bytes.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace bw::sis;
using namespace bw::sis::readertest;

const std::string kData = std::string(BW_TEST_DATA);
const std::string kSigned = kData + "/sis9/test1.sisx";
const std::string kRelease6 = kData + "/makesis-2.0/test.sis";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What follows "On a phone:" to the end of the listing.
std::string phoneSection(const std::string& out) {
    const std::size_t at = out.find("On a phone:\n");
    return at == std::string::npos ? std::string() : out.substr(at);
}

std::string golden(const std::string& name) {
    const auto bytes = bw::testsupport::readBytes(kData + "/phone/" + name);
    return std::string(bytes.begin(), bytes.end());
}

TEST(SisinfoPhone, SectionOnReferencePackages) {
    const struct {
        const char* name;
        std::string package;
        const char* golden;
    } rows[] = {
        {"signed Symbian OS 9", kSigned, "test1-sisx-2010-05-05.txt"},
        {"release 6", kRelease6, "release6-test-2010-05-05.txt"},
    };
    for (const auto& row : rows) {
        const CommandRun run = runSisinfo({"--date", "2010-05-05", row.package});
        EXPECT_EQ(run.code, 0) << row.name << ": " << run.err;
        const std::string expected = golden(row.golden);
        ASSERT_FALSE(expected.empty()) << row.golden;
        EXPECT_EQ(phoneSection(run.out), expected) << row.name;
    }
}

TEST(SisinfoPhone, CertificatesAreJudgedByTheDateGiven) {
    const CommandRun valid = runSisinfo({"--date=2017-08-22", kSigned});
    EXPECT_FALSE(contains(valid.out, "expired")) << valid.out;
    EXPECT_TRUE(contains(valid.out, "  Date: 2017-08-22\n")) << valid.out;
    const CommandRun expired = runSisinfo({"--date=2017-08-23", kSigned});
    EXPECT_TRUE(contains(expired.out, "  Refused: the certificate of C=AU, ST=Some-State, "
                                      "O=Internet Widgits Pty Ltd: expired on 2017-08-22 "
                                      "16:15:29 UTC, before 2017-08-23\n"))
        << expired.out;
    const CommandRun early = runSisinfo({"--date=2007-08-24", kSigned});
    EXPECT_TRUE(contains(early.out, "valid only from 2007-08-25 16:15:29 UTC, after 2007-08-24"))
        << early.out;
    // Without --date the phone's clock shows today.
    const CommandRun today = runSisinfo({kSigned});
    EXPECT_TRUE(contains(today.out, "  Date: " + bw::phone::dateText(bw::phone::today()) + "\n"))
        << today.out;
}

TEST(SisinfoPhone, PhoneOptionGivesThreeForARefusedPackage) {
    bw::testsupport::TempFolder temp;
    ASSERT_TRUE(temp.made());
    std::vector<std::uint8_t> damaged = bw::testsupport::readBytes(kSigned);
    ASSERT_GT(damaged.size(), 0x20u);
    damaged[0x2C] ^= 0xFF; // the stored data checksum
    const std::string bad = (temp.path() / "bad.sisx").string();
    ASSERT_TRUE(bw::testsupport::writeFile(bad, damaged));
    const std::string folder = (temp.path() / "out").string();
    // A release-6 package laid out for Symbian OS 9: no phone of either generation takes it.
    ASSERT_TRUE(bw::testsupport::writeFile(temp.path() / "a.txt", std::string("abc")));
    ASSERT_TRUE(bw::testsupport::writeFile(
        temp.path() / "r6.pkg",
        std::string("&EN\n#{\"a\"},(0x10001234),1,0,0\n\"a.txt\"-\"!:\\resource\\a.txt\"\n")));
    BuildOptions build;
    build.pkgPath = (temp.path() / "r6.pkg").string();
    std::vector<std::string> diagnostics;
    ASSERT_TRUE(buildPackage(build, diagnostics, nullptr));
    const std::string laidOut = (temp.path() / "r6.sis").string();
    const struct {
        const char* name;
        std::vector<std::string> args;
        int code;
    } rows[] = {
        {"refused, without --phone", {"--date", "2010-05-05", kSigned}, 0},
        {"refused, with --phone", {"--phone", "--date", "2010-05-05", kSigned}, 3},
        {"refused, with --phone after the file", {kSigned, "--phone"}, 3},
        {"refused, extracted", {"--phone", "-x", folder, kSigned}, 3},
        {"release 6 on its own phones", {"--phone", kRelease6}, 0},
        {"release 6 laid out for Symbian OS 9", {"--phone", laidOut}, 3},
        {"damaged", {"--phone", bad}, 1},
    };
    for (const auto& row : rows) {
        const CommandRun run = runSisinfo(row.args);
        EXPECT_EQ(run.code, row.code) << row.name << ": " << run.err;
        EXPECT_EQ(contains(run.out, "\nOn a phone:\n"), row.code != 1) << row.name;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(temp.path() / "out" / "resource" / "test.txt"));
}

} // namespace
