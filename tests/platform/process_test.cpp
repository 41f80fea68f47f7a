// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX process launcher; tests/platform/win32_process_test.cpp has the Windows one.
#ifndef _WIN32

#include "platform/posix/posix.h"
#include "tests/buildrun/testfiles.h"
#include "tests/support/casename.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace bw {
namespace {

// Polls until the process has ended, for at most 10 seconds, so that a fault fails the test
// instead of hanging it.
bool waitForEnd(Process& process) {
    // The process is asked before each sleep, so one that has already ended costs no wait. A false
    // result means that it was still running after 1000 rounds of 10 ms, and its exit status must
    // not be used.
    for (int i = 0; i < 1000; ++i) {
        if (process.hasEnded()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct StatusCase {
    const char* name;
    const char* script;
    int status;
};

using testsupport::PrintTo;

class ProcessStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(ProcessStatus, IsReportedOnceTheScriptHasEnded) {
    testsupport::TempDir tmp;
    const std::string script = tmp.path() + "/s.sh";
    testsupport::writeFile(script, GetParam().script);
    PosixProcessLauncher launcher;
    std::string error;
    auto process = launcher.startScript(script, tmp.path(), error);
    ASSERT_TRUE(process) << error;
    // The exit status is read only once the end has been seen, so a script that is still running
    // stops the test here.
    ASSERT_TRUE(waitForEnd(*process));
    EXPECT_EQ(process->exitStatus(), GetParam().status);
    // Asking again after the status was read must still say that the process has ended. The system
    // hands out a child's status only once, so the handle has to remember it.
    EXPECT_TRUE(process->hasEnded());
}

// A script that exits by itself reports its own code. One ended by a signal reports 128 plus the
// signal's number, as shells do: kill -9 on `$$`, the script's own shell, gives 137.
const StatusCase kStatusCases[] = {
    {"Success", "true\n", 0},
    {"ExitThree", "exit 3\n", 3},
    {"KilledBySignal", "kill -9 $$\n", 128 + 9},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ProcessStatus, testing::ValuesIn(kStatusCases),
                         bw::testsupport::CaseName());

TEST(ProcessStart, MissingWorkingFolderIsAnError) {
    testsupport::TempDir tmp;
    const std::string script = tmp.path() + "/s.sh";
    testsupport::writeFile(script, "touch ran\n");
    const std::string folder = tmp.path() + "/gone";
    PosixProcessLauncher launcher;
    std::string error;
    // The script itself is there, so the folder alone makes the start fail. The expected reason is
    // taken from the system's text for ENOENT, not written out, because its wording differs
    // between platforms.
    EXPECT_FALSE(launcher.startScript(script, folder, error));
    EXPECT_EQ(error, "Cannot enter the working folder " + folder + ": " +
                         std::generic_category().message(ENOENT));
}

// A start that fails, before or after the fork, keeps no descriptor of its pipe.
TEST(ProcessStart, FailedStartsLeakNoDescriptor) {
    std::error_code ec;
    // With an error code the constructor does not throw where /proc is missing, so the test can be
    // skipped instead of failing.
    std::filesystem::directory_iterator probe("/proc/self/fd", ec);
    if (ec) {
        GTEST_SKIP() << "no /proc/self/fd here: cannot count the open descriptors";
    }
    // Listing the folder opens a descriptor that is counted as well. It is in both counts, as is
    // that of `probe`, and so cancels out.
    const auto count = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    testsupport::TempDir tmp;
    const std::string script = tmp.path() + "/s.sh";
    testsupport::writeFile(script, "true\n");
    PosixProcessLauncher launcher;
    // Counted once the folder, the script and the launcher exist, so that only the failing starts
    // lie between the two counts.
    const auto before = count();
    // The two calls fail for different reasons, a missing folder and a missing script. One
    // descriptor lost in each call would raise the count by 40.
    for (int i = 0; i < 20; ++i) {
        std::string error;
        EXPECT_FALSE(launcher.startScript(script, tmp.path() + "/gone", error));
        EXPECT_FALSE(launcher.startScript(tmp.path() + "/none.sh", tmp.path(), error));
    }
    EXPECT_EQ(count(), before);
}

TEST(ProcessStart, MissingScriptIsAnError) {
    testsupport::TempDir tmp;
    PosixProcessLauncher launcher;
    std::string error;
    // A missing script has to be reported by the start itself, not later through the exit status
    // of a shell that could not open it.
    EXPECT_FALSE(launcher.startScript(tmp.path() + "/none.sh", tmp.path(), error));
    EXPECT_EQ(error, "Cannot read the script " + tmp.path() +
                         "/none.sh: " + std::generic_category().message(ENOENT));
}

// The script reports where and how it runs: its folder, whether it can reach a controlling
// terminal, its session, and whether a descriptor of ours reached it.
TEST(ProcessStart, RunsDetachedInTheWorkingFolder) {
    testsupport::TempDir tmp;
    // The space in the name shows that the folder reaches the new process in one piece.
    const std::string folder = tmp.folder("work dir");
    const std::string report = tmp.path() + "/report";
    // Opened without O_CLOEXEC, so the descriptor would survive into the script unless the
    // launcher sees to it that it is closed.
    const int inherited = open((tmp.path() + "/held").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(inherited, 0);
    const std::string script = tmp.path() + "/s.sh";
    // The script writes one line per question, and the reads below rely on this order. /dev/tty
    // can be opened only with a controlling terminal; the attempt is made in a subshell because a
    // failed redirection of `:` may end the shell that runs it. `$$` keeps naming the script's
    // main shell throughout.
    testsupport::writeFile(script,
                           "{\n"
                           "pwd\n"
                           "if (: < /dev/tty) 2>/dev/null; then echo tty; else echo no-tty; fi\n"
                           "echo $$\n"
                           "ps -o sid= -p $$ | tr -d ' '\n"
                           "if [ -e /proc/$$/fd/" +
                               std::to_string(inherited) +
                               " ]; then echo held; else echo closed; fi\n"
                               "readlink /proc/$$/fd/0\n"
                               "} > '" +
                               report + "'\n");
    PosixProcessLauncher launcher;
    std::string error;
    auto process = launcher.startScript(script, folder, error);
    // Closing our copy now does not affect the result: a copy that the script had inherited would
    // stay open there.
    close(inherited);
    ASSERT_TRUE(process) << error;
    ASSERT_TRUE(waitForEnd(*process));
    ASSERT_EQ(process->exitStatus(), 0);

    std::istringstream lines(testsupport::readFile(report));
    std::string cwd, tty, pid, sid, held, in;
    std::getline(lines, cwd);
    std::getline(lines, tty);
    std::getline(lines, pid);
    std::getline(lines, sid);
    std::getline(lines, held);
    std::getline(lines, in);
    // Both sides need to be free of symbolic links, as the temporary folder may be reached through
    // one while pwd prints the resolved path.
    EXPECT_EQ(std::filesystem::path(cwd), std::filesystem::canonical(folder));
    EXPECT_EQ(tty, "no-tty");
    // A process whose session number is its own process number leads that session. The next check
    // makes sure that it is not the session of the test.
    EXPECT_EQ(sid, pid);
    EXPECT_NE(sid, std::to_string(getsid(0)));
#ifdef __linux__
    // These two answers come from /proc as Linux lays it out; elsewhere the script would say
    // "closed" whether or not the descriptor was there.
    EXPECT_EQ(held, "closed");
    EXPECT_EQ(in, "/dev/null");
#endif
}

// The input is the script's standard input, one line, and then its end; it is never an
// argument of the script.
TEST(ProcessStart, InputReachesTheScriptOnItsStandardInputAlone) {
    testsupport::TempDir tmp;
    const std::string report = tmp.path() + "/report";
    const std::string script = tmp.path() + "/s.sh";
    // read succeeds only if a newline ends the line, so "got" also proves that the input was
    // completed with one. The second read has to meet the end of the input. The last command
    // prints the shell's arguments, with spaces for the zero bytes between them.
    testsupport::writeFile(script,
                           "{\n"
                           "IFS= read -r line && echo \"got $line\"\n"
                           "if IFS= read -r more; then echo \"more $more\"; else echo end; fi\n"
                           "tr '\\0' ' ' < /proc/$$/cmdline; echo\n"
                           "} > '" +
                               report + "'\n");
    PosixProcessLauncher launcher;
    std::string error;
    auto process = launcher.startScript(script, tmp.path(), error, nullptr, "open sesame");
    ASSERT_TRUE(process) << error;
    ASSERT_TRUE(waitForEnd(*process));
    ASSERT_EQ(process->exitStatus(), 0);
    const std::string said = testsupport::readFile(report);
    // Cuts the report just before the line with the shell's arguments, which begins with "sh ".
    // The + 1 keeps the newline after "end"; if there is no such line, npos + 1 is 0 and the empty
    // piece fails the comparison.
    EXPECT_EQ(said.substr(0, said.find("\nsh ") + 1), "got open sesame\nend\n") << said;
#ifdef __linux__
    // The search starts at "end", past the line that rightly repeats the input, so that only the
    // arguments are searched.
    EXPECT_EQ(said.find("sesame", said.find("end\n")), std::string::npos) << said;
#endif
}

TEST(ProcessStart, InputLongerThanAPipeHoldsIsRefused) {
    testsupport::TempDir tmp;
    const std::string script = tmp.path() + "/s.sh";
    testsupport::writeFile(script, "true\n");
    PosixProcessLauncher launcher;
    std::string error;
    EXPECT_FALSE(launcher.startScript(script, tmp.path(), error, nullptr, std::string(600, 'x')));
    // rfind from position 0 tests only how the message begins; the reason after the colon is left
    // open.
    EXPECT_EQ(error.rfind("Cannot hand the input to " + script + ": ", 0), 0U) << error;
}

TEST(ProcessStart, ProcessRunsOnWhenItsHandleIsDropped) {
    testsupport::TempDir tmp;
    const std::string script = tmp.path() + "/s.sh";
    const std::string mark = tmp.path() + "/mark";
    // The pause lets the handle go away before the mark is written, so the mark proves that the
    // script outlived it.
    testsupport::writeFile(script, "sleep 0.2\necho done > '" + mark + "'\n");
    PosixProcessLauncher launcher;
    std::string error;
    // The returned handle is a temporary that is destroyed at the end of this statement, while the
    // script is still asleep.
    ASSERT_TRUE(launcher.startScript(script, tmp.path(), error)) << error;
    // With no handle left to ask, the file is polled instead. The whole line is awaited because
    // the shell creates the file empty before echo writes to it.
    for (int i = 0; i < 1000 && testsupport::readFile(mark) != "done\n"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(testsupport::readFile(mark), "done\n");
}

} // namespace
} // namespace bw

#endif
