// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX lock, state folder, file identity, folder probe, process group end and end signals.
#ifndef _WIN32

#include "platform/endsignals.h"
#include "platform/lock.h"
#include "platform/posix/posix.h"
#include "platform/system.h"
#include "tests/support/casename.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace bw {
namespace {

namespace fs = std::filesystem;

// The fixture gives a test its own temporary folder to keep lock files in. A fatal failure in
// SetUp makes the framework skip the test body, so no test runs against a folder that could not be
// made.
class LockTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.made()); }
    // This builds a name and creates nothing. The first tryLockFile() on it has to make the file
    // itself, and the tests expect Held from that call.
    std::string lockPath() const { return (m_temp / "build.lock").string(); }
    testsupport::TempFolder m_temp{"bw-lock"};
};

TEST_F(LockTest, SecondHolderIsToldBusyUntilTheFirstLetsGo) {
    platform::LockAttempt first = platform::tryLockFile(lockPath());
    ASSERT_EQ(first.outcome, platform::LockOutcome::Held) << first.error;
    // This attempt comes from the process that already holds the lock, so two opens within one
    // process must exclude each other. Classic fcntl record locks belong to the process and would
    // let it through.
    EXPECT_EQ(platform::tryLockFile(lockPath()).outcome, platform::LockOutcome::Busy);
    // Destroying the lock object is the release; there is no separate unlock call. The attempt
    // below is a temporary, so its own lock goes at the end of that statement.
    first.lock.reset();
    EXPECT_EQ(platform::tryLockFile(lockPath()).outcome, platform::LockOutcome::Held);
}

TEST_F(LockTest, MissingFolderIsAFailureNamingThePath) {
    // The folder "gone" is not created, so the lock file cannot be opened. The attempt has to
    // report that and not make the folder.
    const std::string path = (m_temp / "gone" / "build.lock").string();
    const platform::LockAttempt attempt = platform::tryLockFile(path);
    EXPECT_EQ(attempt.outcome, platform::LockOutcome::Failed);
    EXPECT_NE(attempt.error.find(path), std::string::npos) << attempt.error;
    EXPECT_EQ(attempt.lock, nullptr);
}

// The descriptors this process has open, or nothing where the system does not list them.
std::optional<int> openDescriptors() {
    // With the error code overload, a system without /proc gives an empty result where the plain
    // constructor would throw.
    std::error_code ec;
    fs::directory_iterator fds("/proc/self/fd", ec);
    if (ec) {
        return std::nullopt;
    }
    // The count includes the descriptor that the iterator itself uses to read the folder. It is
    // there in every count, so two counts can still be compared.
    return static_cast<int>(std::distance(fds, fs::directory_iterator()));
}

// Attempts that find the lock busy, or cannot open the lock file, keep no descriptor: a
// waiting twin tries every few milliseconds for as long as the other build runs.
TEST_F(LockTest, AttemptsThatDoNotTakeTheLockLeakNoDescriptor) {
    platform::LockAttempt first = platform::tryLockFile(lockPath());
    ASSERT_EQ(first.outcome, platform::LockOutcome::Held);
    // A folder at the lock file's name makes the open fail. It stands in for the "cannot open"
    // case in the loop below.
    fs::create_directory(m_temp / "folder.lock");
    // The baseline is taken while `first` is held, so the descriptor of that lock is part of both
    // counts and does not look like a leak.
    const std::optional<int> before = openDescriptors();
    if (!before) {
        GTEST_SKIP() << "no /proc/self/fd here: cannot count the open descriptors";
    }
    // The rounds multiply a leak: one descriptor lost by one of the two kinds of attempt would
    // raise the count by 50, a loss in both by 100.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(platform::tryLockFile(lockPath()).outcome, platform::LockOutcome::Busy);
        ASSERT_EQ(platform::tryLockFile((m_temp / "folder.lock").string()).outcome,
                  platform::LockOutcome::Failed);
    }
    EXPECT_EQ(openDescriptors(), before);
}

// What another user may have planted at the lock file's name: a link is replaced, never
// followed (its target is neither made nor opened); a FIFO is refused at once.
TEST_F(LockTest, LinkAtTheNameIsReplacedAndAFifoRefused) {
    const fs::path target = m_temp / "elsewhere" / "made.txt";
    // The target's folder has to exist. Otherwise an open that followed the link could not create
    // made.txt either, and its absence would prove nothing.
    fs::create_directory(m_temp / "elsewhere");
    fs::create_symlink(target, lockPath());
    platform::LockAttempt held = platform::tryLockFile(lockPath());
    EXPECT_EQ(held.outcome, platform::LockOutcome::Held) << held.error;
    EXPECT_FALSE(fs::exists(target));
    // symlink_status() looks at the name itself. A link still in place would show up as a link
    // here and not as what it points to.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lockPath())));
    held.lock.reset();

    const std::string fifo = (m_temp / "fifo.lock").string();
    // Nothing has the other end of this FIFO open. A blocking open for reading alone or writing
    // alone would wait for a partner, and the test would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const platform::LockAttempt refused = platform::tryLockFile(fifo);
    EXPECT_EQ(refused.outcome, platform::LockOutcome::Failed);
    EXPECT_EQ(refused.error, "Cannot open the lock file " + fifo + ": not a regular file");
}

// A holder that died, as a killed program does, leaves nothing that blocks.
TEST_F(LockTest, LockOfADeadProcessDoesNotBlock) {
    // The pipe makes the order certain: the child writes one byte after its attempt, and the
    // parent makes its own attempt after reading that byte.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test framework, or the remaining tests would run twice.
    // It ends by the signal or by _exit(), which also skips the destructors, so it does not remove
    // the temporary folder the parent still uses.
    if (child == 0) {
        close(ready[0]);
        const platform::LockAttempt held = platform::tryLockFile(lockPath());
        const char answer = held.outcome == platform::LockOutcome::Held ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        pause(); // holds the lock until killed
        _exit(0);
    }
    // While the parent kept this end open, a child that died before writing would leave the read
    // below waiting forever. With it closed, the read returns 0 and the assertion fails.
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y');
    EXPECT_EQ(platform::tryLockFile(lockPath()).outcome, platform::LockOutcome::Busy);
    // SIGKILL cannot be caught, so no code of the child gets to release the lock. What frees it is
    // the system closing the dead process's descriptors.
    kill(child, SIGKILL);
    int status = 0;
    // kill() does not wait for the end. Without this wait the attempt below could run while the
    // child still holds the lock; the wait also reaps the child.
    waitpid(child, &status, 0);
    EXPECT_EQ(platform::tryLockFile(lockPath()).outcome, platform::LockOutcome::Held);
}

// A script started without the lock does not keep it; one started with it holds it, and so do
// the processes it starts, until the last of them has ended.
TEST_F(LockTest, OnlyAScriptStartedWithTheLockHoldsIt) {
    const std::string script = (m_temp / "wait.sh").string();
    // The background sleep is a second process that can inherit the lock, and `wait` keeps the
    // shell alive beside it. Five seconds is meant to outlast the checks; terminate() ends both
    // sooner.
    std::ofstream(script) << "sleep 5 &\nwait\n";
    PosixProcessLauncher launcher;
    std::string error;
    // Both rounds use the same lock file, so the Held at the start of the second round also relies
    // on the first having left nothing behind.
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "started with the lock" : "started without it");
        platform::LockAttempt held = platform::tryLockFile(lockPath());
        ASSERT_EQ(held.outcome, platform::LockOutcome::Held);
        auto process = launcher.startScript(script, m_temp.path().string(), error,
                                            shared ? held.lock.get() : nullptr);
        ASSERT_NE(process, nullptr) << error;
        // The test lets go of its own hold first. A Busy answer after this can come only from the
        // script and its children.
        held.lock.reset();
        EXPECT_EQ(platform::tryLockFile(lockPath()).outcome,
                  shared ? platform::LockOutcome::Busy : platform::LockOutcome::Held);
        process->terminate();
        // There is no pause before this attempt, so terminate() may return only when the processes
        // that shared the lock are gone.
        EXPECT_EQ(platform::tryLockFile(lockPath()).outcome, platform::LockOutcome::Held);
    }
}

// Sets an environment variable for one test and puts the old value back.
class EnvSetting {
public:
    EnvSetting(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            // The value is copied because the pointer from getenv() may no longer be valid once
            // setenv() or unsetenv() has changed the variable.
            m_old = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvSetting() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    // A copy would restore the variable a second time, possibly after a later setting had changed
    // it.
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

private:
    // The pointer is kept and the text is not copied, so the name must outlive the object. String
    // literals do.
    const char* m_name;
    // Empty means that the variable was not set, which differs from set to an empty text. The
    // destructor removes it in the first case and sets it to "" in the second.
    std::optional<std::string> m_old;
};

struct StateCase {
    const char* name;
    const char* xdgStateHome; // nullptr: unset
    const char* expected;     // with HOME=/home/u
};

using testsupport::PrintTo;

class StateFolder : public testing::TestWithParam<StateCase> {};

#ifndef __APPLE__
TEST_P(StateFolder, FollowsTheBaseDirectoryRules) {
    const StateCase& c = GetParam();
    // The two settings are undone in reverse order when the test leaves this scope, also after a
    // failed expectation.
    EnvSetting home("HOME", "/home/u");
    EnvSetting state("XDG_STATE_HOME", c.xdgStateHome);
    EXPECT_EQ(platform::stateFolder(), c.expected);
}

// Only an absolute XDG_STATE_HOME counts: "/var/st" gives "/var/st/boxwright". Unset, empty and
// the relative "state" all fall back to the folder below HOME.
INSTANTIATE_TEST_SUITE_P(
    Environments, StateFolder,
    testing::Values(StateCase{"Unset", nullptr, "/home/u/.local/state/boxwright"},
                    StateCase{"Empty", "", "/home/u/.local/state/boxwright"},
                    StateCase{"Relative", "state", "/home/u/.local/state/boxwright"},
                    StateCase{"Absolute", "/var/st", "/var/st/boxwright"}),
    bw::testsupport::CaseName());
#endif

class FileIdentityTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.made());
        fs::create_directories(m_temp / "out" / "deep");
        std::ofstream(m_temp / "out" / "Game.sis") << "package";
        // This file has the same bytes as Game.sis, so an identity taken from the content could
        // not tell the two apart.
        std::ofstream(m_temp / "out" / "Other.sis") << "package";
        fs::create_directory_symlink(m_temp / "out", m_temp / "link");
    }
    std::string at(const std::string& relative) const { return (m_temp / relative).string(); }
    testsupport::TempFolder m_temp{"bw-id"};
};

TEST_F(FileIdentityTest, SpellingsOfOneFileAgree) {
    const auto plain = platform::fileIdentity(at("out/Game.sis"));
    // Two empty results compare equal. Without this check, a fileIdentity() that found nothing at
    // all would pass the comparisons below.
    ASSERT_TRUE(plain);
    // The spellings go through a folder link, through "..", and through a doubled slash with a
    // dot. The second one resolves only because SetUp made out/deep.
    for (const char* spelling : {"link/Game.sis", "out/deep/../Game.sis", "out//./Game.sis"}) {
        EXPECT_EQ(platform::fileIdentity(at(spelling)), plain) << spelling;
    }
    // A hard link is a second name for the same file and has a path of its own. Comparing resolved
    // paths would call the two different, so the identity has to come from the file itself.
    fs::create_hard_link(m_temp / "out" / "Game.sis", m_temp / "out" / "hard.sis");
    EXPECT_EQ(platform::fileIdentity(at("out/hard.sis")), plain);
}

TEST_F(FileIdentityTest, OtherFilesAndMissingOnesDiffer) {
    EXPECT_NE(platform::fileIdentity(at("out/Other.sis")),
              platform::fileIdentity(at("out/Game.sis")));
    EXPECT_EQ(platform::fileIdentity(at("out/none.sis")), std::nullopt);
}

TEST_F(FileIdentityTest, EnumerationKnowsItsFolderThroughALink) {
    PosixDirectoryEnumerator dirs;
    auto direct = dirs.open(at("out") + "/*");
    auto linked = dirs.open(at("link") + "/*");
    ASSERT_NE(direct, nullptr);
    ASSERT_NE(linked, nullptr);
    ASSERT_TRUE(direct->folderIdentity());
    EXPECT_EQ(direct->folderIdentity(), linked->folderIdentity());
    // The enumerator's identity and fileIdentity() must agree, so that a folder being listed can
    // be compared with a path from elsewhere.
    EXPECT_EQ(direct->folderIdentity(), platform::fileIdentity(at("out")));
}

TEST(FolderProbe, TellsWritableFromMissingAndFromFiles) {
    testsupport::TempFolder temp{"bw-probe"};
    ASSERT_TRUE(temp.made());
    // This is the one entry the folder holds, which is why the count at the end must be 1.
    std::ofstream(temp / "file") << "x";
    EXPECT_TRUE(platform::canCreateFilesIn(temp.path().string()));
    EXPECT_TRUE(platform::canCreateFilesIn(temp.path().string() + "/"));
    EXPECT_FALSE(platform::canCreateFilesIn((temp / "missing").string()));
    EXPECT_FALSE(platform::canCreateFilesIn((temp / "file").string()));
    // The probe leaves nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

TEST(FolderProbe, ReadOnlyFolderIsNotWritable) {
    if (geteuid() == 0) {
        // Root writes through permission bits; a read-only file system stops it.
        if (!fs::is_directory("/proc/self")) {
            GTEST_SKIP() << "running as root without /proc, no read-only folder to try";
        }
        // The proc file system refuses new files even to root, so this reaches the refusal that
        // permission bits cannot give here.
        EXPECT_FALSE(platform::canCreateFilesIn("/proc/self"));
        return;
    }
    testsupport::TempFolder temp{"bw-probe"};
    ASSERT_TRUE(temp.made());
    // Read and execute stay, so the folder can still be listed and entered. What is refused is
    // creating a file in it.
    fs::permissions(temp.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(platform::canCreateFilesIn(temp.path().string()));
}

// Whether process `pid` still runs (a zombie does not).
bool runs(pid_t pid) {
    const std::string text = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
    // With no stat text to read, signal 0 asks whether the process exists without sending
    // anything. On this path a zombie still counts as running.
    if (text.empty()) {
        return kill(pid, 0) == 0;
    }
    // The command name stands in parentheses and may itself contain spaces or ")", so the search
    // runs from the end. In "123 (sh) S 1" the last ")" is at index 7 and the state letter at
    // index 9.
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// The builder runs as a child of the script; ending the script alone would leave it writing.
TEST(ProcessEnd, TerminateEndsTheScriptAndWhatItStarted) {
    testsupport::TempFolder temp{"bw-term"};
    ASSERT_TRUE(temp.made());
    const std::string script = (temp / "go.sh").string();
    const std::string pidFile = (temp / "builder.pid").string();
    // The inner shell writes its own process id and then becomes the sleep through exec, so the id
    // in the file is that of the sleep. The single quotes keep the outer shell from putting its
    // own id in place of $$.
    std::ofstream(script) << "sh -c 'echo $$ > \"" << pidFile << "\"; exec sleep 30'\n";
    PosixProcessLauncher launcher;
    std::string error;
    auto process = launcher.startScript(script, temp.path().string(), error);
    ASSERT_NE(process, nullptr) << error;
    pid_t builder = 0;
    // The file may be missing or still empty at first. The read then leaves 0 and the loop tries
    // again, for about 5 seconds at most.
    for (int i = 0; i < 1000 && builder == 0; ++i) {
        std::ifstream(pidFile) >> builder;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(builder, 0);
    ASSERT_TRUE(runs(builder));
    process->terminate();
    EXPECT_TRUE(process->hasEnded());
    // A death by signal is reported the way shells do it, as 128 plus the signal number: 128 + 15
    // = 143 for SIGTERM.
    EXPECT_EQ(process->exitStatus(), 128 + SIGTERM);
    EXPECT_FALSE(runs(builder)) << "the builder runs on";
}

// Whether a process of group `group` still runs (zombies do not: nothing may reap them here).
bool groupRuns(pid_t group) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Process folders in /proc have names made of digits alone; other entries such as "self"
        // are passed over.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string text = testsupport::readFile(entry.path() / "stat");
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        long parent = 0;
        long pgrp = 0;
        // After the command name come the state, the parent and the group. For "12 (sh) S 1 12"
        // this reads 'S', 1 and 12. All three must be read before the group is compared.
        if (std::sscanf(text.c_str() + close + 1, " %c %ld %ld", &state, &parent, &pgrp) == 3 &&
            pgrp == group && state != 'Z' && state != 'X') {
            return true;
        }
    }
    return false;
}

// Children that take SIGTERM their own ways: one traps it and writes a word before it goes,
// one ignores it. terminate() gives the first the time to run its handler and leaves no
// process of the group, the one that ignores the signal included.
TEST(ProcessEnd, TerminateEndsAGroupWhoseChildrenTrapOrIgnoreTheSignal) {
    if (!fs::is_directory("/proc/self")) {
        GTEST_SKIP() << "no /proc here: cannot list the processes of a group";
    }
    testsupport::TempFolder temp{"bw-group"};
    ASSERT_TRUE(temp.made());
    const fs::path handled = temp / "handled";
    const std::string script = (temp / "go.sh").string();
    // Both children set their trap before they write their process id, so an id in the file means
    // the trap is in place. The sleeps are short because a shell runs a trap only after its
    // current command has ended.
    std::ofstream(script)
        << "sh -c 'trap \"echo handled > \\\"" << handled.string()
        << "\\\"; exit 0\" TERM; echo $$ > trap.pid; while :; do sleep 0.05; done' &\n"
        << "sh -c 'trap \"\" TERM; echo $$ > ignore.pid; while :; do sleep 0.05; done' &\n"
        << "wait\n";
    PosixProcessLauncher launcher;
    std::string error;
    auto process = launcher.startScript(script, temp.path().string(), error);
    ASSERT_NE(process, nullptr) << error;
    pid_t trapping = 0;
    pid_t ignoring = 0;
    for (int i = 0; i < 1000 && (trapping == 0 || ignoring == 0); ++i) {
        std::ifstream(temp / "trap.pid") >> trapping;
        std::ifstream(temp / "ignore.pid") >> ignoring;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(trapping, 0);
    ASSERT_GT(ignoring, 0);
    // The group is asked for while the child lives; once the child has been reaped, its id no
    // longer leads to the group.
    const pid_t group = getpgid(trapping);
    ASSERT_EQ(getpgid(ignoring), group);

    process->terminate();

    EXPECT_TRUE(process->hasEnded());
    EXPECT_FALSE(runs(trapping));
    EXPECT_FALSE(runs(ignoring)) << "the child that ignores SIGTERM runs on";
    EXPECT_FALSE(groupRuns(group)) << "a process of the group runs on";
    EXPECT_EQ(testsupport::readFile(handled), "handled\n") << "the trap did not run";
}

TEST(ProcessEnd, TerminateAfterTheEndChangesNothing) {
    testsupport::TempFolder temp{"bw-term"};
    ASSERT_TRUE(temp.made());
    const std::string script = (temp / "quick.sh").string();
    std::ofstream(script) << "exit 3\n";
    PosixProcessLauncher launcher;
    std::string error;
    auto process = launcher.startScript(script, temp.path().string(), error);
    ASSERT_NE(process, nullptr) << error;
    // The script has to end by itself before terminate() is called, or the test would be about
    // ending a running script.
    for (int i = 0; i < 1000 && !process->hasEnded(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    process->terminate();
    // The status stays that of the script's own exit. A terminate() that recorded a new end would
    // give 143 here.
    EXPECT_EQ(process->exitStatus(), 3);
}

// The handler does nothing, so a SIGTERM that reaches it does not end the test program. Its
// address also serves as the mark to look for afterwards.
extern "C" void keepGoing(int /*signal*/) {}

TEST(EndSignalsTest, CatchesTheFirstRequestAndPutsTheOldHandlerBack) {
    struct sigaction own {};
    own.sa_handler = keepGoing;
    sigemptyset(&own.sa_mask);
    struct sigaction original {};
    sigaction(SIGTERM, &own, &original);
    {
        // The inner scope ends the life of `signals` before the handler is looked at again, so the
        // destructor has put the old one back by then.
        platform::EndSignals signals;
        EXPECT_EQ(signals.pending(), 0);
        raise(SIGTERM);
        // A second, different request must not replace the first: pending() goes on giving
        // SIGTERM. It gives 0 as long as nothing was requested.
        raise(SIGINT);
        EXPECT_EQ(signals.pending(), SIGTERM);
    }
    struct sigaction after {};
    // One call does two things: it restores the handler the test program had at the start and
    // hands back the one installed until now.
    sigaction(SIGTERM, &original, &after);
    EXPECT_EQ(after.sa_handler, &keepGoing);
}

TEST(EndSignalsTest, NamesTheRequestsAsAUserKnowsThem) {
    EXPECT_EQ(platform::EndSignals::nameOf(SIGINT), "Ctrl-C");
    EXPECT_EQ(platform::EndSignals::nameOf(SIGTERM), "SIGTERM");
    EXPECT_EQ(platform::EndSignals::nameOf(SIGHUP), "SIGHUP");
}

} // namespace
} // namespace bw

#endif
