// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system.h"
#include "scan/scan.h"
#include "tests/support/casename.h"
#include "tests/support/fakedirs.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace bw {
namespace {

// Host paths in the tests are written with '/' and turned into the native separator.
std::string native(std::string path) {
    // On a platform whose separator is already '/', this changes nothing. Expected entries are not
    // passed through here, since the scan writes them with backslashes on every platform.
    std::replace(path.begin(), path.end(), '/', platform::separator());
    return path;
}

using FakeEntry = DirEntry;
using testsupport::CaseName;
using testsupport::FakeDirs;

// A tree whose search texts are written with '/'.
FakeDirs dirsOf(const std::map<std::string, std::vector<FakeEntry>>& tree) {
    FakeDirs dirs;
    for (const auto& [search, entries] : tree) {
        dirs.searches[native(search)] = entries;
    }
    return dirs;
}

const FakeEntry kDot{".", true};
const FakeEntry kDotDot{"..", true};

// One tree and what the scan must make of it. The vectors in the tree give the delivery order,
// which the scan keeps without sorting. The expected entries are relative to the project, start
// with a backslash and use backslashes on every platform.
struct ScanCase {
    const char* name;
    std::string projectPath; // with '/'
    std::map<std::string, std::vector<FakeEntry>> tree;
    std::vector<std::string> entries;
    std::vector<std::string> opened; // with '/'; empty: not compared
};

using testsupport::PrintTo;

class ScanTest : public testing::TestWithParam<ScanCase> {};

// Runs the whole scan over a fake tree and compares the listed files and, where a case gives them,
// the searches in the order they were opened. The second check catches a folder that was opened
// needlessly, which the entries alone would not show.
TEST_P(ScanTest, ListsFilesInDeliveryOrder) {
    const ScanCase& c = GetParam();
    FakeDirs dirs = dirsOf(c.tree);
    const FileList list = ListFiles(native(c.projectPath), dirs);
    EXPECT_EQ(list.entries, c.entries);
    // An empty list switches this check off, so a case here cannot state that nothing was opened;
    // ScanRoot below checks that separately.
    if (!c.opened.empty()) {
        std::vector<std::string> expected;
        for (const std::string& s : c.opened) {
            expected.push_back(native(s));
        }
        EXPECT_EQ(dirs.opened, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, ScanTest,
    testing::Values(
        // The folder's own example: pre-order, and the descent is tried for files as well.
        ScanCase{
            "WorkedExample",
            "/work/game/",
            {{"/work/game/*", {kDot, kDotDot, {"a.txt", false}, {"img", true}, {"z.txt", false}}},
             {"/work/game/img/*", {kDot, kDotDot, {"b.png", false}, {"c.png", false}}}},
            {"\\a.txt", "\\img\\b.png", "\\img\\c.png", "\\z.txt"},
            {"/work/game/*", "/work/game/a.txt/*", "/work/game/img/*", "/work/game/img/b.png/*",
             "/work/game/img/c.png/*", "/work/game/z.txt/*"}},
        ScanCase{"TopLevelOnlyInDeliveryOrder",
                 "/p/",
                 {{"/p/*", {{"z", false}, {"b", false}, {"a", false}}}},
                 {"\\z", "\\b", "\\a"},
                 {}},
        ScanCase{"EmptySubFoldersGiveNothing",
                 "/p/",
                 {{"/p/*", {kDot, kDotDot, {"one", true}, {"two", true}}},
                  {"/p/one/*", {kDot, kDotDot}},
                  {"/p/two/*", {kDot, kDotDot, {"deeper", true}}},
                  {"/p/two/deeper/*", {kDot, kDotDot}}},
                 {},
                 {}},
        // A leading full stop hides a file or a whole folder, which is never even opened;
        // a full stop elsewhere in a name counts for nothing.
        ScanCase{
            "DotRule",
            "/p/",
            {{"/p/*", {{".hidden", false}, {".git", true}, {"v1.0", true}, {"read.me", false}}},
             {"/p/.git/*", {{"config", false}}},
             {"/p/v1.0/*", {{"x.app", false}}}},
            {"\\v1.0\\x.app", "\\read.me"},
            {"/p/*", "/p/v1.0/*", "/p/v1.0/x.app/*", "/p/read.me/*"}},
        // A folder that cannot be opened adds nothing; the level above goes on.
        ScanCase{"UnopenableFolderIsPassedOver",
                 "/p/",
                 {{"/p/*", {{"locked", true}, {"z.txt", false}}}},
                 {"\\z.txt"},
                 {"/p/*", "/p/locked/*", "/p/z.txt/*"}},
        ScanCase{"UnopenableProjectGivesEmptyList", "/gone/", {}, {}, {"/gone/*"}},
        // Each level keeps its folder while deeper levels overwrite Root.
        ScanCase{"DeepTreeKeepsEachLevelsFolder",
                 "/p/",
                 {{"/p/*", {{"a", true}, {"top.txt", false}}},
                  {"/p/a/*", {{"b", true}, {"mid.txt", false}}},
                  {"/p/a/b/*", {{"low.txt", false}}}},
                 {"\\a\\b\\low.txt", "\\a\\mid.txt", "\\top.txt"},
                 {}},
        // Two separators, as a root's folder text has them: entries relative to the root.
        ScanCase{"DriveRoot",
                 "//",
                 {{"//*", {{"boot.txt", false}, {"etc", true}}}, {"//etc/*", {{"hosts", false}}}},
                 {"\\boot.txt", "\\etc\\hosts"},
                 {"//*", "//boot.txt/*", "//etc/*", "//etc/hosts/*"}},
        // The name ends at its first NUL; a name that is empty then is not the folder again.
        ScanCase{"NamesEndAtNul",
                 "/p/",
                 {{"/p/*", {{std::string("abc\0junk", 8), false}, {std::string("\0x", 2), true}}}},
                 {"\\abc"},
                 {"/p/*", "/p/abc/*"}}),
    CaseName());

TEST(ScanRoot, EmptyPathAndLoneSeparatorOpenNoSearch) {
    for (const std::string& path : {std::string(), std::string(1, platform::separator())}) {
        FakeDirs dirs = dirsOf({{"/*", {{"file", false}}}, {"*", {{"file", false}}}});
        EXPECT_TRUE(ListFiles(path, dirs).entries.empty()) << path;
        EXPECT_TRUE(dirs.opened.empty()) << path;
    }
}

TEST(ScanBackslash, NamesHoldingABackslashAreListedAndRecorded) {
    if (platform::separator() == '\\') {
        GTEST_SKIP() << "a backslash is the separator here";
    }
    // The folder's own name holds the backslash in the second branch, yet what gets recorded is
    // the file below it, by its full host path. The record is needed because the entry "\x\y\f"
    // looks just like a file f in a folder y inside x.
    FakeDirs dirs = dirsOf({{"/p/*", {{"ok.txt", false}, {"a\\b.txt", false}, {"x\\y", true}}},
                            {"/p/x\\y/*", {{"f", false}}}});
    const FileList list = ListFiles("/p/", dirs);
    EXPECT_EQ(list.entries, (std::vector<std::string>{"\\ok.txt", "\\a\\b.txt", "\\x\\y\\f"}));
    EXPECT_EQ(list.backslashNames, (std::vector<std::string>{"/p/a\\b.txt", "/p/x\\y/f"}));
}

// A folder that fails adds no entry, but is recorded for the build; a file whose descent
// fails, or a project folder that cannot be opened, is not.
TEST(ScanUnreadable, FoldersThatFailAreRecorded) {
    FakeDirs dirs = dirsOf({{"/p/*", {{"locked", true}, {"a", true}, {"z.txt", false}}},
                            {"/p/a/*", {{"gone", true}, {"b.txt", false}}}});
    const FileList list = ListFiles(native("/p/"), dirs);
    EXPECT_EQ(list.entries, (std::vector<std::string>{"\\a\\b.txt", "\\z.txt"}));
    EXPECT_EQ(list.unreadable,
              (std::vector<std::string>{native("/p/locked"), native("/p/a/gone")}));
    FakeDirs none;
    EXPECT_TRUE(ListFiles(native("/gone/"), none).unreadable.empty());
}

// ScanFolder works on the caller's params and does not put Root back. The descent is tried for
// files too, so the last entry, "b.txt", leaves Root at "/p/b.txt". A caller that wants to scan
// again with the same params must set Root first.
TEST(ScanFolder, RootIsLeftAtTheLastDescent) {
    FakeDirs dirs = dirsOf({{"/p/*", {{"a", true}, {"b.txt", false}}}, {"/p/a/*", {{"c", false}}}});
    ScanParams params;
    params.Root = native("/p/");
    FileList out;
    ScanFolder(params, native("/p/"), dirs, out);
    EXPECT_EQ(params.Root, native("/p/b.txt"));
    EXPECT_EQ(out.entries, (std::vector<std::string>{"\\a\\c", "\\b.txt"}));
}

// Without recursion the folder "a" is neither opened nor listed, and no descent is tried for
// "b.txt" either, so the top search is the only one.
TEST(ScanFolder, NoRecurseStaysAtTheTop) {
    FakeDirs dirs = dirsOf({{"/p/*", {{"a", true}, {"b.txt", false}}}, {"/p/a/*", {{"c", false}}}});
    ScanParams params;
    params.Recurse = false;
    params.Root = native("/p/");
    FileList out;
    ScanFolder(params, native("/p/"), dirs, out);
    EXPECT_EQ(out.entries, (std::vector<std::string>{"\\b.txt"}));
    EXPECT_EQ(dirs.opened, (std::vector<std::string>{native("/p/*")}));
}

// Only the length of the project path is cut off, whatever the full path starts with.
TEST(ScanFolder, RelativePartIsCutByLength) {
    FakeDirs dirs = dirsOf({{"/other/*", {{"file", false}}}});
    ScanParams params;
    params.Root = native("/other/");
    FileList out;
    // The search starts from Root, while the project path only supplies a length. "/p/" has three
    // characters, so "/other/file" loses "/ot" and leaves "her/file", listed as "\her\file".
    // Callers must therefore pass a project path that really is the start of Root.
    ScanFolder(params, native("/p/"), dirs, out);
    EXPECT_EQ(out.entries, (std::vector<std::string>{"\\her\\file"}));
}

// Shared by the TrimNull and AddSlash tests; the AddSlash cases write their paths with '/' and
// convert them in the test body.
struct TextCase {
    const char* name;
    std::string in;
    std::string out;
};
class TrimNullTest : public testing::TestWithParam<TextCase> {};
TEST_P(TrimNullTest, CutsAtFirstNul) {
    EXPECT_EQ(TrimNull(GetParam().in), GetParam().out);
}
// The lengths count the embedded NULs: "ab\0cd\0e" is 7 characters, of which only the 2 before the
// first NUL remain.
INSTANTIATE_TEST_SUITE_P(Texts, TrimNullTest,
                         testing::Values(TextCase{"NoNul", "abc", "abc"}, TextCase{"Empty", "", ""},
                                         TextCase{"NulInside", std::string("ab\0cd\0e", 7), "ab"},
                                         TextCase{"LeadingNul", std::string("\0abc", 4), ""},
                                         TextCase{"TrailingNuls", std::string("abc\0\0\0", 6),
                                                  "abc"}),
                         CaseName());

class AddSlashTest : public testing::TestWithParam<TextCase> {};
TEST_P(AddSlashTest, EndsWithOneNativeSeparator) {
    EXPECT_EQ(AddSlash(native(GetParam().in)), native(GetParam().out));
}
// Only the end of the text matters: "//" already ends in a separator and stays as it is, while an
// empty text becomes a lone separator.
INSTANTIATE_TEST_SUITE_P(Paths, AddSlashTest,
                         testing::Values(TextCase{"Plain", "/a/b", "/a/b/"},
                                         TextCase{"AlreadyEnds", "/a/b/", "/a/b/"},
                                         TextCase{"Empty", "", "/"}, TextCase{"Root", "/", "/"},
                                         TextCase{"DoubledKept", "//", "//"}),
                         CaseName());

// With '/' as the separator, "a\" must become "a\/", because there a backslash is an ordinary
// character of the name.
TEST(AddSlash, OtherSeparatorIsNotTheNativeOne) {
    const std::string other = platform::separator() == '/' ? "a\\" : "a/";
    EXPECT_EQ(AddSlash(other), other + platform::separator());
}

// The id is wider than the index because the mapping can add to it: index 32767 gives 32771, which
// does not fit in 16 bits.
struct FolderValueCase {
    const char* name;
    std::int16_t index;
    std::int32_t id;
};
class FolderValueTest : public testing::TestWithParam<FolderValueCase> {};
TEST_P(FolderValueTest, MapsIndexToId) {
    EXPECT_EQ(FolderValue(GetParam().index), GetParam().id);
}
// The cases sit on both sides of each step. Indexes up to 1, negative ones included, give 0; 2 and
// 11 give themselves; from 12 on the id is the index plus 4, so 12 gives 16 and 40 gives 44.
INSTANTIATE_TEST_SUITE_P(
    Indexes, FolderValueTest,
    testing::Values(FolderValueCase{"Lowest", -32768, 0}, FolderValueCase{"MinusOne", -1, 0},
                    FolderValueCase{"Zero", 0, 0}, FolderValueCase{"One", 1, 0},
                    FolderValueCase{"Two", 2, 2}, FolderValueCase{"Eleven", 11, 11},
                    FolderValueCase{"Twelve", 12, 16}, FolderValueCase{"Forty", 40, 44},
                    FolderValueCase{"Highest", 32767, 32771}),
    CaseName());

// A missing value in "chosen" is a cancelled choice; a missing value in "text" means that no
// folder results.
struct FolderTextCase {
    const char* name;
    std::optional<std::string> chosen; // with '/'
    std::optional<std::string> text;   // with '/'
};
class FolderTextTest : public testing::TestWithParam<FolderTextCase> {};
TEST_P(FolderTextTest, AppendsOneSeparator) {
    const FolderTextCase& c = GetParam();
    const auto chosen = c.chosen ? std::optional<std::string>(native(*c.chosen)) : std::nullopt;
    const auto expected = c.text ? std::optional<std::string>(native(*c.text)) : std::nullopt;
    EXPECT_EQ(folderText(chosen), expected);
}
// The answer is cut at its first NUL before it is tested for being empty, so "\0/a" counts as no
// answer. Unlike AddSlash, which leaves "/" alone, this turns "/" into "//", the form in which the
// scan accepts a root.
INSTANTIATE_TEST_SUITE_P(
    Answers, FolderTextTest,
    testing::Values(FolderTextCase{"OrdinaryFolder", "/home/me/game", "/home/me/game/"},
                    FolderTextCase{"FolderWithSpaces", "/a b/c d", "/a b/c d/"},
                    // A root keeps its own separator and gets one more, without a look.
                    FolderTextCase{"Root", "/", "//"},
                    FolderTextCase{"Cancel", std::nullopt, std::nullopt},
                    FolderTextCase{"EmptyAnswer", "", std::nullopt},
                    FolderTextCase{"AnswerEndsAtNul", std::string("/a\0junk", 7), "/a/"},
                    FolderTextCase{"NothingBeforeNul", std::string("\0/a", 3), std::nullopt}),
    CaseName());

struct HostPathCase {
    const char* name;
    std::string projectPath; // with '/'
    std::string entry;
    std::string hostPath; // with '/'
};
class HostPathTest : public testing::TestWithParam<HostPathCase> {};
// The entry is passed as it stands, with backslashes, because turning them into the native
// separator is part of what is tested.
TEST_P(HostPathTest, JoinsProjectAndEntry) {
    const HostPathCase& c = GetParam();
    EXPECT_EQ(hostPathOf(native(c.projectPath), c.entry), native(c.hostPath));
}
// The project path already ends in a separator, so the entry's leading backslash must not add a
// second one: "/p/" and "\a.txt" give "/p/a.txt". Both separators of "//" are kept.
INSTANTIATE_TEST_SUITE_P(
    Entries, HostPathTest,
    testing::Values(HostPathCase{"TopLevel", "/p/", "\\a.txt", "/p/a.txt"},
                    HostPathCase{"Nested", "/p/", "\\system\\apps\\Game\\Game.app",
                                 "/p/system/apps/Game/Game.app"},
                    HostPathCase{"DriveRoot", "//", "\\etc\\hosts", "//etc/hosts"},
                    HostPathCase{"SpacesKept", "/my p/", "\\a b\\c d", "/my p/a b/c d"}),
    CaseName());

// Every listed entry leads back to the host path that the scan saw.
TEST(HostPath, RoundTripsScanEntries) {
    FakeDirs dirs =
        dirsOf({{"/p/*", {{"a", true}, {"b.txt", false}}}, {"/p/a/*", {{"c d", false}}}});
    const FileList list = ListFiles(native("/p/"), dirs);
    // Two entries, not three: the folder "a" has no entry of its own, only the file in it.
    ASSERT_EQ(list.entries.size(), 2u);
    std::vector<std::string> hosts;
    for (const std::string& e : list.entries) {
        hosts.push_back(hostPathOf(native("/p/"), e));
    }
    // The file inside "a" comes first, since a folder's content is listed before the next entry
    // beside it.
    EXPECT_EQ(hosts, (std::vector<std::string>{native("/p/a/c d"), native("/p/b.txt")}));
}

} // namespace
} // namespace bw
