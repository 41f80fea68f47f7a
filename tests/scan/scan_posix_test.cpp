// SPDX-License-Identifier: GPL-3.0-or-later
// The scan over the real POSIX enumerator, on trees made in a temporary folder.
#ifndef _WIN32

#include "platform/posix/posix.h"
#include "scan/scan.h"
#include "tests/support/tempfolder.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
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

    // Removes `levels` nested folders named `name` below the root, the deepest first, each
    // step relative to its parent's descriptor.
    void removeChain(const std::string& name, int levels) {
        std::vector<int> fds{::open(m_root.c_str(), O_RDONLY | O_DIRECTORY)};
        for (int i = 0; i < levels && fds.back() >= 0; ++i) {
            fds.push_back(::openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
        }
        if (fds.back() >= 0) {
            ::unlinkat(fds.back(), "deep.txt", 0);
        }
        for (std::size_t i = fds.size() - 1; i > 0; --i) {
            ::close(fds[i]);
            ::unlinkat(fds[i - 1], name.c_str(), AT_REMOVEDIR);
        }
        ::close(fds[0]);
    }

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
    EXPECT_EQ(list.unreadable, (std::vector<std::string>{projectPath() + "locked"}));
}

// The same as a user who may not read the folder, for a run as root; the child reports
// through its exit code.
TEST_F(PosixScanTest, UnreadableSubFolderIsRecordedForAnyUser) {
    file("a.txt");
    file("locked/secret.txt");
    fs::permissions(m_root, fs::perms::all);
    fs::permissions(m_root / "a.txt", fs::perms::all);
    lock("locked");
    const std::string project = projectPath();
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
                _exit(3);
            }
            PosixDirectoryEnumerator dirs;
            const FileList list = ListFiles(project, dirs);
            const bool listed = list.entries == std::vector<std::string>{"\\a.txt"};
            const bool named = list.unreadable == std::vector<std::string>{project + "locked"};
            _exit(listed && named ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Below a path longer than the system takes, nothing can be opened; the folder where that
// begins is recorded. The chain is made and removed by relative steps, as no absolute path
// reaches its end.
TEST_F(PosixScanTest, FolderBeyondTheLongestPathIsRecorded) {
    file("a.txt");
    const std::string component(200, 'd');
    int dir = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    std::string path = projectPath();
    std::string firstTooLong;
    for (int level = 0; level < 25; ++level) {
        ASSERT_EQ(::mkdirat(dir, component.c_str(), 0700), 0);
        const int next = ::openat(dir, component.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(dir);
        ASSERT_GE(next, 0);
        dir = next;
        path += component;
        if (firstTooLong.empty() && path.size() + 2 >= PATH_MAX) {
            firstTooLong = path;
        }
        path += "/";
    }
    const int deep = ::openat(dir, "deep.txt", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(deep, 0);
    ::close(deep);
    ::close(dir);
    const FileList list = ListFiles(projectPath(), m_dirs);
    EXPECT_EQ(list.entries, (std::vector<std::string>{"\\a.txt"}));
    ASSERT_EQ(list.unreadable.size(), 1U);
    EXPECT_EQ(list.unreadable[0].size(), firstTooLong.size());
    removeChain(component, 25);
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

// As cp -rL does: a folder that two links reach is listed under each of them.
TEST_F(PosixScanTest, FolderReachedTwiceIsListedUnderBothPaths) {
    testsupport::TempFolder elsewhere{"bw-shared"};
    ASSERT_TRUE(elsewhere.made());
    std::ofstream(elsewhere / "lib.txt") << "x";
    file("apps/A/a.txt");
    fs::create_directories(m_root / "apps" / "B");
    fs::create_directory_symlink(elsewhere.path(), m_root / "apps" / "A" / "common");
    fs::create_directory_symlink(elsewhere.path(), m_root / "apps" / "B" / "common");
    file("sub/f.txt");
    fs::create_directory_symlink(m_root / "sub", m_root / "again");
    const FileList list = ListFiles(projectPath(), m_dirs);
    EXPECT_EQ(sorted(list.entries),
              (std::vector<std::string>{"\\again\\f.txt", "\\apps\\A\\a.txt",
                                        "\\apps\\A\\common\\lib.txt", "\\apps\\B\\common\\lib.txt",
                                        "\\sub\\f.txt"}));
    EXPECT_TRUE(list.unreadable.empty());
}

// A link to a sibling is no loop: the sibling's files stand under both names.
TEST_F(PosixScanTest, LinkToASiblingKeepsTheSibling) {
    file("apps/A/x.app");
    file("apps/A/deep/y.rsc");
    fs::create_directory_symlink("A", m_root / "apps" / "B");
    const FileList list = ListFiles(projectPath(), m_dirs);
    EXPECT_EQ(sorted(list.entries),
              (std::vector<std::string>{"\\apps\\A\\deep\\y.rsc", "\\apps\\A\\x.app",
                                        "\\apps\\B\\deep\\y.rsc", "\\apps\\B\\x.app"}));
}

// A link that leads back up is cut where it closes the loop, wherever it sits.
TEST_F(PosixScanTest, LoopThroughASiblingIsCutOnce) {
    file("a/f.txt");
    file("b/g.txt");
    fs::create_directory_symlink("../b", m_root / "a" / "tob");
    fs::create_directory_symlink("../a", m_root / "b" / "toa");
    const FileList list = ListFiles(projectPath(), m_dirs);
    EXPECT_EQ(sorted(list.entries), (std::vector<std::string>{"\\a\\f.txt", "\\a\\tob\\g.txt",
                                                              "\\b\\g.txt", "\\b\\toa\\f.txt"}));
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
