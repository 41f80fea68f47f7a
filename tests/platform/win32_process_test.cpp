// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 process launcher: cmd.exe runs the batch files hidden in the working folder.
#ifdef _WIN32

#include "platform/system.h"
#include "platform/win32/win32.h"
#include "tests/support/casename.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace bw {
namespace {

namespace fs = std::filesystem;

// Polls until the process has ended, for at most 30 seconds, so that a fault fails the test
// instead of hanging it.
bool waitForEnd(Process& process) {
    for (int i = 0; i < 3000; ++i) {
        if (process.hasEnded()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// What a script wrote, by its UTF-8 path.
std::string readText(const std::string& utf8Path) {
    return testsupport::readFile(platform::toPath(utf8Path));
}

// The bytes as a batch file holds them: in the OEM code page, lines ended by CR LF.
void writeBatch(const std::string& utf8Path, const std::string& text) {
    std::ofstream(platform::toPath(utf8Path), std::ios::binary) << platform::toScriptText(text);
}

class Win32ProcessTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.made());
        m_root = platform::fromPath(m_temp.path());
    }
    std::string folder(const std::string& name) const {
        const std::string path = m_root + "\\" + name;
        fs::create_directories(platform::toPath(path));
        return path;
    }

    testsupport::TempFolder m_temp{"bw-proc"};
    std::string m_root;
    Win32ProcessLauncher m_launcher;
};

struct StatusCase {
    const char* name;
    const char* script;
    int status;
};

using testsupport::PrintTo;

class ProcessStatus : public Win32ProcessTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(ProcessStatus, IsReportedOnceTheScriptHasEnded) {
    const std::string script = m_root + "\\s.bat";
    writeBatch(script, GetParam().script);
    std::string error;
    auto process = m_launcher.startScript(script, m_root, error);
    ASSERT_TRUE(process) << error;
    ASSERT_TRUE(waitForEnd(*process));
    EXPECT_EQ(process->exitStatus(), GetParam().status);
    EXPECT_TRUE(process->hasEnded());
}

INSTANTIATE_TEST_SUITE_P(Scripts, ProcessStatus,
                         testing::Values(StatusCase{"Success", "exit /b 0\r\n", 0},
                                         StatusCase{"ExitThree", "exit /b 3\r\n", 3}),
                         [](const auto& row) { return std::string(row.param.name); });

// Started by its bare name, del.bat would be cmd's own del command with ".bat" as its
// argument; the script must run, in the working folder, even in a folder whose name cmd
// would take apart on a command line.
struct NameCase {
    const char* name;
    std::string folder;
    std::string script;
};
class ScriptByName : public Win32ProcessTest, public testing::WithParamInterface<NameCase> {};

TEST_P(ScriptByName, RunsTheScriptInTheWorkingFolder) {
    const std::string work = folder(GetParam().folder);
    const std::string script = work + "\\" + GetParam().script;
    writeBatch(script, "cd > where.txt\r\necho ran> ran.txt\r\n");
    std::string error;
    auto process = m_launcher.startScript(script, work, error);
    ASSERT_TRUE(process) << error;
    ASSERT_TRUE(waitForEnd(*process));
    EXPECT_EQ(process->exitStatus(), 0);
    EXPECT_EQ(readText(work + "\\ran.txt"), "ran\r\n");
    EXPECT_TRUE(fs::exists(platform::toPath(script))) << "cmd's del removed the script";
    // cmd writes its output in the OEM code page too.
    const std::string where = readText(work + "\\where.txt");
    EXPECT_EQ(where.substr(0, where.find('\r')), platform::toScriptText(work));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ScriptByName,
    testing::Values(NameCase{"DelBat", "bin", "del.bat"}, NameCase{"GoBat", "bin", "go.bat"},
                    NameCase{"FolderWithCmdCharacters", "a (x86) & b 100%", "del.bat"},
                    NameCase{"FolderWithAccent", "caf\xc3\xa9 bin", "go.bat"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Win32ProcessTest, MissingWorkingFolderIsAnError) {
    const std::string script = m_root + "\\s.bat";
    writeBatch(script, "exit /b 0\r\n");
    const std::string gone = m_root + "\\gone";
    std::string error;
    EXPECT_FALSE(m_launcher.startScript(script, gone, error));
    EXPECT_EQ(error.rfind("Cannot enter the working folder " + gone + ": ", 0), 0u) << error;
}

TEST_F(Win32ProcessTest, MissingScriptIsAnError) {
    std::string error;
    EXPECT_FALSE(m_launcher.startScript(m_root + "\\none.bat", m_root, error));
    EXPECT_EQ(error.rfind("Cannot read the script " + m_root + "\\none.bat: ", 0), 0u) << error;
}

// Standard input is NUL: a script that reads it gets an end at once instead of waiting for a
// console that it does not have.
TEST_F(Win32ProcessTest, StandardInputIsTheNullDevice) {
    const std::string script = m_root + "\\s.bat";
    writeBatch(script,
               "set /p LINE=\r\nif defined LINE (echo got> in.txt) else (echo none> in.txt)\r\n");
    std::string error;
    auto process = m_launcher.startScript(script, m_root, error);
    ASSERT_TRUE(process) << error;
    ASSERT_TRUE(waitForEnd(*process));
    EXPECT_EQ(readText(m_root + "\\in.txt"), "none\r\n");
}

// With an input, standard input holds it as one line and then ends; the script reads it there,
// not from its command line.
TEST_F(Win32ProcessTest, InputIsTheScriptsStandardInput) {
    const std::string script = m_root + "\\s.bat";
    writeBatch(script, "set /p LINE=\r\necho got %LINE%> in.txt\r\nset /p MORE=\r\n"
                       "if defined MORE (echo more> end.txt) else (echo end> end.txt)\r\n");
    std::string error;
    auto process = m_launcher.startScript(script, m_root, error, nullptr, "open sesame");
    ASSERT_TRUE(process) << error;
    ASSERT_TRUE(waitForEnd(*process));
    EXPECT_EQ(readText(m_root + "\\in.txt"), "got open sesame\r\n");
    EXPECT_EQ(readText(m_root + "\\end.txt"), "end\r\n");
}

TEST_F(Win32ProcessTest, ProcessRunsOnWhenItsHandleIsDropped) {
    const std::string script = m_root + "\\s.bat";
    const std::string mark = m_root + "\\mark.txt";
    writeBatch(script, "ping -n 2 127.0.0.1 > NUL\r\necho done> mark.txt\r\n");
    std::string error;
    ASSERT_TRUE(m_launcher.startScript(script, m_root, error)) << error;
    for (int i = 0; i < 3000 && readText(mark) != "done\r\n"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(readText(mark), "done\r\n");
}

} // namespace
} // namespace bw

#endif
