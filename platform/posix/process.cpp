// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/lock.h"
#include "platform/posix/posix.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace bw {

namespace {

constexpr const char* kShell = "/bin/sh";
// How long the processes of a group get to end on SIGTERM before SIGKILL follows, and how
// long after that they may take to go.
constexpr auto kTermGrace = std::chrono::milliseconds(500);
constexpr auto kKillGrace = std::chrono::seconds(2);
constexpr auto kGroupPoll = std::chrono::milliseconds(5);

#ifdef __linux__
// Whether a process of group `group` still runs. A zombie does not count: it can no longer
// write, and where nothing reaps orphans (a container's first process may not) it stays for
// good.
bool groupRuns(pid_t group) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return kill(-group, 0) == 0;
    }
    bool found = false;
    while (const dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        std::FILE* file = std::fopen(path.c_str(), "re");
        if (file == nullptr) {
            continue;
        }
        char text[512];
        const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
        std::fclose(file);
        text[n] = '\0';
        // "pid (name) state ppid pgrp ...": the name may hold anything, so read after its
        // last ')'.
        const char* close = nullptr;
        for (const char* c = text; *c != '\0'; ++c) {
            if (*c == ')') {
                close = c;
            }
        }
        char state = 0;
        long parent = 0;
        long pgrp = 0;
        if (close != nullptr &&
            std::sscanf(close + 1, " %c %ld %ld", &state, &parent, &pgrp) == 3 && pgrp == group &&
            state != 'Z' && state != 'X') {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}
#else
bool groupRuns(pid_t group) {
    return kill(-group, 0) == 0;
}
#endif

// Waits up to `limit` for the group to go; true once it has.
bool groupEnds(pid_t group, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (groupRuns(group)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kGroupPoll);
    }
    return true;
}

class PosixProcess final : public Process {
public:
    explicit PosixProcess(pid_t pid) : m_pid(pid) {}

    bool hasEnded() override {
        if (m_status) {
            return true;
        }
        int status = 0;
        pid_t got = 0;
        do {
            got = waitpid(m_pid, &status, WNOHANG);
        } while (got == -1 && errno == EINTR);
        if (got == 0) {
            return false;
        }
        // Reaped elsewhere (SIGCHLD ignored by someone): it has ended, its status is lost.
        const bool ours = got == m_pid;
        if (ours && WIFEXITED(status)) {
            m_status = WEXITSTATUS(status);
        } else if (ours && WIFSIGNALED(status)) {
            m_status = 128 + WTERMSIG(status);
        } else {
            m_status = -1;
        }
        return true;
    }

    std::optional<int> exitStatus() const override { return m_status; }

    // The script leads a session of its own, so its process group holds the builder and
    // anything else that it started.
    void terminate() override {
        if (m_status) {
            return;
        }
        kill(-m_pid, SIGTERM);
        while (!hasEnded()) {
            std::this_thread::sleep_for(kGroupPoll);
            if (!groupEnds(m_pid, kTermGrace)) {
                kill(-m_pid, SIGKILL);
            }
        }
        if (!groupEnds(m_pid, kTermGrace)) {
            kill(-m_pid, SIGKILL);
            groupEnds(m_pid, kKillGrace);
        }
    }

private:
    pid_t m_pid;
    std::optional<int> m_status;
};

// What the child sends back when it cannot get as far as running the shell.
enum class ChildStage : int { NullDevice = 1, Folder, Exec };

struct ChildFailure {
    ChildStage stage;
    int error;
};

std::string systemMessage(int error) {
    return std::generic_category().message(error);
}

// No more than a pipe holds before its reader takes anything (POSIX guarantees 512 bytes).
constexpr std::size_t kMaxScriptInput = 512;

void closeBoth(int fds[2]) {
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0) {
            close(fds[i]);
            fds[i] = -1;
        }
    }
}

bool makePipe(int fds[2]) {
#ifdef __linux__
    return pipe2(fds, O_CLOEXEC) == 0;
#else
    if (pipe(fds) != 0) {
        return false;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

// Async-signal-safe from here to exec: the child of a threaded program may only make calls.
// Closes every descriptor from `first` on but `keep` and `alsoKeep` (-1: none).
void closeFrom(int first, int keep, int alsoKeep) {
    int low = keep;
    int high = alsoKeep;
    if (high < 0) {
        high = low;
    } else if (high < low) {
        low = alsoKeep;
        high = keep;
    }
#if defined(__linux__) && defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    const auto closed = [](int from, int to) {
        return from > to ||
               close_range(static_cast<unsigned>(from), static_cast<unsigned>(to), 0) == 0;
    };
    if (closed(first, low - 1) && closed(low + 1, high - 1) && closed(high + 1, INT_MAX)) {
        return;
    }
#endif
    long limit = sysconf(_SC_OPEN_MAX);
    if (limit < 0 || limit > 65536) {
        limit = 65536;
    }
    for (int fd = first; fd < static_cast<int>(limit); ++fd) {
        if (fd != low && fd != high) {
            close(fd);
        }
    }
}

[[noreturn]] void reportAndExit(int pipeFd, ChildStage stage) {
    const ChildFailure failure{stage, errno};
    ssize_t ignored = write(pipeFd, &failure, sizeof failure);
    (void)ignored;
    _exit(127);
}

[[noreturn]] void runChild(int pipeFd, int lockFd, int inputFd, const char* script,
                           const char* folder) {
    // A session of its own: no controlling terminal, and no hang-up when the program's
    // terminal closes.
    setsid();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);

    const int null = open("/dev/null", O_RDWR);
    if (null < 0) {
        reportAndExit(pipeFd, ChildStage::NullDevice);
    }
    for (int fd = 0; fd <= 2; ++fd) {
        if (dup2(null, fd) < 0) {
            reportAndExit(pipeFd, ChildStage::NullDevice);
        }
    }
    if (inputFd >= 0 && dup2(inputFd, 0) < 0) {
        reportAndExit(pipeFd, ChildStage::NullDevice);
    }
    if (null > 2) {
        close(null);
    }
    if (chdir(folder) != 0) {
        reportAndExit(pipeFd, ChildStage::Folder);
    }
    // The lock's descriptor is close-on-exec in the program; in this child it is kept open, so
    // that the script and what it starts hold the lock with the program.
    if (lockFd >= 0 && fcntl(lockFd, F_SETFD, 0) != 0) {
        lockFd = -1;
    }
    closeFrom(3, pipeFd, lockFd);
    char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>(script), nullptr};
    execv(kShell, argv);
    reportAndExit(pipeFd, ChildStage::Exec);
}

} // namespace

std::unique_ptr<Process> PosixProcessLauncher::startScript(const std::string& scriptPath,
                                                           const std::string& workingFolder,
                                                           std::string& error,
                                                           const platform::FileLock* lock,
                                                           std::string_view input) {
    // The shell would report a missing script only on the null device.
    if (access(scriptPath.c_str(), R_OK) != 0) {
        error = "Cannot read the script " + scriptPath + ": " + systemMessage(errno);
        return nullptr;
    }
    // The input goes into the pipe before the script starts: it fits the pipe's buffer, and
    // nothing can close the reading end while it is written.
    int inputFds[2] = {-1, -1};
    if (!input.empty()) {
        const std::string line = std::string(input) + "\n";
        if (line.size() > kMaxScriptInput || !makePipe(inputFds) ||
            write(inputFds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            const int inputError = line.size() > kMaxScriptInput ? E2BIG : errno;
            closeBoth(inputFds);
            error = "Cannot hand the input to " + scriptPath + ": " + systemMessage(inputError);
            return nullptr;
        }
        close(inputFds[1]);
        inputFds[1] = -1;
    }
    int fds[2];
    if (!makePipe(fds)) {
        closeBoth(inputFds);
        error = "Cannot start " + scriptPath + ": " + systemMessage(errno);
        return nullptr;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        const int forkError = errno;
        closeBoth(inputFds);
        close(fds[0]);
        close(fds[1]);
        error = "Cannot start " + scriptPath + ": " + systemMessage(forkError);
        return nullptr;
    }
    if (pid == 0) {
        close(fds[0]);
        runChild(fds[1], lock != nullptr ? lock->sharedDescriptor() : -1, inputFds[0],
                 scriptPath.c_str(), workingFolder.c_str());
    }
    closeBoth(inputFds);
    close(fds[1]);

    // The pipe closes on exec, so an empty read means the shell is running.
    ChildFailure failure{};
    ssize_t got = 0;
    do {
        got = read(fds[0], &failure, sizeof failure);
    } while (got == -1 && errno == EINTR);
    close(fds[0]);
    if (got == 0) {
        return std::make_unique<PosixProcess>(pid);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    if (got != static_cast<ssize_t>(sizeof failure)) {
        error = "Cannot start " + scriptPath + ": the child process gave no account of itself";
        return nullptr;
    }
    switch (failure.stage) {
    case ChildStage::NullDevice:
        error = "Cannot open /dev/null for " + scriptPath + ": " + systemMessage(failure.error);
        break;
    case ChildStage::Folder:
        error = "Cannot enter the working folder " + workingFolder + ": " +
                systemMessage(failure.error);
        break;
    case ChildStage::Exec:
        error = "Cannot run " + std::string(kShell) + " for " + scriptPath + ": " +
                systemMessage(failure.error);
        break;
    }
    return nullptr;
}

} // namespace bw
