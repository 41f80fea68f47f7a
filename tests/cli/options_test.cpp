// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/options.h"
#include "tests/cli/fixture.h"
#include "tests/support/casename.h"

#include <gtest/gtest.h>
#include <ostream>

namespace bw::cli {
namespace {

// One row of the folder table: a text as a user may give it, the folder it is taken against and
// the exact text that must come back. Separators and roots differ between platforms, so each
// platform compiles its own rows and sends them through the same test body.
struct FolderCase {
    const char* name;
    const char* text;
    // May end in a separator or not: "proj" gives "/home/u/proj/" for both "/home/u" and
    // "/home/u/".
    const char* currentFolder;
    // Ends in exactly one separator in every row, the root included: "/" stays "/" and does not
    // become "//".
    const char* expected;
};

using testsupport::PrintTo;

// Holds no state of its own, because folderArgument gets the current folder as an argument and the
// real one of the test process never matters.
class FolderArgument : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderArgument, GivesTheFolderTextOfThePicker) {
    const FolderCase& c = GetParam();
    EXPECT_EQ(folderArgument(c.text, c.currentFolder), c.expected);
}

#ifdef _WIN32
// Each backslash is written twice in a C++ literal, so "C:\\a\\b\\\\" is a path with two
// separators at its end, of which one must remain.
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
// The dots row, traced: "./a/./b/." loses its "." components and leaves a/b, which is put below
// "/c" and closed with one separator, "/c/a/b/". A ".." is not folded: "../x" from "/c/d" keeps it
// in "/c/d/../x/".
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

// The signer runs in the program's bin folder, so a certificate or key named relative to
// where the twin was started must reach it as an absolute path.
struct SigningFileCase {
    const char* name;
    const char* cert;
    const char* key;
    // Handed to settingsFrom as its last argument; rows with and without a final separator must
    // join alike.
    const char* currentFolder;
    // A file path, so it has no separator at its end, unlike the folder texts above.
    const char* expectedCert;
    const char* expectedKey;
};

// One row covers the certificate and the key together, so that neither can be resolved by a
// different rule.
class SigningFiles : public ::testing::TestWithParam<SigningFileCase> {};

TEST_P(SigningFiles, AreTakenAgainstTheCurrentFolder) {
    const SigningFileCase& c = GetParam();
    Arguments args;
    // Project and vendor are the same in every row; only the two paths under test and the current
    // folder vary.
    args.project = "p";
    args.vendor = "Me";
    args.cert = c.cert;
    args.key = c.key;
    const SettingsResult result = settingsFrom(args, {}, "", "", c.currentFolder);
    // Fatal, because the settings are only worth comparing when no error was reported.
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.settings.CertificatePath, c.expectedCert);
    EXPECT_EQ(result.settings.KeyPath, c.expectedKey);
}

#ifdef _WIN32
// The drive letters differ in the AbsoluteKept row, so a path wrongly put below the current folder
// would show.
INSTANTIATE_TEST_SUITE_P(
    Paths, SigningFiles,
    ::testing::Values(SigningFileCase{"Relative", "me.cer", "keys\\me.key", "D:\\u",
                                      "D:\\u\\me.cer", "D:\\u\\keys\\me.key"},
                      SigningFileCase{"DotComponentsDropped", ".\\me.cer", ".\\k\\.\\me.key",
                                      "D:\\u\\", "D:\\u\\me.cer", "D:\\u\\k\\me.key"},
                      SigningFileCase{"AbsoluteKept", "C:\\c\\me.cer", "C:\\c\\me.key", "D:\\u",
                                      "C:\\c\\me.cer", "C:\\c\\me.key"}),
    clitest::CaseName());
#else
// "./k/./me.key" from "/home/u/" gives "/home/u/k/me.key", while "../me.key" from "/home/u" stays
// "/home/u/../me.key": "." components go and ".." is kept.
INSTANTIATE_TEST_SUITE_P(
    Paths, SigningFiles,
    ::testing::Values(SigningFileCase{"Relative", "me.cer", "keys/me.key", "/home/u",
                                      "/home/u/me.cer", "/home/u/keys/me.key"},
                      SigningFileCase{"DotComponentsDropped", "./me.cer", "./k/./me.key",
                                      "/home/u/", "/home/u/me.cer", "/home/u/k/me.key"},
                      SigningFileCase{"ParentKept", "../me.cer", "../me.key", "/home/u",
                                      "/home/u/../me.cer", "/home/u/../me.key"},
                      SigningFileCase{"AbsoluteKept", "/c/me.cer", "/c/me.key", "/home/u",
                                      "/c/me.cer", "/c/me.key"}),
    clitest::CaseName());
#endif

} // namespace
} // namespace bw::cli
