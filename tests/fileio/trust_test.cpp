// SPDX-License-Identifier: GPL-3.0-or-later
// Who else may replace a folder on the way to a path, or have planted a link on it.
#include "fileio/trust.h"
#include "tests/support/casename.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bw {
namespace {

#ifndef _WIN32

using testsupport::PrintTo;

// What a test lays out below its temporary folder, in order: a folder with a mode, or a
// link to `link`; `foreign` ones are given to the user nobody (which needs root).
struct Entry {
    // Relative to the temporary folder. A folder must be listed before what lies in it, as only
    // one level is made at a time.
    const char* path;
    // Set exactly, whatever the umask; not used for a link.
    unsigned mode = 0755;
    bool foreign = false;
    const char* link = nullptr; // relative to the link's folder, or "{root}/..." for absolute
};

// `{root}` in a text stands for the test's temporary folder.
std::string expand(std::string text, const std::string& root) {
    // Each search starts again at the front, so root must not hold the marker itself or the loop
    // would not end. The 6 below is the length of the marker.
    for (std::size_t at = text.find("{root}"); at != std::string::npos; at = text.find("{root}")) {
        text.replace(at, 6, root);
    }
    return text;
}

// Serves as user and as group. It has to differ from the user running the test, which holds
// because entries are given away only when that user is root.
constexpr uid_t kNobody = 65534;

class TrustTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.made()); }

    // False when the layout needs another user and this test cannot make one.
    bool layOut(const std::vector<Entry>& entries) {
        // Looks through all entries before anything is made, so a test that has to be skipped
        // leaves no half-built layout.
        for (const Entry& e : entries) {
            if (e.foreign && geteuid() != 0) {
                return false;
            }
        }
        for (const Entry& e : entries) {
            const std::string path = root() + "/" + e.path;
            if (e.link != nullptr) {
                // The target need not exist, so an entry may be a link that leads nowhere.
                EXPECT_EQ(symlink(expand(e.link, root()).c_str(), path.c_str()), 0) << path;
                if (e.foreign) {
                    // lchown changes the owner of the link itself; chown would follow it and give
                    // away the target.
                    EXPECT_EQ(lchown(path.c_str(), kNobody, kNobody), 0) << path;
                }
                continue;
            }
            EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
            // The mode is set in a second step because mkdir applies the umask: 0777 asked for
            // under 022 would become 0755, and the case would no longer test a folder that others
            // may write.
            EXPECT_EQ(chmod(path.c_str(), e.mode), 0) << path;
            if (e.foreign) {
                EXPECT_EQ(chown(path.c_str(), kNobody, kNobody), 0) << path;
            }
        }
        return true;
    }
    std::string root() const { return m_temp.path().string(); }

    testsupport::TempFolder m_temp{"bw-trust"};
};

struct FolderCase {
    const char* name;
    std::vector<Entry> entries;
    const char* folder;
    const char* problem; // empty: the folder is the user's own
};

// TrustTest already is a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ForeignFolder : public TrustTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(ForeignFolder, IsNamedWithWhatIsWrong) {
    const FolderCase& c = GetParam();
    if (!layOut(c.entries)) {
        GTEST_SKIP() << "needs root, to give a folder to another user";
    }
    // The whole text is compared, so a case fixes both the kind of problem and which folder on the
    // way is named.
    EXPECT_EQ(fileio::foreignFolderProblem(root() + "/" + c.folder), expand(c.problem, root()));
}

// The sticky bit counts differently by place. On the folder asked about, 01777 is still a problem,
// since others can add files to it. On a folder above, it is accepted, since others cannot rename
// or remove an entry that is not theirs; the entry must then belong to the user. With links both
// sides count: s/l is refused for the folder s that holds the link, and l, which leads to s/a, is
// refused for the s above its target.
INSTANTIATE_TEST_SUITE_P(
    Folders, ForeignFolder,
    testing::Values(
        FolderCase{"OwnFolder", {{"a"}}, "a", ""},
        FolderCase{
            "OthersMayWriteIt", {{"a", 0777}}, "a", "{root}/a may be written by other users"},
        FolderCase{"GroupMayWriteIt", {{"a", 0775}}, "a", "{root}/a may be written by its group"},
        FolderCase{"StickyButOthersMayWriteIt",
                   {{"a", 01777}},
                   "a",
                   "{root}/a may be written by other users"},
        FolderCase{
            "AnotherUsersFolder", {{"a", 0755, true}}, "a", "{root}/a belongs to another user"},
        FolderCase{"Missing", {}, "a", "{root}/a: No such file or directory"},
        FolderCase{"BelowAFolderOthersMayWrite",
                   {{"s", 0777}, {"s/a"}},
                   "s/a",
                   "{root}/s may be written by other users"},
        FolderCase{"BelowAFolderItsGroupMayWrite",
                   {{"s", 0770}, {"s/a"}},
                   "s/a",
                   "{root}/s may be written by its group"},
        FolderCase{"BelowAStickySharedFolder", {{"s", 01777}, {"s/a"}}, "s/a", ""},
        FolderCase{"BelowAnotherUsersFolderInAStickySharedFolder",
                   {{"s", 01777}, {"s/o", 0755, true}, {"s/o/a"}},
                   "s/o/a",
                   "{root}/s/o belongs to another user"},
        FolderCase{"BelowAnotherUsersFolder",
                   {{"o", 0755, true}, {"o/a"}},
                   "o/a",
                   "{root}/o belongs to another user"},
        FolderCase{"ThroughALinkInAFolderOthersMayWrite",
                   {{"a"}, {"s", 0777}, {"s/l", 0, false, "{root}/a"}},
                   "s/l",
                   "{root}/s may be written by other users"},
        FolderCase{"LinkToAFolderBelowOneOthersMayWrite",
                   {{"s", 0777}, {"s/a"}, {"l", 0, false, "s/a"}},
                   "l",
                   "{root}/s may be written by other users"},
        FolderCase{"OwnLinkInAStickySharedFolder",
                   {{"a"}, {"s", 01777}, {"s/l", 0, false, "../a"}},
                   "s/l",
                   ""},
        FolderCase{"AnotherUsersLinkInAStickySharedFolder",
                   {{"a"}, {"s", 01777}, {"s/l", 0, true, "../a"}},
                   "s/l",
                   "{root}/s/l belongs to another user"}),
    testsupport::CaseName());

struct LinkCase {
    const char* name;
    std::vector<Entry> entries;
    const char* path;
    // May hold the {root} marker, which is expanded before the comparison.
    const char* refused; // empty: nothing refused
};

class PlantedLink : public TrustTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(PlantedLink, IsNotFollowed) {
    const LinkCase& c = GetParam();
    if (!layOut(c.entries)) {
        GTEST_SKIP() << "needs root, to plant a link as another user";
    }
    // Files such as out.sis are never laid out: the path may end in a name that does not exist
    // yet, as that of an output file does.
    EXPECT_EQ(fileio::refusedLink(root() + "/" + c.path), expand(c.refused, root()));
}

// Names the link where it really lies. For the path m/l/out.sis, where m leads to s, the message
// therefore still says s/l.
constexpr const char* kRefusedSl = "{root}/s/l is a link that another user made in {root}/s, a "
                                   "folder every user may write: not followed";

// A link is refused when it lies in a sticky folder that every user may write and belongs neither
// to the user nor to the owner of that folder. The accepted cases each take one of these away: an
// own link, a link of the folder's owner, mode 0777 without the sticky bit, mode 01770 without
// write access for all. In the last case s/none does not exist, and the planted s/l is not on the
// path at all.
INSTANTIATE_TEST_SUITE_P(
    Links, PlantedLink,
    testing::Values(
        LinkCase{"AnotherUsersLinkToAFolder",
                 {{"home"}, {"s", 01777}, {"s/l", 0, true, "{root}/home"}},
                 "s/l/out.sis",
                 kRefusedSl},
        LinkCase{"AnotherUsersLinkAsTheLastPart",
                 {{"s", 01777}, {"s/l", 0, true, "{root}/victim.txt"}},
                 "s/l",
                 kRefusedSl},
        LinkCase{"ReachedThroughAnOwnLink",
                 {{"home"}, {"s", 01777}, {"s/l", 0, true, "../home"}, {"m", 0, false, "s"}},
                 "m/l/out.sis",
                 kRefusedSl},
        LinkCase{"OwnLink", {{"home"}, {"s", 01777}, {"s/l", 0, false, "../home"}}, "s/l/x", ""},
        LinkCase{"LinkOfTheFoldersOwner",
                 {{"home"}, {"s", 01777, true}, {"s/l", 0, true, "../home"}},
                 "s/l/x",
                 ""},
        LinkCase{"InAFolderThatIsNotSticky",
                 {{"home"}, {"s", 0777}, {"s/l", 0, true, "../home"}},
                 "s/l/x",
                 ""},
        LinkCase{"InAStickyFolderOnlyItsGroupMayWrite",
                 {{"home"}, {"s", 01770}, {"s/l", 0, true, "../home"}},
                 "s/l/x",
                 ""},
        LinkCase{"NoLinkOnTheWay", {{"s", 01777}, {"s/d"}}, "s/d/x", ""},
        LinkCase{"PathThatEndsBeforeTheLink",
                 {{"s", 01777}, {"s/l", 0, true, "../home"}},
                 "s/none/l/x",
                 ""}),
    testsupport::CaseName());

// The replacement file is made anew: nothing at its name is opened or followed, and a link at
// the replaced name lends it no mode (the rename replaces the link, not what it names).
TEST_F(TrustTest, ReplacementIsMadeAnewAndTakesNoModeFromALink) {
    const std::string kept = root() + "/kept";
    ASSERT_TRUE(testsupport::writeFile(kept, "kept"));
    // Differs from the 0644 expected at the end, so a mode borrowed through the link would show.
    ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
    const std::string link = root() + "/link";
    ASSERT_EQ(symlink(kept.c_str(), link.c_str()), 0);
    for (const std::string& taken : {kept, link}) {
        errno = 0;
        // The second name does not exist, so the refusal can only come from the taken first one.
        // The loop tries a plain file and then a link, and both must give EEXIST.
        EXPECT_EQ(fileio::createReplacement(taken, root() + "/none"), nullptr) << taken;
        EXPECT_EQ(errno, EEXIST) << taken;
    }
    EXPECT_EQ(testsupport::readFile(kept), "kept");

    // Fixes the expected mode: 0666 without 022 is 0644, whatever umask the test was started with.
    // It is put back before the assertion below can leave the test.
    const mode_t before = umask(022);
    // The link stands as the file to be replaced. Its target has mode 0600, which the new file
    // must not take over.
    std::FILE* made = fileio::createReplacement(root() + "/new", link);
    umask(before);
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    struct stat info {};
    ASSERT_EQ(stat((root() + "/new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

#else

// On Windows the checks of owners and links have nothing to report: an ordinary folder and a plain
// file both give an empty text. What remains to test is that a file is not taken for a folder and
// that a replacement never opens a file already there.
TEST(Trust, FileIsNotAFolderAndNoLinkIsRefused) {
    testsupport::TempFolder temp{"bw-trust"};
    ASSERT_TRUE(temp.made());
    const std::string file = (temp.path() / "f").string();
    ASSERT_TRUE(testsupport::writeFile(file, "x"));
    EXPECT_EQ(fileio::foreignFolderProblem(file), file + " is not a folder");
    EXPECT_EQ(fileio::foreignFolderProblem(temp.path().string()), "");
    EXPECT_EQ(fileio::refusedLink(temp.path() / "f"), "");
    // The file f stands at the name to be created, so the call must fail, and the next line shows
    // that its content was not touched.
    EXPECT_EQ(fileio::createReplacement(temp.path() / "f", temp.path() / "g"), nullptr);
    EXPECT_EQ(testsupport::readFile(temp.path() / "f"), "x");
    // Now the names are swapped: g is free and f is the file to be replaced, so the creation
    // succeeds.
    std::FILE* made = fileio::createReplacement(temp.path() / "g", temp.path() / "f");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    EXPECT_TRUE(std::filesystem::is_regular_file(temp.path() / "g"));
}

#endif

} // namespace
} // namespace bw
