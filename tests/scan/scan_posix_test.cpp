// SPDX-License-Identifier: GPL-3.0-or-later
// The scan over the real POSIX enumerator, on trees made in a temporary folder.
#ifndef _WIN32

#include "platform/posix/posix.h"
#include "scan/scan.h"
#include "tests/support/tempfolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace bw {
namespace {

namespace fs = std::filesystem;

class PosixScanTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.made());
        m_root = m_temp.path();
    }
    void TearDown() override {
        // Give back the rights taken away, or the folder could not be removed.
        std::error_code ec;
        for (const fs::path& p : m_locked) {
            fs::permissions(p, fs::perms::owner_all, ec);
        }
    }

    void file(const std::string& relative) {
        const fs::path p = m_root / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    void lock(const std::string& relative) {
        m_locked.push_back(m_root / relative);
        fs::permissions(m_locked.back(), fs::perms::none);
    }
    std::string projectPath() const { return m_root.string() + "/"; }

    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    testsupport::TempFolder m_temp{"bw-scan"};
    fs::path m_root;
    std::vector<fs::path> m_locked;
    PosixDirectoryEnumerator m_dirs;
};

TEST_F(PosixScanTest, ListsEveryFileBelowTheProject) {
    file("a.txt");
    file("sys tem/apps/Game/Game.app");
    file("sys tem/apps/Game/Game.rsc");
    file(".hidden");
    file(".git/config");
    fs::create_directories(m_root / "empty");
    const FileList list = ListFiles(projectPath(), m_dirs);
    EXPECT_EQ(sorted(list.entries),
              (std::vector<std::string>{"\\a.txt", "\\sys tem\\apps\\Game\\Game.app",
                                        "\\sys tem\\apps\\Game\\Game.rsc"}));
    EXPECT_TRUE(list.backslashNames.empty());
}

// Root can read any folder, so the case cannot be made there.
TEST_F(PosixScanTest, UnreadableSubFolderContributesNothing) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root, which reads a folder without read rights anyway";
    }
    file("a.txt");
    file("locked/secret.txt");
    file("z/b.txt");
    lock("locked");
    const FileList list = ListFiles(projectPath(), m_dirs);
    EXPECT_EQ(sorted(list.entries), (std::vector<std::string>{"\\a.txt", "\\z\\b.txt"}));
}

// A project staged from links: what a link to a folder holds is packaged as if it lay there.
TEST_F(PosixScanTest, LinkToAFolderOutsideIsEntered) {
    testsupport::TempFolder elsewhere{"bw-staged"};
    ASSERT_TRUE(elsewhere.made());
    fs::create_directories(elsewhere / "Game");
    std::ofstream(elsewhere / "Game" / "Game.app") << "x";
    file("system/apps/readme.txt");
    fs::create_directory_symlink(elsewhere / "Game", m_root / "system" / "apps" / "Game");
    const FileList list = ListFiles(projectPath(), m_dirs);
    EXPECT_EQ(sorted(list.entries), (std::vector<std::string>{"\\system\\apps\\Game\\Game.app",
                                                              "\\system\\apps\\readme.txt"}));
}

// A link to a folder above would make the scan endless if it were entered every time.
TEST_F(PosixScanTest, LinkLoopEndsWithEveryFileOnce) {
    file("sub/f.txt");
    file("target.txt");
    fs::create_directory_symlink("..", m_root / "sub" / "up");
    fs::create_directory_symlink(".", m_root / "sub" / "here");
    fs::create_symlink(m_root / "target.txt", m_root / "sub" / "alias.txt");
    const FileList list = ListFiles(projectPath(), m_dirs);
    EXPECT_EQ(sorted(list.entries),
              (std::vector<std::string>{"\\sub\\alias.txt", "\\sub\\f.txt", "\\target.txt"}));
}

// Which of the two spellings is entered depends on the order the system delivers them in.
TEST_F(PosixScanTest, TwoSpellingsOfOneFolderAreEnteredOnce) {
    file("sub/f.txt");
    fs::create_directory_symlink(m_root / "sub", m_root / "again");
    const std::vector<std::string> entries = ListFiles(projectPath(), m_dirs).entries;
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_TRUE(entries[0] == "\\sub\\f.txt" || entries[0] == "\\again\\f.txt") << entries[0];
}

TEST_F(PosixScanTest, BackslashInANameIsRecorded) {
    file("plain.txt");
    file("odd\\name.txt");
    const FileList list = ListFiles(projectPath(), m_dirs);
    EXPECT_EQ(sorted(list.entries), (std::vector<std::string>{"\\odd\\name.txt", "\\plain.txt"}));
    EXPECT_EQ(list.backslashNames, (std::vector<std::string>{projectPath() + "odd\\name.txt"}));
}

TEST_F(PosixScanTest, RescanShowsThePresentState) {
    file("old.txt");
    EXPECT_EQ(ListFiles(projectPath(), m_dirs).entries, (std::vector<std::string>{"\\old.txt"}));
    fs::remove(m_root / "old.txt");
    file("new.txt");
    EXPECT_EQ(ListFiles(projectPath(), m_dirs).entries, (std::vector<std::string>{"\\new.txt"}));
}

} // namespace
} // namespace bw

#endif
