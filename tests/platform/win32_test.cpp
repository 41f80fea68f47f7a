// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 implementations of the platform interfaces, on a real temporary tree.
#ifdef _WIN32

#include "platform/endsignals.h"
#include "platform/system.h"
#include "platform/win32/win32.h"
#include "tests/support/casename.h"
#include "tests/support/tempfolder.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <windows.h>

namespace bw {
namespace {

namespace fs = std::filesystem;

// UTF-8 texts of letters that the tests need: é is in the Western ANSI and OEM code pages,
// ł in neither.
const std::string kEAcute = "\xc3\xa9";
const std::string kLStroke = "\xc5\x82";

std::string utf8Of(const fs::path& path) {
    return platform::fromPath(path);
}

class Win32DirTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.made());
        m_root = m_temp.path();
    }
    void file(const std::string& relative) {
        std::ofstream(platform::toPath(folder() + relative)) << "x";
    }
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
                EXPECT_TRUE(seen.emplace(entry->name, entry->isFolder).second) << entry->name;
            }
        }
        return seen;
    }
    std::string folder() const { return utf8Of(m_root) + "\\"; }

    testsupport::TempFolder m_temp{"bw-dir"};
    fs::path m_root;
    Win32DirectoryEnumerator m_dirs;
};

TEST_F(Win32DirTest, DeliversNamesAndKindsInUtf8) {
    file("with space.txt");
    file(".hidden");
    file("caf" + kEAcute + ".txt");
    file("g" + kLStroke + ".txt"); // not in the ANSI code page: only the wide API reaches it
    fs::create_directory(platform::toPath(folder() + "sub dir"));
    const std::map<std::string, bool> expected{{"with space.txt", false},
                                               {".hidden", false},
                                               {"caf" + kEAcute + ".txt", false},
                                               {"g" + kLStroke + ".txt", false},
                                               {"sub dir", true}};
    EXPECT_EQ(list(folder() + "*"), expected);
}

// A link is delivered as what it points to, as on POSIX; the scan tells a folder it has
// entered before by its identity.
TEST_F(Win32DirTest, LinksAreDeliveredAsTheirTargets) {
    fs::create_directory(m_root / "sub");
    file("target.txt");
    std::error_code folderLink;
    std::error_code fileLink;
    fs::create_directory_symlink(m_root / "sub", m_root / "folder link", folderLink);
    fs::create_symlink(m_root / "target.txt", m_root / "file link", fileLink);
    if (folderLink || fileLink) {
        GTEST_SKIP() << "this system makes no symbolic links here: "
                     << (folderLink ? folderLink : fileLink).message();
    }
    EXPECT_EQ(
        list(folder() + "*"),
        (std::map<std::string, bool>{
            {"sub", true}, {"folder link", true}, {"target.txt", false}, {"file link", false}}));
}

// The scan tells a link back to a folder it is inside of by identity: the folder and a link to
// it have one identity, and two folders have two.
TEST_F(Win32DirTest, FolderAndLinkToItShareOneIdentity) {
    fs::create_directory(m_root / "sub");
    fs::create_directory(m_root / "other");
    const auto direct = m_dirs.open(folder() + "sub\\*");
    const auto other = m_dirs.open(folder() + "other\\*");
    ASSERT_TRUE(direct && other);
    ASSERT_TRUE(direct->folderIdentity());
    EXPECT_NE(direct->folderIdentity(), other->folderIdentity());
    std::error_code linkError;
    fs::create_directory_symlink(m_root / "sub", m_root / "link", linkError);
    if (linkError) {
        GTEST_SKIP() << "this system makes no symbolic links here: " << linkError.message();
    }
    const auto linked = m_dirs.open(folder() + "link\\*");
    ASSERT_TRUE(linked);
    EXPECT_EQ(direct->folderIdentity(), linked->folderIdentity());
}

TEST_F(Win32DirTest, PatternOtherThanStarIsMatched) {
    file("a.txt");
    file("b.app");
    fs::create_directory(m_root / "c.txt");
    EXPECT_EQ(list(folder() + "*.txt"),
              (std::map<std::string, bool>{{"a.txt", false}, {"c.txt", true}}));
}

TEST_F(Win32DirTest, DoubledSeparatorsAndSlashesAreTakenAsOne) {
    fs::create_directory(m_root / "sub");
    file("sub\\f");
    EXPECT_EQ(list(folder() + "\\sub\\\\*"), (std::map<std::string, bool>{{"f", false}}));
    EXPECT_EQ(list(folder() + "sub/*"), (std::map<std::string, bool>{{"f", false}}));
}

// Past MAX_PATH the wide API wants the \\?\ form; the program's paths never carry it.
TEST_F(Win32DirTest, FolderPastMaxPathIsEnumerated) {
    std::string deep = folder();
    while (deep.size() < 300) {
        deep += std::string(40, 'd') + "\\";
    }
    std::error_code ec;
    fs::create_directories(platform::toPath(deep), ec);
    ASSERT_FALSE(ec) << ec.message();
    std::ofstream(platform::toPath(deep + "deep.txt")) << "x";
    EXPECT_EQ(list(deep + "*"), (std::map<std::string, bool>{{"deep.txt", false}}));
    EXPECT_TRUE(std::ifstream(platform::toPath(deep + "deep.txt")).good());
    EXPECT_EQ(platform::fromPath(platform::toPath(deep + "deep.txt")), deep + "deep.txt");
}

struct FailCase {
    const char* name;
    std::string relative; // search text below the temporary folder
};

using testsupport::PrintTo;

class Win32DirFailTest : public Win32DirTest, public testing::WithParamInterface<FailCase> {};

TEST_P(Win32DirFailTest, OpenFails) {
    file("a file");
    EXPECT_EQ(m_dirs.open(folder() + GetParam().relative), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Searches, Win32DirFailTest,
                         testing::Values(FailCase{"File", "a file\\*"},
                                         FailCase{"MissingFolder", "missing\\*"},
                                         FailCase{"PathTooLong", std::string(40000, 'x') + "\\*"},
                                         FailCase{"NoPattern", "missing\\"}),
                         testsupport::CaseName());

TEST(Win32System, SeparatorIsBackslash) {
    EXPECT_EQ(platform::separator(), '\\');
}

// The test executables are built into tests\ beside the program folder.
TEST(Win32System, ProgramFolderIsTheExecutablesFolder) {
    const std::string folder = platform::programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '\\');
    EXPECT_EQ(fs::canonical(platform::toPath(folder)),
              fs::canonical(fs::path(BW_PROGRAM_DIR).parent_path() / "tests"));
}

struct CodePageCase {
    const char* name;
    std::string utf8;
    std::string ansi; // in Windows-1252
    bool ansiHolds;
    std::string oem; // in code page 437 or 850, which agree on these letters
    bool oemHolds;
};
class CodePages : public testing::TestWithParam<CodePageCase> {
protected:
    void SetUp() override {
        if (GetACP() != 1252 || (GetOEMCP() != 437 && GetOEMCP() != 850)) {
            GTEST_SKIP() << "the expected bytes are those of the Western code pages; this "
                            "system has ANSI "
                         << GetACP() << " and OEM " << GetOEMCP();
        }
    }
};

// A letter the code page lacks becomes '?' and is reported, never a look-alike that would
// name another file (best fit makes "l" of "ł").
TEST_P(CodePages, ConvertAndTellWhatTheyCannotHold) {
    const CodePageCase& c = GetParam();
    EXPECT_EQ(platform::toNarrow(c.utf8), c.ansi);
    EXPECT_EQ(platform::narrowHolds(c.utf8), c.ansiHolds);
    EXPECT_EQ(platform::toScriptText(c.utf8), c.oem);
    EXPECT_EQ(platform::scriptTextHolds(c.utf8), c.oemHolds);
    if (c.ansiHolds) {
        EXPECT_EQ(platform::fromNarrow(c.ansi), c.utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Letters, CodePages,
    testing::Values(CodePageCase{"Ascii", "C:\\a b&c%", "C:\\a b&c%", true, "C:\\a b&c%", true},
                    CodePageCase{"EAcute", "caf" + kEAcute, "caf\xe9", true, "caf\x82", true},
                    CodePageCase{"LStroke", "g" + kLStroke, "g?", false, "g?", false},
                    CodePageCase{"Euro", "\xe2\x82\xac", "\x80", true, "?", false}),
    testsupport::CaseName());

// Our builder writes UTF-8 into res.txt; converting that again as ANSI text would show
// "CafÃ©". Another builder's ANSI output is still read as ANSI.
TEST(Win32System, ToolOutputInUtf8IsNotConvertedTwice) {
    EXPECT_EQ(platform::fromToolOutput("Caf" + kEAcute + " : error"), "Caf" + kEAcute + " : error");
    if (GetACP() == 1252) {
        EXPECT_EQ(platform::fromToolOutput("Caf\xe9 : error"), "Caf" + kEAcute + " : error");
    }
}

struct ConsoleEventCase {
    const char* name;
    DWORD event;
    int signal;
    const char* shown;
};
class ConsoleEvents : public testing::TestWithParam<ConsoleEventCase> {};

// The console's request reaches the handler instead of ending the program, and the handler
// is gone afterwards (the default one would end this test program: it is not sent again).
TEST_P(ConsoleEvents, AreCaughtWhileTheHandlerLives) {
    const ConsoleEventCase& c = GetParam();
    platform::EndSignals signals;
    if (GenerateConsoleCtrlEvent(c.event, 0) == 0) {
        GTEST_SKIP() << "no console to send the event through: "
                     << win32::errorText(GetLastError());
    }
    for (int i = 0; i < 500 && signals.pending() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(signals.pending(), c.signal);
    EXPECT_EQ(platform::EndSignals::nameOf(signals.pending()), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Events, ConsoleEvents,
                         testing::Values(ConsoleEventCase{"CtrlC", CTRL_C_EVENT, SIGINT, "Ctrl-C"},
                                         ConsoleEventCase{"CtrlBreak", CTRL_BREAK_EVENT, SIGBREAK,
                                                          "Ctrl-Break"}),
                         testsupport::CaseName());

// Whether the system lists `family` as an alias of another face.
bool isFontAlias(const std::string& family) {
    DWORD size = 0;
    return RegGetValueW(HKEY_LOCAL_MACHINE,
                        L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
                        win32::toWide(family).c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                        &size) == ERROR_SUCCESS;
}

// The face in which GDI draws a font asked for by this name.
std::string faceDrawnFor(const std::string& family) {
    LOGFONTW wanted{};
    wanted.lfHeight = -12;
    const std::wstring name = win32::toWide(family);
    name.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&wanted);
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ before = SelectObject(dc, font);
    wchar_t drawn[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, drawn);
    SelectObject(dc, before);
    DeleteDC(dc);
    DeleteObject(font);
    return win32::fromWide(drawn);
}

// The font of the system's own message boxes, as the system itself draws it: a real face that
// the system has, the one its alias stands for where the metrics name an alias ("MS Shell Dlg"),
// and the one it draws in instead where it lacks the face named (Tahoma under a Wine without
// its own fonts).
TEST(Win32System, MessageFontIsTheFaceTheSystemDrawsTheNonClientMetricsOneIn) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0));
    const std::string named = win32::fromWide(metrics.lfMessageFont.lfFaceName);
    const std::optional<platform::SystemFont> font = platform::messageFont();
    ASSERT_TRUE(font.has_value());
    EXPECT_FALSE(font->family.empty());
    EXPECT_FALSE(isFontAlias(font->family)) << font->family;
    EXPECT_EQ(faceDrawnFor(font->family), font->family);
    if (isFontAlias(named)) {
        EXPECT_NE(font->family, named);
    } else if (faceDrawnFor(named) == named) {
        EXPECT_EQ(font->family, named);
    }
    // A message font is small but readable, whatever the screen's resolution.
    EXPECT_GE(font->pointSize, 6.0);
    EXPECT_LE(font->pointSize, 24.0);
}

TEST(Win32Clock, GivesDateAndTime) {
    const ClockReading reading = Win32Clock().now();
    const auto hasDigit = [](const std::string& s) {
        return std::any_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    EXPECT_TRUE(hasDigit(reading.date)) << reading.date;
    EXPECT_TRUE(hasDigit(reading.time)) << reading.time;
}

} // namespace
} // namespace bw

#endif
