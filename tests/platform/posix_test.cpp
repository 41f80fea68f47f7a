// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX implementations of the platform interfaces, on a real temporary tree.
#ifndef _WIN32

#include "platform/posix/posix.h"
#include "platform/system.h"
#include "tests/support/casename.h"
#include "tests/support/tempfolder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <unistd.h>

namespace bw {
namespace {

namespace fs = std::filesystem;

// The fixture gives a test an empty folder of its own, and one enumerator that serves all the
// opens the test makes. The sharing matters where an earlier answer could affect a later open.
class PosixDirTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.made());
        m_root = m_temp.path();
    }
    // No folders are created on the way, so a name such as "sub/f" needs "sub" to be made first.
    void file(const std::string& relative) { std::ofstream(m_root / relative) << "x"; }
    // Name to "is a folder", without "." and "..", which may come or not.
    std::map<std::string, bool> list(const std::string& searchText) {
        std::map<std::string, bool> seen;
        auto e = m_dirs.open(searchText);
        EXPECT_NE(e, nullptr) << searchText;
        if (!e) {
            return seen;
        }
        while (auto entry = e->next()) {
            if (entry->name != "." && entry->name != "..") {
                // emplace() refuses a key it already has, so a name delivered twice fails here and
                // does not vanish in the map.
                EXPECT_TRUE(seen.emplace(entry->name, entry->isFolder).second) << entry->name;
            }
        }
        return seen;
    }
    // The slash at the end lets a test append its pattern directly, as in folder() + "*".
    std::string folder() const { return m_root.string() + "/"; }

    testsupport::TempFolder m_temp{"bw-dir"};
    fs::path m_root;
    PosixDirectoryEnumerator m_dirs;
};

TEST_F(PosixDirTest, DeliversNamesAndKinds) {
    file("with space.txt");
    file(".hidden");
    fs::create_directory(m_root / "sub dir");
    fs::create_directory(m_root / ".cache");
    file("target.txt");
    fs::create_symlink(m_root / "target.txt", m_root / "file link");
    fs::create_directory_symlink(m_root / "sub dir", m_root / "folder link");
    fs::create_symlink(m_root / "gone", m_root / "dangling");
    // A link has the kind of its target: "folder link" is a folder, "file link" is not. "dangling"
    // has no target to ask and still has to be delivered, as a file.
    const std::map<std::string, bool> expected{{"with space.txt", false}, {".hidden", false},
                                               {"sub dir", true},         {".cache", true},
                                               {"target.txt", false},     {"file link", false},
                                               {"folder link", true},     {"dangling", false}};
    EXPECT_EQ(list(folder() + "*"), expected);
}

TEST_F(PosixDirTest, DotEntriesAreFolders) {
    auto e = m_dirs.open(folder() + "*");
    ASSERT_NE(e, nullptr);
    while (auto entry = e->next()) {
        if (entry->name == "." || entry->name == "..") {
            EXPECT_TRUE(entry->isFolder) << entry->name;
        }
    }
}

TEST_F(PosixDirTest, PatternOtherThanStarIsMatched) {
    file("a.txt");
    file("b.app");
    fs::create_directory(m_root / "c.txt");
    // The pattern looks at the name and not at the kind, so the folder c.txt is delivered along
    // with a.txt.
    EXPECT_EQ(list(folder() + "*.txt"),
              (std::map<std::string, bool>{{"a.txt", false}, {"c.txt", true}}));
}

TEST_F(PosixDirTest, DoubledSeparatorsAreTakenAsOne) {
    fs::create_directory(m_root / "sub");
    file("sub/f");
    std::string doubled = m_root.string();
    doubled.insert(doubled.find('/', 1), "/"); // "/tmp//bw_dir_…"
    EXPECT_EQ(list(doubled + "//sub//*"), (std::map<std::string, bool>{{"f", false}}));
}

// An entry delivered as a file answers only the open that follows it at once: a later open
// sees what the disk holds then.
TEST_F(PosixDirTest, FileAnswerDoesNotOutliveTheNextOpen) {
    file("f");
    auto e = m_dirs.open(folder() + "*");
    ASSERT_NE(e, nullptr);
    std::optional<DirEntry> entry;
    // The loop stops right after "f" was delivered. If that name does not come, `entry` ends up
    // empty and the assertion below catches it.
    while ((entry = e->next()) && entry->name != "f") {
    }
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->isFolder);
    EXPECT_NE(m_dirs.open(folder() + "*"), nullptr);
    fs::remove(m_root / "f");
    fs::create_directory(m_root / "f");
    // "f" is now a folder. An answer kept from the first listing would still call it a file and
    // make this open fail.
    EXPECT_NE(m_dirs.open(folder() + "f/*"), nullptr);
}

struct FailCase {
    const char* name;
    std::string relative; // search text below the temporary folder
};

using testsupport::PrintTo;

// Deriving from both classes gives the cases the temporary folder of PosixDirTest along with their
// parameter.
class PosixDirFailTest : public PosixDirTest, public testing::WithParamInterface<FailCase> {};

TEST_P(PosixDirFailTest, OpenFails) {
    file("a file");
    EXPECT_EQ(m_dirs.open(folder() + GetParam().relative), nullptr);
}

// The three searches fail for different reasons: the folder part is a file, it does not exist, or
// its 5000 characters in one name exceed what file systems take.
INSTANTIATE_TEST_SUITE_P(Searches, PosixDirFailTest,
                         testing::Values(FailCase{"File", "a file/*"},
                                         FailCase{"MissingFolder", "missing/*"},
                                         FailCase{"PathTooLong", std::string(5000, 'x') + "/*"}),
                         bw::testsupport::CaseName());

TEST(PosixDirSearch, NoFolderPartFails) {
    PosixDirectoryEnumerator dirs;
    // A bare pattern is refused and not taken to mean the current folder.
    EXPECT_EQ(dirs.open("*"), nullptr);
}

TEST(PosixSystem, SeparatorIsSlash) {
    EXPECT_EQ(platform::separator(), '/');
}

// The test executables are built into tests/ beside the program folder.
TEST(PosixSystem, ProgramFolderIsTheExecutablesFolder) {
    const std::string folder = platform::programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
    // Both sides are resolved first, so that a link on the way to the build folder does not make
    // equal folders look different.
    EXPECT_EQ(fs::canonical(folder),
              fs::canonical(fs::path(BW_PROGRAM_DIR).parent_path() / "tests"));
}

// Bytes pass unchanged, valid UTF-8 or not, so that a delivered name still opens its file.
TEST_F(PosixDirTest, NamesRoundTripThroughTheNarrowEncoding) {
    // The first name is valid UTF-8. The second holds 0xff and 0xfe, bytes that do not occur in
    // UTF-8, so a conversion that checks or repairs the text would change it.
    const std::string names[] = {"caf\xc3\xa9", "bad\xff\xfe", "plain"};
    for (const std::string& name : names) {
        EXPECT_EQ(platform::toNarrow(name), name);
        EXPECT_EQ(platform::fromNarrow(name), name);
        EXPECT_EQ(platform::fromPath(platform::toPath(name)), name);
        std::ofstream(platform::toPath(folder() + name)) << "x";
    }
    auto e = m_dirs.open(folder() + "*");
    ASSERT_NE(e, nullptr);
    int found = 0;
    while (auto entry = e->next()) {
        if (entry->name == "." || entry->name == "..") {
            continue;
        }
        ++found;
        const std::string delivered = platform::fromNarrow(entry->name);
        EXPECT_NE(std::find(std::begin(names), std::end(names), delivered), std::end(names));
        // Opening the file by its delivered name shows that the name is still usable, beyond
        // comparing equal to the original.
        EXPECT_TRUE(std::ifstream(platform::toPath(folder() + delivered)).good()) << delivered;
    }
    // The count catches a name that was left out; the search above catches one that was changed.
    EXPECT_EQ(found, 3);
}

TEST(PosixClock, GivesDateAndTime) {
    const ClockReading reading = SystemClock().now();
    // The form of date and time is left open, and one digit is enough. The parameter is an
    // unsigned char because isdigit() is undefined for negative values.
    const auto hasDigit = [](const std::string& s) {
        return std::any_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    EXPECT_TRUE(hasDigit(reading.date)) << reading.date;
    EXPECT_TRUE(hasDigit(reading.time)) << reading.time;
}

} // namespace
} // namespace bw

#endif
