// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop entry and the AppStream metadata pass the desktops' own validators and agree with
// each other and with the screenshot.
#include "boxwright/version.h"
#include "tests/packaging/command.h"

#include <gtest/gtest.h>
#include <regex>

namespace bw::packagingtest {
namespace {

const std::string kDesktop = std::string(BW_SOURCE_DIR) + "/app/resources/boxwright.desktop";
const std::string kMetainfo =
    std::string(BW_PACKAGING_OUT) + "/org.boxwright.boxwright.metainfo.xml";

std::string firstMatch(const std::string& text, const std::string& pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
}

TEST(DesktopMetadata, DesktopEntryPassesDesktopFileValidate) {
    if (!onPath("desktop-file-validate")) {
        GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";
    }
    const CommandResult check =
        runCommand("desktop-file-validate " + shellQuoted(kDesktop) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output, "");
}

TEST(DesktopMetadata, MetainfoPassesAppstreamcliValidate) {
    if (!onPath("appstreamcli")) {
        GTEST_SKIP() << "appstreamcli is not installed (package appstream)";
    }
    const CommandResult check =
        runCommand("appstreamcli validate --no-net --pedantic " + shellQuoted(kMetainfo) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    // Pedantic notes and infos are listed with a letter and a colon; there must be none.
    EXPECT_EQ(firstMatch(check.output, "(?:^|\\n)([EWIP]: [^\\n]*)"), "") << check.output;
}

TEST(DesktopMetadata, MetainfoNamesTheDesktopEntryTheReleaseAndTheScreenshot) {
    const std::string xml = readFile(kMetainfo);
    ASSERT_FALSE(xml.empty()) << kMetainfo;
    EXPECT_EQ(firstMatch(xml, "<launchable type=\"desktop-id\">([^<]*)</launchable>"),
              "boxwright.desktop");
    EXPECT_EQ(firstMatch(xml, "<release version=\"([^\"]*)\""), BW_VERSION);
    // The latest changelog entry is the same release.
    const std::string changelog = readFile(std::string(BW_SOURCE_DIR) + "/packaging/changelog");
    EXPECT_EQ(firstMatch(changelog, "^boxwright \\(([^-)]*)-"), BW_VERSION);

    // The screenshot's size as the metadata gives it is the size of the image in the tree,
    // read from the PNG header (width and height, big-endian, at offset 16).
    const std::string png =
        readFile(std::string(BW_SOURCE_DIR) + "/packaging/screenshots/main.png");
    ASSERT_GE(png.size(), 24u);
    ASSERT_EQ(png.substr(1, 3), "PNG");
    const auto be32 = [&](std::size_t at) {
        unsigned long value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value = (value << 8) | static_cast<unsigned char>(png[at + i]);
        }
        return std::to_string(value);
    };
    EXPECT_EQ(firstMatch(xml, "<image type=\"source\" width=\"(\\d+)\""), be32(16));
    EXPECT_EQ(firstMatch(xml, "<image type=\"source\"[^>]* height=\"(\\d+)\""), be32(20));
    EXPECT_EQ(firstMatch(xml, "<image type=\"source\"[^>]*>([^<]*)</image>"),
              "https://boxwright.org/screenshots/main.png");
}

TEST(DesktopMetadata, DesktopEntryStartsTheProgramThatIsInstalled) {
    const std::string entry = readFile(kDesktop);
    EXPECT_EQ(firstMatch(entry, "\\nExec=([^\\n]*)"), "boxwright");
    EXPECT_EQ(firstMatch(entry, "\\nIcon=([^\\n]*)"), "boxwright");
    EXPECT_EQ(firstMatch(entry, "\\nTerminal=([^\\n]*)"), "false");
}

} // namespace
} // namespace bw::packagingtest
