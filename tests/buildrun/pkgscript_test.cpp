// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/pkgscript.h"
#include "testfiles.h"
#include "tests/support/casename.h"

#include <functional>
#include <gtest/gtest.h>

namespace bw {
namespace {

// Checks the text that packageScript and its helpers make from the project settings, the program
// folder, the file list and the dialect. workedSettings supplies one complete set of settings,
// which the golden-file tests use whole and other tests adjust. A table of small cases changes one
// input at a time against literal lines, and a second table compares whole Symbian9 scripts with
// golden files. Nothing is built here: the functions return text and the tests compare it exactly,
// line ends included.
ProjectSettings workedSettings(const std::string& projectPath) {
    ProjectSettings s;
    s.ProjectPath = projectPath;
    s.ProgramName = "Name";
    s.Uid = "01000000";
    s.Version = "1";
    s.Minor = "0";
    s.Language = "EN - English";
    s.SupportAllSymbians = true;
    s.PopupOn = true;
    s.PopupMode = PopupMode::OkCancel;
    s.PopupText = "Hello";
    s.DestDrive = "!";
    return s;
}

const std::vector<std::string> kWorkedFiles = {"\\system\\apps\\Name\\Name.app",
                                               "\\system\\apps\\Name\\Name.rsc"};

TEST(PackageScript, WorkedExampleOnWindowsByteForByte) {
    EXPECT_EQ(
        packageScript(workedSettings("C:\\Proj\\"), "C:\\Wiz", kWorkedFiles, Dialect::Windows),
        testsupport::golden("worked-windows.pkg"));
}

// Only the source side follows the dialect. The destination side keeps its backslashes, as the
// device path has them on either host.
TEST(PackageScript, WorkedExampleOnPosixTurnsOnlyTheSourceSeparators) {
    EXPECT_EQ(
        packageScript(workedSettings("/home/dev/proj/"), "/opt/wiz", kWorkedFiles, Dialect::Posix),
        testsupport::golden("worked-posix.pkg"));
}

// Each case changes one input of a small base: default language, no product line, no popup,
// one file in a sub-folder.
struct ScriptCase {
    const char* name;
    // Edits the base settings and file list in place, just before the script is made. An empty
    // body leaves the base as it is.
    std::function<void(ProjectSettings&, std::vector<std::string>&)> change;
    std::string expected;
};

// These strings must stay above kScriptCases: the table joins them while it is initialised, and
// objects in one source file are initialised in the order of their definitions.
const std::string kHeader = "#{\"Game\"},(0x10203040),2,15,0\r\n";
const std::string kFile = "\"C:\\P\\sub\\a.txt\"-\"!:\\sub\\a.txt\"\r\n";
const std::string kProduct = "(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}\r\n";

// The expected texts also fix the order of the parts: language line, header, product line, popup
// line, then the files. The language line takes at most the first two characters, so "FRench"
// gives &FR and "X" gives &X.
const ScriptCase kScriptCases[] = {
    {"Base", [](auto&, auto&) {}, kHeader + kFile},
    {"TwoLetterLanguage", [](auto& s, auto&) { s.Language = "FRench"; },
     "&FR\r\n\r\n" + kHeader + kFile},
    {"OneCharacterLanguage", [](auto& s, auto&) { s.Language = "X"; },
     "&X\r\n\r\n" + kHeader + kFile},
    {"EmptyLanguage", [](auto& s, auto&) { s.Language = ""; }, kHeader + kFile},
    {"EmptyVersionAndMinor",
     [](auto& s, auto&) {
         // Empty numbers keep their commas, so the header still has all its fields: ",,,0" in
         // place of ",2,15,0".
         s.Version.clear();
         s.Minor.clear();
     },
     "#{\"Game\"},(0x10203040),,,0\r\n" + kFile},
    {"ProductLine", [](auto& s, auto&) { s.SupportAllSymbians = true; },
     kHeader + kProduct + kFile},
    {"PopupOkCancel", [](auto& s, auto&) { s.PopupOn = true; },
     kHeader + "\"C:\\Wiz\\bin\\PopUp.txt\" - \"\",FT,TA\r\n" + kFile},
    {"PopupCancelOnly",
     [](auto& s, auto&) {
         s.PopupOn = true;
         s.PopupMode = PopupMode::CancelOnly;
     },
     kHeader + "\"C:\\Wiz\\bin\\PopUp.txt\" - \"\",FT\r\n" + kFile},
    {"PopupOnWithoutText",
     [](auto& s, auto&) {
         // The popup needs both the switch and a text. With the text empty the line is left out,
         // although PopupOn is set.
         s.PopupOn = true;
         s.PopupText.clear();
     },
     kHeader + kFile},
    {"ProductBeforePopup",
     [](auto& s, auto&) {
         s.SupportAllSymbians = true;
         s.PopupOn = true;
     },
     kHeader + kProduct + "\"C:\\Wiz\\bin\\PopUp.txt\" - \"\",FT,TA\r\n" + kFile},
    {"DriveC", [](auto& s, auto&) { s.DestDrive = "C"; },
     kHeader + "\"C:\\P\\sub\\a.txt\"-\"C:\\sub\\a.txt\"\r\n"},
    {"DriveE", [](auto& s, auto&) { s.DestDrive = "E"; },
     kHeader + "\"C:\\P\\sub\\a.txt\"-\"E:\\sub\\a.txt\"\r\n"},
    {"EmptyList", [](auto&, auto& files) { files.clear(); }, kHeader},
    {"TopLevelFile", [](auto&, auto& files) { files = {"\\top.dat"}; },
     kHeader + "\"C:\\P\\top.dat\"-\"!:\\top.dat\"\r\n"},
    {"FilesInListOrder",
     [](auto&, auto& files) {
         // Deliberately out of alphabetical order: \z must stay ahead of \a, which shows that the
         // list is not sorted.
         files = {"\\z", "\\a"};
     },
     kHeader + "\"C:\\P\\z\"-\"!:\\z\"\r\n\"C:\\P\\a\"-\"!:\\a\"\r\n"},
    {"NothingEscaped", [](auto& s, auto&) { s.ProgramName = "A \"q\", b"; },
     "#{\"A \"q\", b\"},(0x10203040),2,15,0\r\n" + kFile},
};

using testsupport::PrintTo;

class PackageScriptLines : public testing::TestWithParam<ScriptCase> {};

TEST_P(PackageScriptLines, GivesExactlyTheseLines) {
    ProjectSettings s;
    s.ProjectPath = "C:\\P\\";
    // The default entry begins with a space and adds no language line, so the base script starts
    // directly with the header.
    s.Language = " Default - English";
    s.ProgramName = "Game";
    s.Uid = "10203040";
    s.Version = "2";
    s.Minor = "15";
    // The text is set while the popup stays off, so the popup cases need to flip only PopupOn, and
    // the base case shows that text alone adds no line.
    s.PopupText = "Read me";
    s.PopupMode = PopupMode::OkCancel;
    s.DestDrive = "!";
    std::vector<std::string> files = {"\\sub\\a.txt"};
    GetParam().change(s, files);
    EXPECT_EQ(packageScript(s, "C:\\Wiz", files, Dialect::Windows), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PackageScriptLines, testing::ValuesIn(kScriptCases),
                         bw::testsupport::CaseName());

TEST(PackageScript, PosixPopupLineNamesTheFileAsWritten) {
    ProjectSettings s = workedSettings("/p/");
    // The program folder comes without a trailing separator, unlike the project path, so the
    // function itself adds the one before bin.
    EXPECT_EQ(popupLine(s, "/opt/wiz", Dialect::Posix),
              "\"/opt/wiz/bin/" + std::string(kPopupFileName) + "\" - \"\",FT,TA");
}

TEST(PackageScript, PopupFileHoldsTheTextWhateverThePopupSetting) {
    ProjectSettings s = workedSettings("/p/");
    s.PopupOn = false;
    s.PopupText = "Line one\r\nline two";
    // A line end is added after the text, and the break inside it is kept as it is.
    EXPECT_EQ(popupFileText(s), "Line one\r\nline two\r\n");
}

} // namespace
} // namespace bw

namespace bw {
namespace {

// Starts from the worked settings, so PopupOn and the popup text stay set. That is what lets the
// mode argument show in the script.
ProjectSettings symbian9Settings(bool supportAll, PopupMode mode) {
    ProjectSettings s = workedSettings("/home/dev/proj/");
    s.Generation = Generation::Symbian9;
    s.Vendor = "Orlo";
    s.Uid = "E0001234";
    s.SupportAllSymbians = supportAll;
    s.PopupMode = mode;
    return s;
}

const std::vector<std::string> kSymbian9Files = {"\\sys\\bin\\Name.exe",
                                                 "\\resource\\apps\\Name.rsc",
                                                 "\\private\\10003a3f\\import\\apps\\Name_reg.rsc"};

struct Symbian9ScriptCase {
    const char* name;
    bool supportAll;
    PopupMode mode;
    const char* golden;
};
// Covers both values of supportAll with both popup modes, one golden file for each pair.
const Symbian9ScriptCase kSymbian9Scripts[] = {
    {"AllSymbiansOkCancel", true, PopupMode::OkCancel, "symbian9-all-okcancel.pkg"},
    {"AllSymbiansCancelOnly", true, PopupMode::CancelOnly, "symbian9-all-cancelonly.pkg"},
    {"OkCancel", false, PopupMode::OkCancel, "symbian9-okcancel.pkg"},
    {"CancelOnly", false, PopupMode::CancelOnly, "symbian9-cancelonly.pkg"},
};
using testsupport::PrintTo;
class Symbian9Script : public testing::TestWithParam<Symbian9ScriptCase> {};

// The vendor lines after the header, the target devices in place of the Series 60 line, the
// popup's button choice spelt out.
TEST_P(Symbian9Script, ByteForByte) {
    const Symbian9ScriptCase& c = GetParam();
    EXPECT_EQ(packageScript(symbian9Settings(c.supportAll, c.mode), "/opt/wiz", kSymbian9Files,
                            Dialect::Posix),
              testsupport::golden(c.golden));
}
INSTANTIATE_TEST_SUITE_P(Choices, Symbian9Script, testing::ValuesIn(kSymbian9Scripts),
                         testsupport::CaseName());

TEST(PackageScript, EarlierPackageHasNoVendorAndOneProductLine) {
    ProjectSettings s = workedSettings("/p/");
    s.Vendor = "Orlo"; // set but not for this generation
    EXPECT_TRUE(vendorLines(s).empty());
    // workedSettings turns SupportAllSymbians on, which is why a product line is expected here at
    // all.
    EXPECT_EQ(platformLines(s), std::vector<std::string>{std::string(kProductLine)});
    s.PopupMode = PopupMode::CancelOnly;
    EXPECT_EQ(popupLine(s, "/w", Dialect::Posix), "\"/w/bin/popup.txt\" - \"\",FT");
}

} // namespace
} // namespace bw
