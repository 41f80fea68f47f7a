// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/cli/fixture.h"
#include "tests/support/casename.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <ostream>
#include <signal.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace bw::clitest {
namespace {

// Runs the command-line program as a real process and, on POSIX, checks what a run does when a
// signal ends it. runIn starts a child with its output sent to files, waits for it and reads the
// files back into a ChildResult; the first test uses it on a copy of the built executable. The
// signal tests call run() instead, so the code under test shares the test's own process, and the
// builder or a script sends the signal to getpid(). Signal handlers and the PATH belong to that
// whole process, so a test that changes them has to put them back.
struct ChildResult {
    int status = -1; // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

#ifdef _WIN32
// One argument as the C runtime's command-line parser takes it apart again.
std::wstring quotedArgument(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A backslash is special to the parser if a quote follows it. Before a quote the counted
        // backslashes are doubled and one more escapes the quote itself, so a\"b becomes a\\\"b,
        // with three backslashes; before another character they stay as they are, as in C:\x.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The TRUE in the attributes lets the child inherit the handle, and CREATE_ALWAYS empties a file
// left by an earlier call. The caller has to compare the result with INVALID_HANDLE_VALUE and
// close it.
HANDLE inheritableFile(const fs::path& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs `program` with `args` in `folder`, standard output and error into files beside it.
ChildResult runIn(const fs::path& folder, const fs::path& program,
                  const std::vector<std::wstring>& args) {
    const fs::path outPath = folder / "stdout.txt";
    const fs::path errPath = folder / "stderr.txt";
    std::wstring line = quotedArgument(program.wstring());
    for (const std::wstring& arg : args) {
        line += L" " + quotedArgument(arg);
    }
    ChildResult result;
    HANDLE out = inheritableFile(outPath);
    HANDLE err = inheritableFile(errPath);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    // Both files must be open before a process is started. CreateProcessW may write into the
    // command line, which is why it gets line's own buffer; TRUE passes the inheritable handles
    // on.
    const BOOL started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, folder.c_str(), &startup, &info);
    if (out != INVALID_HANDLE_VALUE) {
        CloseHandle(out);
    }
    if (err != INVALID_HANDLE_VALUE) {
        CloseHandle(err);
    }
    if (!started) {
        return result;
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(info.hProcess, &code)) {
        result.status = static_cast<int>(code);
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

std::vector<std::wstring> wide(const std::vector<std::string>& args) {
    std::vector<std::wstring> out;
    for (const std::string& arg : args) {
        out.push_back(fs::path(arg).wstring());
    }
    return out;
}

ChildResult runIn(const fs::path& folder, const fs::path& program,
                  const std::vector<std::string>& args) {
    return runIn(folder, program, wide(args));
}
#else
// Runs `program` with `args` in `folder`, standard output and error into files beside it.
ChildResult runIn(const fs::path& folder, const fs::path& program,
                  const std::vector<std::string>& args) {
    // The paths and argv are made ready before fork(), so that the child has nothing left to
    // allocate between fork() and execv().
    const std::string outPath = (folder / "stdout.txt").string();
    const std::string errPath = (folder / "stderr.txt").string();
    std::vector<std::string> texts{program.string()};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Exit status 126 marks a child that could not set up its streams or folder, 127 a failed
        // execv(). _exit() keeps the child from running the test program's exit handlers and
        // writing out its copied buffers.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    ChildResult result;
    int status = 0;
    // The test for pid < 0 comes first: waitpid() with -1 would wait for any child.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return result;
    }
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}
#endif

// The program's own file name in a program folder.
std::string programName(const std::string& name) {
#ifdef _WIN32
    return name + ".exe";
#else
    return name;
#endif
}

TEST_F(CliTest, BuiltExecutableFindsItsBinFolderAndTakesRelativeFolders) {
    const fs::path built = fs::path(BW_PROGRAM_DIR) / programName("boxwright-cli");
    ASSERT_TRUE(fs::is_regular_file(built)) << built;
    fs::copy_file(built, m_program / programName("boxwright-cli"));

    const ChildResult r = runIn(m_root, m_program / programName("boxwright-cli"),
                                {"--project", "project", "--dest=./dest/", "--language", "fr"});

    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Sis file created."), std::string::npos) << r.out;
    EXPECT_TRUE(builtFrom(m_dest / "Name.sis", bin() / "captured.pkg"));
    EXPECT_EQ(scriptLines().at(0), "&FR"); // from this program folder's language list
    const std::vector<std::string> log = logLines();
    ASSERT_GT(log.size(), 5U) << r.out;
    EXPECT_EQ(log[2], m_program.string());
    EXPECT_EQ(log[4], folderText(m_project));
    EXPECT_EQ(log[5], folderText(m_dest));
}

#ifndef _WIN32
// A real function rather than SIG_IGN, so that its address can be recognized after the run.
extern "C" void ignoreSignal(int /*signal*/) {}

// The exit codes follow the shell's rule of 128 plus the signal's number: SIGINT is 2 and gives
// 130, SIGTERM is 15 and gives 143, SIGHUP is 1 and gives 129.
struct SignalCase {
    const char* name;
    int signal;
    int exitCode;
    const char* shown;
};

using testsupport::PrintTo;

class EndingSignal : public CliTest, public ::testing::WithParamInterface<SignalCase> {};

// The builder sends the signal while the run waits for it, and writes no package: without the
// handler the test program dies; with a run that ignores it, the build is reported as failed.
TEST_P(EndingSignal, EndsTheRunAsCloseAllDoes) {
    const SignalCase& c = GetParam();
    useBuilder("signal " + std::to_string(c.signal) + " " + std::to_string(getpid()) + "\n");
    // A handler of the test's own, which the run must put back.
    struct sigaction own {};
    own.sa_handler = ignoreSignal;
    sigemptyset(&own.sa_mask);
    struct sigaction original {};
    sigaction(c.signal, &own, &original);

    const CliResult r = run({"--project", m_project.string(), "--dest", m_dest.string()});

    EXPECT_EQ(r.code, c.exitCode) << r.out << r.err;
    EXPECT_EQ(r.err, "error: ended by " + std::string(c.shown) +
                         ": The destination has no package: " + (m_dest / "Name.sis").string() +
                         "\n");
    EXPECT_EQ(r.out.find("    Failed"), std::string::npos) << r.out;
    const std::vector<std::string> log = logLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Launch make") << "the log goes on after the end";
    EXPECT_FALSE(fs::exists(m_dest / "Name.sis"));
    struct sigaction after {};
    sigaction(c.signal, &original, &after);
    EXPECT_EQ(after.sa_handler, &ignoreSignal) << "the run's handler was left installed";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SignalCase{"CtrlC", SIGINT, 130, "Ctrl-C"},
                                           SignalCase{"Terminate", SIGTERM, 143, "SIGTERM"},
                                           // A closed terminal.
                                           SignalCase{"HangUp", SIGHUP, 129, "SIGHUP"}),
                         CaseName());

// SIGTERM while the finishing script deletes the bin files, after its rename: the new package
// is in the destination, and the twin says so and ends as a build that delivered. The
// script's rm, found on the PATH, sends the signal.
TEST_F(CliTest, EndAfterThePackageIsInPlaceSaysSoAndExitsWithZero) {
    const fs::path tools = m_root / "tools";
    fs::create_directories(tools);
    // This rm signals the test process, waits a moment so that the signal falls into the script's
    // work, and then hands its arguments to the real rm, so the files still go. The full path
    // /bin/rm keeps it from finding itself on the changed PATH.
    writeFile(tools / "rm", "#!/bin/sh\nkill -TERM " + std::to_string(getpid()) +
                                "\nsleep 0.2\nexec /bin/rm \"$@\"\n");
    fs::permissions(tools / "rm", fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    // Copied before setenv(), which may make the pointer from getenv() invalid.
    const std::string saved = oldPath != nullptr ? oldPath : "/usr/bin:/bin";
    setenv("PATH", (tools.string() + ":" + saved).c_str(), 1);
    writeFile(m_dest / "Name.sis", "earlier package");

    const CliResult r = run({"--project", m_project.string(), "--dest", m_dest.string()});
    setenv("PATH", saved.c_str(), 1);

    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("ended by SIGTERM: The destination has the new package: " +
                         (m_dest / "Name.sis").string() + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(builtFrom(m_dest / "Name.sis", bin() / "captured.pkg"));
    for (const auto& entry : fs::directory_iterator(m_dest)) {
        EXPECT_EQ(entry.path().filename(), "Name.sis") << "left in the destination";
    }
}
#endif

} // namespace
} // namespace bw::clitest
