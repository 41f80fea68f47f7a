// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/options.h"
#include "tests/cli/fixture.h"
#include "tests/support/casename.h"

#include <gtest/gtest.h>
#include <ostream>

namespace bw::cli {
namespace {

// Runs folderArgument over a table of typed folder texts, each paired with a current folder and
// the exact text expected back. The rows are chosen by platform, since separators and roots
// differ, while one test body serves both sets. In each row the result is absolute, ends in
// exactly one separator and has no doubled ones.
struct FolderCase {
    const char* name;
    const char* text;
    const char* currentFolder;
    const char* expected;
};

using testsupport::PrintTo;

class FolderArgument : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderArgument, GivesTheFolderTextOfThePicker) {
    const FolderCase& c = GetParam();
    EXPECT_EQ(folderArgument(c.text, c.currentFolder), c.expected);
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Texts, FolderArgument,
    ::testing::Values(
        FolderCase{"Absolute", "C:\\a\\b", "C:\\c", "C:\\a\\b\\"},
        FolderCase{"TrailingSeparatorNotDoubled", "C:\\a\\b\\", "C:\\c", "C:\\a\\b\\"},
        FolderCase{"SeveralTrailingSeparators", "C:\\a\\b\\\\", "C:\\c", "C:\\a\\b\\"},
        FolderCase{"DoubledSeparatorInside", "C:\\a\\\\b", "C:\\c", "C:\\a\\b\\"},
        FolderCase{"SlashesTurnIntoBackslashes", "C:/a/b", "C:\\c", "C:\\a\\b\\"},
        FolderCase{"Relative", "proj", "D:\\home\\u", "D:\\home\\u\\proj\\"},
        FolderCase{"RelativeToACurrentFolderWithSeparator", "proj", "D:\\home\\u\\",
                   "D:\\home\\u\\proj\\"},
        FolderCase{"DotComponentsDropped", ".\\a\\.\\b\\.", "C:\\c", "C:\\c\\a\\b\\"},
        FolderCase{"CurrentFolder", ".", "C:\\c\\d", "C:\\c\\d\\"},
        FolderCase{"ParentKept", "..\\x", "C:\\c\\d", "C:\\c\\d\\..\\x\\"},
        FolderCase{"Root", "C:\\", "D:\\c", "C:\\"},
        FolderCase{"SpacesAndBatchCharacters", "my dir & (x86) 5%", "C:\\c",
                   "C:\\c\\my dir & (x86) 5%\\"}),
    clitest::CaseName());
#else
// There is no slash-to-backslash row here, because a backslash is an ordinary name character on
// POSIX. "/a/b///" shrinks to "/a/b/", and "//" to "/", so a root never ends up empty or doubled.
INSTANTIATE_TEST_SUITE_P(
    Texts, FolderArgument,
    ::testing::Values(
        FolderCase{"Absolute", "/a/b", "/c", "/a/b/"},
        FolderCase{"TrailingSeparatorNotDoubled", "/a/b/", "/c", "/a/b/"},
        FolderCase{"SeveralTrailingSeparators", "/a/b///", "/c", "/a/b/"},
        FolderCase{"DoubledSeparatorInside", "/a//b", "/c", "/a/b/"},
        FolderCase{"Relative", "proj", "/home/u", "/home/u/proj/"},
        FolderCase{"RelativeToACurrentFolderWithSeparator", "proj", "/home/u/", "/home/u/proj/"},
        FolderCase{"DotComponentsDropped", "./a/./b/.", "/c", "/c/a/b/"},
        FolderCase{"CurrentFolder", ".", "/c/d", "/c/d/"},
        // The file system resolves "..", which may cross a symbolic link.
        FolderCase{"ParentKept", "../x", "/c/d", "/c/d/../x/"}, FolderCase{"Root", "/", "/c", "/"},
        FolderCase{"RootWithDoubledSeparator", "//", "/c", "/"},
        FolderCase{"SpacesAndShellCharacters", "my dir & it's 5%", "/c", "/c/my dir & it's 5%/"}),
    clitest::CaseName());
#endif

} // namespace
} // namespace bw::cli
