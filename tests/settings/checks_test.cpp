// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/checks.h"
#include "settings/defaults.h"
#include "settings/symbian9checks.h"
#include "tests/support/casename.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace bw {
namespace {

using testsupport::CaseName;

// The checks in the order in which a build run makes them.
std::optional<std::string> firstFailure(const ProjectSettings& s) {
    // The order decides which message a row with two faults expects. With an empty ProjectPath and
    // a quote in DestPath, this call passes and checkSource gives kNoSource, so a quote in the
    // destination is no failure here.
    if (auto m = checks::checkDestination(s)) {
        return m;
    }
    // One call covers the name and the UID, the name first: rows that spoil both expect the name's
    // message.
    if (auto m = checks::checkNameAndUid(s)) {
        return m;
    }
    // The last result is handed on as it is, so nullopt means that all three checks passed.
    return checks::checkSource(s);
}

// The base for the settings tests: it must pass every check, or a row that spoils one field would
// report a fault it did not make. Both folders are set here, so the rows do not depend on what the
// defaults hold for them.
ProjectSettings valid() {
    ProjectSettings s = defaults::initialSettings();
    s.ProjectPath = "/home/me/game/";
    s.DestPath = "/home/me/out/";
    return s;
}

// One fault or one pair of faults, and the exact message it must give.
struct SettingsCase {
    const char* name;
    // Applied in place to a fresh valid(), so a row states only what differs from good settings.
    std::function<void(ProjectSettings&)> change;
    // The whole text, including the path that some messages end with; nullopt means that the
    // checks must pass.
    std::optional<std::string> failure;
};

using testsupport::PrintTo;

// Joins a message constant and the text at fault. The string_view is copied into a string first,
// so that the tail can be appended; without a tail the message stands alone.
std::string msg(std::string_view m, const std::string& tail = {}) {
    return std::string(m) + tail;
}

class ChecksTest : public testing::TestWithParam<SettingsCase> {};

TEST_P(ChecksTest, GivesTheFirstFailure) {
    ProjectSettings s = valid();
    GetParam().change(s);
    // Compares optionals, so a failure where none is expected shows up just as a missing or a
    // different one does.
    EXPECT_EQ(firstFailure(s), GetParam().failure);
}

// At this stage a UID is judged by its length only, counted in characters: "GHIJKLMN" passes
// although it is not hexadecimal, which checkUidAndVersion refuses further down. The paths refuse
// double quotes and control characters such as newline and 0x7F, and a path that is not UTF-8 is
// quoted with its stray bytes written out, 0xE4 as \xE4.
INSTANTIATE_TEST_SUITE_P(
    Settings, ChecksTest,
    testing::Values(
        SettingsCase{"DefaultsWithFoldersPass", [](ProjectSettings&) {}, std::nullopt},
        SettingsCase{"NoDestination", [](ProjectSettings& s) { s.DestPath.clear(); },
                     msg(checks::kNoDestination)},
        SettingsCase{"NoDestinationComesFirst", [](ProjectSettings& s) { s = ProjectSettings{}; },
                     msg(checks::kNoDestination)},
        SettingsCase{"NoName", [](ProjectSettings& s) { s.ProgramName.clear(); },
                     msg(checks::kNoName)},
        SettingsCase{"NoNameBeforeNoUid",
                     [](ProjectSettings& s) {
                         // Both fields are at fault, so the row fails if the UID is looked at
                         // before the name.
                         s.ProgramName.clear();
                         s.Uid.clear();
                     },
                     msg(checks::kNoName)},
        SettingsCase{"BadNameBeforeNoUid",
                     [](ProjectSettings& s) {
                         // A forbidden character in the name also comes before a missing UID, not
                         // only an empty name does.
                         s.ProgramName = "a:b";
                         s.Uid.clear();
                     },
                     msg(checks::kBadName)},
        SettingsCase{"NoUid", [](ProjectSettings& s) { s.Uid.clear(); }, msg(checks::kNoUid)},
        SettingsCase{"UidOfSeven", [](ProjectSettings& s) { s.Uid = "0100000"; },
                     msg(checks::kShortUid)},
        SettingsCase{"UidOfEight", [](ProjectSettings& s) { s.Uid = "0100000A"; }, std::nullopt},
        SettingsCase{"UidOfEightNonHexLetters", [](ProjectSettings& s) { s.Uid = "GHIJKLMN"; },
                     std::nullopt},
        // Eight bytes, but seven characters.
        SettingsCase{"UidOfSevenCharactersInEightBytes",
                     [](ProjectSettings& s) {
                         // The literal is split because a \x escape takes in every hex digit after
                         // it: unsplit, "\xa4123456" would be one oversized escape. The two bytes
                         // of "ä" and six digits make eight bytes, so a check that counted bytes
                         // would let this pass.
                         s.Uid = "\xc3\xa4"
                                 "123456";
                     },
                     msg(checks::kShortUid)},
        SettingsCase{"UidOfEightCharactersInSixteenBytes",
                     [](ProjectSettings& s) {
                         // Eight times "ä" at two bytes each. The length is right in characters,
                         // so it passes here; checkUidAndVersion refuses the same text later as
                         // not hexadecimal.
                         s.Uid = "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4";
                     },
                     std::nullopt},
        SettingsCase{"UidShortBeforeNoSource",
                     [](ProjectSettings& s) {
                         // A UID of the wrong length is reported before the missing source, since
                         // checkNameAndUid runs ahead of checkSource.
                         s.Uid = "1";
                         s.ProjectPath.clear();
                     },
                     msg(checks::kShortUid)},
        SettingsCase{"NoSource", [](ProjectSettings& s) { s.ProjectPath.clear(); },
                     msg(checks::kNoSource)},
        SettingsCase{"NoSourceBeforeBadDestination",
                     [](ProjectSettings& s) {
                         // The characters of the destination are judged only after the source: its
                         // being empty is the first check of all, its content one of the last.
                         s.ProjectPath.clear();
                         s.DestPath = "/a\"b/";
                     },
                     msg(checks::kNoSource)},
        SettingsCase{"SourceWithQuote", [](ProjectSettings& s) { s.ProjectPath = "/my \"game\"/"; },
                     msg(checks::kBadSourcePath, "/my \"game\"/")},
        SettingsCase{"SourceWithNewline", [](ProjectSettings& s) { s.ProjectPath = "/a\nb/"; },
                     msg(checks::kBadSourcePath, "/a\nb/")},
        SettingsCase{"SourceBeforeDestination",
                     [](ProjectSettings& s) {
                         // Both paths hold a quote, and the expected tail, /a"/, shows that the
                         // source is the one reported.
                         s.ProjectPath = "/a\"/";
                         s.DestPath = "/b\"/";
                     },
                     msg(checks::kBadSourcePath, "/a\"/")},
        SettingsCase{"DestinationWithQuote", [](ProjectSettings& s) { s.DestPath = "/o\"ut/"; },
                     msg(checks::kBadDestPath, "/o\"ut/")},
        SettingsCase{"DestinationWithDelete", [](ProjectSettings& s) { s.DestPath = "/o\x7fut/"; },
                     msg(checks::kBadDestPath, "/o\x7fut/")},
        SettingsCase{"SourceNotUtf8", [](ProjectSettings& s) { s.ProjectPath = "/g\xe4me/"; },
                     msg(checks::kNotUtf8, "/g\\xE4me/")},
        SettingsCase{"DestinationNotUtf8", [](ProjectSettings& s) { s.DestPath = "/o\xffut/"; },
                     msg(checks::kNotUtf8, "/o\\xFFut/")},
        SettingsCase{"PathsWithSpacesAndAccentsPass",
                     [](ProjectSettings& s) {
                         // An apostrophe, a space and well-formed UTF-8 are all accepted in paths;
                         // of the two kinds of quote only the double one is refused.
                         s.ProjectPath = "/my g\xc3\xa4me/";
                         s.DestPath = "/it's here/";
                     },
                     std::nullopt}),
    CaseName());

// A name and whether it must be refused. The message for a bad name carries no tail, so a flag is
// enough to tell the expected result.
struct NameCase {
    const char* name;
    std::string programName;
    bool refused;
};
class NameCharactersTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameCharactersTest, RefusesWhatNoFileNameHolds) {
    // The UID stays valid, so a failure of checkNameAndUid can come only from the name.
    ProjectSettings s = valid();
    s.ProgramName = GetParam().programName;
    const auto failure = checks::checkNameAndUid(s);
    if (GetParam().refused) {
        // An empty optional is unequal to any string, so a name wrongly accepted fails here
        // without being dereferenced.
        EXPECT_EQ(failure, std::string(checks::kBadName));
    } else {
        EXPECT_EQ(failure, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameCharactersTest,
    testing::Values(NameCase{"Backslash", "a\\b", true}, NameCase{"Slash", "a/b", true},
                    NameCase{"Colon", "a:b", true}, NameCase{"Star", "a*b", true},
                    NameCase{"Question", "a?b", true}, NameCase{"Quote", "a\"b", true},
                    NameCase{"Less", "a<b", true}, NameCase{"Greater", "a>b", true},
                    NameCase{"Bar", "a|b", true}, NameCase{"Tab", "a\tb", true},
                    NameCase{"CarriageReturn", "ab\r", true}, NameCase{"Unit", "\x1f", true},
                    NameCase{"Delete", "a\x7f", true}, NameCase{"Plain", "Game", false},
                    NameCase{"SpacesAndPunctuation", "My Game 2.0 (beta)_x-y", false},
                    NameCase{"SingleQuote", "It's", false},
                    NameCase{"NonAscii", "Sp\xc3\xa4l", false}),
    CaseName());

struct FileCase {
    const char* name;
    std::string hostPath;
    // Handed over beside the path because the path alone does not tell a backslash within a name
    // from one that separates folders, as on Windows.
    bool nameHoldsBackslash;
    bool refused;
};
class CheckFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(CheckFileTest, RefusesWhatAPackageScriptCannotName) {
    const FileCase& c = GetParam();
    const auto failure = checks::checkFile(c.hostPath, c.nameHoldsBackslash);
    if (c.refused) {
        // The host path follows the message unchanged, even with a tab or newline in it; only
        // bytes that are not UTF-8 are rewritten, under another message.
        EXPECT_EQ(failure, std::string(checks::kBadFileName) + c.hostPath);
    } else {
        EXPECT_EQ(failure, std::nullopt);
    }
}

// The names of the last row and the first differ in the flag as well: "/p/a\b.txt" is refused with
// nameHoldsBackslash set.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckFileTest,
    testing::Values(FileCase{"Plain", "/p/system/apps/Game/Game.app", false, false},
                    FileCase{"SpacesAndAccents", "/p/my d\xc3\xa4ta/a b.txt", false, false},
                    FileCase{"Quote", "/p/a\"b.txt", false, true},
                    FileCase{"Tab", "/p/a\tb.txt", false, true},
                    FileCase{"Newline", "/p/a\nb.txt", false, true},
                    FileCase{"BackslashName", "/p/a\\b.txt", true, true}),
    CaseName());

// Code pages as a Western Windows has them, in small: the package script's cannot hold "ł",
// the scripts' cannot hold "€" either.
const checks::CodePages kWestern{
    [](const std::string& t) { return t.find("\xc5\x82") == std::string::npos; },
    [](const std::string& t) {
        // "ł" fails both functions, "€" only this one. A row with "€" therefore shows whether a
        // text is checked against the code page of the scripts at all.
        return t.find("\xc5\x82") == std::string::npos &&
               t.find("\xe2\x82\xac") == std::string::npos;
    }};

struct CodePageCase {
    const char* name;
    // The program folder is no part of ProjectSettings, so a row gets it as a second argument to
    // change.
    std::function<void(ProjectSettings&, std::string& bin)> change;
    std::optional<std::string> failure; // {path} is the text at fault
};
class CodePageTest : public testing::TestWithParam<CodePageCase> {};

// Each text is checked against the code page of the file it is written into, and the failure
// names it.
TEST_P(CodePageTest, RefusesWhatTheFileCannotHold) {
    const CodePageCase& c = GetParam();
    ProjectSettings s = valid();
    // Name and folder are plain ASCII before the change, so a failure comes from what the row puts
    // in.
    s.ProgramName = "Game";
    std::string bin = "C:\\Wiz\\bin\\";
    c.change(s, bin);
    EXPECT_EQ(checks::checkCodePages(s, bin, kWestern), c.failure);
}

// The texts differ in where they are checked. The program folder, the destination and the name are
// refused for "€", which only the scripts lack, while the source path passes with it and is
// refused for "ł". Each message ends with the text at fault as it was given.
INSTANTIATE_TEST_SUITE_P(
    Texts, CodePageTest,
    testing::Values(
        CodePageCase{"AccentsBothHold",
                     [](auto& s, auto& bin) {
                         s.ProjectPath = "C:\\caf\xc3\xa9\\";
                         s.DestPath = "D:\\\xc3\xa9t\xc3\xa9\\";
                         bin = "C:\\Programme \xc3\xa9\\bin\\";
                     },
                     std::nullopt},
        CodePageCase{"ProgramFolder", [](auto&, auto& bin) { bin = "C:\\\xc5\x82\\bin\\"; },
                     std::string(checks::kUnwritableProgramFolder) + "C:\\\xc5\x82\\bin\\"},
        CodePageCase{"ProgramFolderForTheScriptsOnly",
                     [](auto&, auto& bin) { bin = "C:\\\xe2\x82\xac\\bin\\"; },
                     std::string(checks::kUnwritableProgramFolder) + "C:\\\xe2\x82\xac\\bin\\"},
        CodePageCase{"SourcePath", [](auto& s, auto&) { s.ProjectPath = "C:\\g\xc5\x82\\"; },
                     std::string(checks::kUnwritableSourcePath) + "C:\\g\xc5\x82\\"},
        // The project path is written into the package script only.
        CodePageCase{"SourcePathWithWhatOnlyTheScriptsLack",
                     [](auto& s, auto&) { s.ProjectPath = "C:\\\xe2\x82\xac\\"; }, std::nullopt},
        CodePageCase{"DestinationPath", [](auto& s, auto&) { s.DestPath = "C:\\\xe2\x82\xac\\"; },
                     std::string(checks::kUnwritableDestPath) + "C:\\\xe2\x82\xac\\"},
        CodePageCase{"Name", [](auto& s, auto&) { s.ProgramName = "G\xc5\x82"; },
                     std::string(checks::kUnwritableName) + "G\xc5\x82"},
        CodePageCase{"NameForTheScriptsOnly",
                     [](auto& s, auto&) { s.ProgramName = "G\xe2\x82\xac"; },
                     std::string(checks::kUnwritableName) + "G\xe2\x82\xac"}),
    CaseName());

// File names follow the source path's rule: "€" passes although the scripts could not hold it, so
// only the package script's code page counts for them.
TEST(CheckFileCodePage, NamesTheFileThePackageScriptCannotHold) {
    EXPECT_EQ(checks::checkFileCodePage("C:\\p\\caf\xc3\xa9.txt", kWestern), std::nullopt);
    EXPECT_EQ(checks::checkFileCodePage("C:\\p\\\xe2\x82\xac.txt", kWestern), std::nullopt);
    EXPECT_EQ(checks::checkFileCodePage("C:\\p\\g\xc5\x82.txt", kWestern),
              std::string(checks::kUnwritableFileName) + "C:\\p\\g\xc5\x82.txt");
}

// A name that is not UTF-8 reaches the builder as some other name, so it is refused up front,
// with its stray bytes shown so that the user can find the file.
struct Utf8Case {
    const char* name;
    std::string text;
    bool valid;
    // The text with its stray bytes written as \xNN. Rows with valid text leave it empty, as the
    // test then expects the text itself.
    std::string shown;
};
class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, TellsWellFormedTextAndShowsStrayBytes) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(checks::isValidUtf8(c.text), c.valid);
    // Valid text must come back unchanged, so shownBytes can be applied to any path without
    // spoiling a good one.
    EXPECT_EQ(checks::shownBytes(c.text), c.valid ? c.text : c.shown);
    // The prefix is ASCII and the flag is false, so the encoding alone decides. The refusal quotes
    // the shown form, not the raw bytes.
    const auto failure = checks::checkFile("/p/" + c.text, false);
    if (c.valid) {
        EXPECT_EQ(failure, std::nullopt);
    } else {
        EXPECT_EQ(failure, std::string(checks::kNotUtf8) + "/p/" + c.shown);
    }
}

// The bounds of UTF-8: F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80 80 would be the
// one after it. C0 AF and E0 80 AF both spell "/" (0x2F) in more bytes than it needs, and ED A0 80
// is the surrogate U+D800. Every byte of a refused sequence is escaped by itself, and the last row
// shows that good characters on both sides of a bad byte stay readable.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Test,
    testing::Values(
        Utf8Case{"Ascii", "a.txt", true, ""}, Utf8Case{"TwoByte", "\xc3\xa4.txt", true, ""},
        Utf8Case{"ThreeByte", "\xe2\x82\xac", true, ""},
        Utf8Case{"FourByteHighest", "\xf4\x8f\xbf\xbf", true, ""},
        Utf8Case{"Latin1Byte", "\xe4.txt", false, "\\xE4.txt"},
        Utf8Case{"StrayContinuation", "a\x80", false, "a\\x80"},
        Utf8Case{"TruncatedAtTheEnd", "a\xc3", false, "a\\xC3"},
        Utf8Case{"OverlongSlash", "\xc0\xaf", false, "\\xC0\\xAF"},
        Utf8Case{"OverlongThreeByte", "\xe0\x80\xaf", false, "\\xE0\\x80\\xAF"},
        Utf8Case{"Surrogate", "\xed\xa0\x80", false, "\\xED\\xA0\\x80"},
        Utf8Case{"AboveTheLastCodePoint", "\xf4\x90\x80\x80", false, "\\xF4\\x90\\x80\\x80"},
        Utf8Case{"GoodAroundBad", "\xc3\xa4\xff\xc3\xa4", false, "\xc3\xa4\\xFF\xc3\xa4"}),
    CaseName());

struct FolderCase {
    const char* name;
    std::string program;
    std::string work;
    std::optional<std::string> failure;
};
class CheckFoldersTest : public testing::TestWithParam<FolderCase> {};

TEST_P(CheckFoldersTest, RefusesWhatTheScriptsCannotHold) {
    const FolderCase& c = GetParam();
    EXPECT_EQ(checks::checkFolders(c.program, c.work), c.failure);
}

// Where both folders have the same quote, the message names the program folder, so that one is
// checked first. Apostrophes and spaces pass, as they do in the project's paths.
INSTANTIATE_TEST_SUITE_P(
    Folders, CheckFoldersTest,
    testing::Values(
        FolderCase{"Plain", "/usr/lib/boxwright", "/home/u/.local/state/boxwright", std::nullopt},
        FolderCase{"SpacesAndQuotes", "/opt/it's here", "/opt/it's here", std::nullopt},
        FolderCase{"QuoteInTheProgramFolder", "/opt/a\"b", "/opt/a\"b",
                   msg(checks::kBadProgramFolder, "/opt/a\"b")},
        FolderCase{"QuoteInTheWorkFolder", "/usr/lib/bw", "/home/\"u\"",
                   msg(checks::kBadWorkFolder, "/home/\"u\"")},
        FolderCase{"NewlineInTheWorkFolder", "/usr/lib/bw", "/home/a\nb",
                   msg(checks::kBadWorkFolder, "/home/a\nb")},
        FolderCase{"NotUtf8", "/opt/\xe9", "/opt/\xe9", msg(checks::kNotUtf8, "/opt/\\xE9")}),
    CaseName());

} // namespace
} // namespace bw

namespace bw {
namespace {

// Letter case counts for nothing on the phone, in folders as in names; the first pair met is
// named, in list order.
TEST(CheckSamePhonePath, NamesTheFirstTwoThatMeet) {
    struct Row {
        const char* name;
        // One phone path for each entry of host, in the same order; the index is what ties the two
        // lists together.
        std::vector<std::string> phone;
        std::optional<std::string> failure;
    };
    const std::vector<std::string> host = {"/p/one", "/p/two", "/p/three"};
    // In NameCase the first and third paths meet with another between them, so comparing
    // neighbours would not be enough. The message names the host files, which the user can find,
    // not the phone path they share.
    const Row rows[] = {
        {"AllDiffer", {"!:\\a.app", "!:\\b.app", "!:\\ab.app"}, std::nullopt},
        {"NameCase",
         {"!:\\A.app", "!:\\b", "!:\\a.APP"},
         std::string(checks::kSamePhonePath) + "/p/one and /p/three"},
        {"FolderCase",
         {"!:\\x", "!:\\Sys\\f", "!:\\sys\\f"},
         std::string(checks::kSamePhonePath) + "/p/two and /p/three"},
    };
    for (const Row& row : rows) {
        // The loop runs all rows in one test, so the row's name is added to tell which one failed.
        EXPECT_EQ(checks::checkSamePhonePath(host, row.phone), row.failure) << row.name;
    }
}

TEST(CheckPhonePath, NamesTheFileAndTheReason) {
    EXPECT_EQ(checks::checkPhonePath("/p/ok.txt", "!:\\ok.txt"), std::nullopt);
    // The extension does not help: "nul.txt" is refused because "nul" is a device name on Windows.
    // The message says whose rule it is, as the phone itself would take the name.
    EXPECT_EQ(checks::checkPhonePath("/p/nul.txt", "C:\\nul.txt"),
              std::string(checks::kUnpackerCantHold) +
                  " (\"nul.txt\" is a reserved device name there: a rule of the computer, not "
                  "of the phone): /p/nul.txt");
    // The host name q.txt is harmless; the "?" is in the phone path alone. That path is what gets
    // judged, while the message ends with the host file.
    EXPECT_EQ(checks::checkPhonePath("/p/q.txt", "C:\\dir\\what?.txt"),
              std::string(checks::kPhoneCantHold) + " (it holds the character ?): /p/q.txt");
    // This one builds a message instead of checking. The folder's stray byte E9 is shown as \xE9,
    // so the text stays valid UTF-8.
    EXPECT_EQ(checks::unreadableFolder("/p/caf\xE9"),
              std::string(checks::kUnreadableFolder) + "/p/caf\\xE9");
}

} // namespace
} // namespace bw

namespace bw {
namespace {

// What the package header takes, after the name and UID checks have passed.
TEST(CheckUidAndVersion, RefusesWhatAPackageHeaderCannotHold) {
    struct Row {
        const char* name;
        std::function<void(ProjectSettings&)> change;
        std::optional<std::string> failure;
    };
    // A version runs up to 65535, the most that 16 bits hold. "000001" is refused although its
    // value is 1, so the number of digits is limited too. Signs, spaces and an empty text are
    // refused, and the refused value is quoted, which makes even an empty one visible. Hex digits
    // may be in either case.
    const Row rows[] = {
        {"Defaults", [](ProjectSettings&) {}, std::nullopt},
        {"LowerCaseHex", [](ProjectSettings& s) { s.Uid = "e0abcdef"; }, std::nullopt},
        {"UidOfLetters", [](ProjectSettings& s) { s.Uid = "ZZZZZZZZ"; },
         std::string(checks::kUidNotHex) + "\"ZZZZZZZZ\""},
        {"UidWithOneBadDigit", [](ProjectSettings& s) { s.Uid = "0100000G"; },
         std::string(checks::kUidNotHex) + "\"0100000G\""},
        {"UidOfEightAccents",
         [](ProjectSettings& s) {
             // Passes the length check of checkNameAndUid with eight characters and is caught
             // here. It is valid UTF-8, so it is quoted as it stands.
             s.Uid = "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4";
         },
         std::string(checks::kUidNotHex) +
             "\"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\""},
        {"UidOfNine", [](ProjectSettings& s) { s.Uid = "010000000"; },
         std::string(checks::kUidNotHex) + "\"010000000\""},
        {"VersionLetter", [](ProjectSettings& s) { s.Version = "a"; },
         std::string(checks::kBadVersion) + "\"a\""},
        {"VersionEmpty", [](ProjectSettings& s) { s.Version.clear(); },
         std::string(checks::kBadVersion) + "\"\""},
        {"VersionNegative", [](ProjectSettings& s) { s.Version = "-1"; },
         std::string(checks::kBadVersion) + "\"-1\""},
        {"VersionAtTheTop", [](ProjectSettings& s) { s.Version = "65535"; }, std::nullopt},
        {"VersionPastTheTop", [](ProjectSettings& s) { s.Version = "65536"; },
         std::string(checks::kBadVersion) + "\"65536\""},
        {"VersionOfManyDigits", [](ProjectSettings& s) { s.Version = "000001"; },
         std::string(checks::kBadVersion) + "\"000001\""},
        {"MinorWithSpace", [](ProjectSettings& s) { s.Minor = " 1"; },
         std::string(checks::kBadMinor) + "\" 1\""},
        {"MinorTwoDigits", [](ProjectSettings& s) { s.Minor = "15"; }, std::nullopt},
        {"UidBeforeVersion",
         [](ProjectSettings& s) {
             // Eight characters with a bad version beside them: the UID is reported first.
             s.Uid = "nothex!!";
             s.Version = "x";
         },
         std::string(checks::kUidNotHex) + "\"nothex!!\""},
        {"VersionBeforeMinor",
         [](ProjectSettings& s) {
             s.Version = "x";
             s.Minor = "y";
         },
         std::string(checks::kBadVersion) + "\"x\""},
    };
    for (const Row& row : rows) {
        // Built anew for each row, so that no change carries over into the next.
        ProjectSettings s = valid();
        row.change(s);
        EXPECT_EQ(checks::checkUidAndVersion(s), row.failure) << row.name;
    }
}

// Each message that names a box leads the window there; the others lead nowhere.
TEST(BoxOf, FindsTheBoxThatAMessageNames) {
    // These three messages come from the check itself, so that boxOf is tried on the text really
    // given. Each change must be one that checkUidAndVersion refuses, since an empty optional may
    // not be dereferenced.
    ProjectSettings bad = valid();
    bad.Uid = "ZZZZZZZZ";
    const std::string notHex = *checks::checkUidAndVersion(bad);
    // Starts again from good settings: the bad UID would otherwise be reported before the version.
    bad = valid();
    bad.Version = "a";
    const std::string version = *checks::checkUidAndVersion(bad);
    bad = valid();
    bad.Minor = "a";
    const std::string minor = *checks::checkUidAndVersion(bad);
    // boxOf gets nothing but the text, so a message must be recognised whatever path or value
    // follows its fixed part. Messages about files and folders of the project give Box::None, as
    // does an empty text; of the phone's two refusals, only the one about the UID has a box.
    const std::pair<std::string, checks::Box> rows[] = {
        {std::string(checks::kNoDestination), checks::Box::DestPath},
        {std::string(checks::kBadDestPath) + "/o\"ut/", checks::Box::DestPath},
        {std::string(checks::kNoName), checks::Box::Name},
        {std::string(checks::kBadName), checks::Box::Name},
        {std::string(checks::kUnwritableName) + "x", checks::Box::Name},
        {std::string(checks::kNoUid), checks::Box::Uid},
        {std::string(checks::kShortUid), checks::Box::Uid},
        {notHex, checks::Box::Uid},
        {version, checks::Box::Version},
        {minor, checks::Box::Minor},
        {std::string(checks::kNoSource), checks::Box::ProjectPath},
        {std::string(checks::kBadSourcePath) + "/a\"/", checks::Box::ProjectPath},
        {std::string(checks::kNoVendor), checks::Box::Vendor},
        {std::string(checks::kBadVendor), checks::Box::Vendor},
        {std::string(checks::kUnwritableVendor) + "x", checks::Box::Vendor},
        {std::string(checks::kMixedLayout) + "\\sys\\a and \\system\\b", checks::Box::None},
        {std::string(checks::kPhoneRefusesUid) + "0x10000000 is protected", checks::Box::Uid},
        {std::string(checks::kPhoneRefusesFile) + "/p/sys/a.exe: no", checks::Box::None},
        {std::string(checks::kPhoneCantHold) + " (x): /p/aux", checks::Box::None},
        {std::string(checks::kUnreadableFolder) + "/p/locked", checks::Box::None},
        {"", checks::Box::None},
    };
    for (const auto& [message, box] : rows) {
        EXPECT_EQ(checks::boxOf(message), box) << message;
    }
}

// A single refusal is its check's own message; several are counted and listed, at most twenty.
TEST(RefusedFiles, ListsTheFirstTwentyAndCountsTheRest) {
    // Gives "refused 1" to "refused n", so that the number in a line is also its place in the
    // list.
    const auto refusals = [](std::size_t n) {
        std::vector<std::string> all;
        for (std::size_t i = 1; i <= n; ++i) {
            all.push_back("refused " + std::to_string(i));
        }
        return all;
    };
    // Both ends are included, and every line starts with its own line break, so the result can
    // follow the heading directly.
    const auto lines = [](std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t i = from; i <= to; ++i) {
            text += "\r\nrefused " + std::to_string(i);
        }
        return text;
    };
    // A string rather than a string_view, so that the count can be joined to it with +.
    const std::string head(checks::kRefusedFiles);
    // A single refusal comes back bare, without count or heading.
    EXPECT_EQ(checks::refusedFiles(refusals(1)), "refused 1");
    EXPECT_EQ(checks::refusedFiles(refusals(2)), "2" + head + lines(1, 2));
    // Exactly twenty still fit, so no closing line about further ones may appear.
    EXPECT_EQ(checks::refusedFiles(refusals(20)), "20" + head + lines(1, 20));
    // The first count past the limit: the heading gives the total, 21, twenty are listed, and the
    // closing line counts the 21 - 20 = 1 left over.
    EXPECT_EQ(checks::refusedFiles(refusals(21)),
              "21" + head + lines(1, 20) + "\r\nand 1 more, which the run log lists");
    // Again the total stands in front and the remainder, 45 - 20 = 25, at the end.
    EXPECT_EQ(checks::refusedFiles(refusals(45)),
              "45" + head + lines(1, 20) + "\r\nand 25 more, which the run log lists");
}

} // namespace
} // namespace bw
