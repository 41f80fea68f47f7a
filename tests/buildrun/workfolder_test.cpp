// SPDX-License-Identifier: GPL-3.0-or-later
// Where a run works, and that it works there alone.
#include "platform/lock.h"
#include "runfixture.h"
#include "settings/checks.h"
#include "tests/support/casename.h"

#include <functional>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bw {
namespace {

namespace fs = std::filesystem;
using testsupport::BuildRunTest;
using testsupport::openFilesBelow;

// Starts real runs with a fake host and a fake launcher and looks at the files they leave, to
// check which folder a run works in and how it shares that folder. A run takes build.lock in its
// work folder before it writes there and keeps it until the finishing step has ended. If the lock
// is taken, the run is refused or waits, as the host decides. If the program folder is unsuitable,
// log, lock and scripts go to the state folder instead. Tests play the other build by holding the
// lock themselves.
class WorkFolderTest : public BuildRunTest {
protected:
    platform::LockOutcome lockOutcome(const std::string& folder) const {
        // The lock taken by this probe goes with the temporary result, so asking does not block
        // the run that follows. Held means that the folder was free, Busy that a run has it.
        return platform::tryLockFile(folder + BW_SEP "build.lock").outcome;
    }
};

TEST_F(WorkFolderTest, LockIsHeldFromTheFirstWriteUntilTheFinishingStepHasEnded) {
    EXPECT_EQ(lockOutcome(m_app), platform::LockOutcome::Held);
    // The lock is also probed at the moment of the message: the run has to tell the user its
    // result before it lets the folder go.
    m_host.onMessage = [&] { EXPECT_EQ(lockOutcome(m_app), platform::LockOutcome::Busy); };
    m_run->start(good());
    ASSERT_TRUE(m_run->waitingForBuilder());
    EXPECT_EQ(lockOutcome(m_app), platform::LockOutcome::Busy);
    finishWithTicks();
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text, "Sis file created.");
    EXPECT_EQ(lockOutcome(m_app), platform::LockOutcome::Held);
}

TEST_F(WorkFolderTest, FailedCheckGivesUpTheLock) {
    ProjectSettings s = good();
    // An empty Uid makes the check of the settings fail, so the run ends with a message before any
    // builder starts. The lock has to be free again, or the next try would be refused.
    s.Uid.clear();
    m_run->start(s);
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(lockOutcome(m_app), platform::LockOutcome::Held);
}

// A second wizard on the same folder: refused before it writes anything, the folder named.
TEST_F(WorkFolderTest, BusyFolderIsRefusedWhenTheHostWillNotWait) {
    testsupport::writeFile(m_app + BW_SEP "log.txt", "the other build's log");
    // `other` stands for the second wizard, and the folder is busy for as long as it keeps its
    // lock.
    platform::LockAttempt other = platform::tryLockFile(m_app + BW_SEP "build.lock");
    ASSERT_EQ(other.outcome, platform::LockOutcome::Held);
    m_run->start(good());
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text,
              "Another build is using the folder " + m_app + ". Try again when it has finished.");
    EXPECT_EQ(m_host.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(m_host.messages[0].title, "Error");
    EXPECT_EQ(m_host.events, std::vector<std::string>{"message Error"});
    // The log belongs to the build that holds the folder, so a refused run must neither truncate
    // it nor add its own message.
    EXPECT_EQ(log(), "the other build's log");
    EXPECT_FALSE(testsupport::exists(m_bin + "popup.txt"));
    EXPECT_TRUE(m_fakes.launcher.started.empty());

    // The same run object is started again once the folder is free: a refusal must leave it ready
    // for another start.
    other.lock.reset();
    m_run->start(good());
    EXPECT_TRUE(m_run->waitingForBuilder());
}

TEST_F(WorkFolderTest, ConsoleWaitsSayingSoOnceAndThenRuns) {
    m_host.waitsForWorkFolder = true;
    platform::LockAttempt other = platform::tryLockFile(m_app + BW_SEP "build.lock");
    ASSERT_EQ(other.outcome, platform::LockOutcome::Held);
    // Called at each pause of the waiting run. At the third one it checks that no log has been
    // written yet and then frees the folder, so the run goes on from inside the same start() call.
    m_host.onPause = [&] {
        if (m_host.pauses == 3) {
            EXPECT_FALSE(testsupport::exists(m_app + BW_SEP "log.txt")) << "written while waiting";
            other.lock.reset();
        }
    };
    m_run->start(good());
    ASSERT_TRUE(m_run->waitingForBuilder());
    ASSERT_FALSE(m_host.messages.empty());
    EXPECT_EQ(m_host.messages[0].text, "Waiting for another build in " + m_app + " to finish...");
    EXPECT_EQ(m_host.messages[0].icon, MessageIcon::Information);
    // Three pauses went by and there is still one message, so the notice is not repeated at each
    // try.
    EXPECT_EQ(m_host.messages.size(), 1u) << "told more than once";
    EXPECT_EQ(log(), logUntilLaunch());
}

TEST_F(WorkFolderTest, ProgramEndingWhileWaitingWritesNothing) {
    m_host.waitsForWorkFolder = true;
    // The host ends the program at the second pause. `other` keeps its lock to the end of the
    // test, so the run can get out of its wait in no other way.
    m_host.endAtPause = 2;
    platform::LockAttempt other = platform::tryLockFile(m_app + BW_SEP "build.lock");
    ASSERT_EQ(other.outcome, platform::LockOutcome::Held);
    m_run->start(good());
    EXPECT_FALSE(m_run->waitingForBuilder());
    EXPECT_FALSE(testsupport::exists(m_app + BW_SEP "log.txt"));
    EXPECT_TRUE(m_fakes.launcher.started.empty());
}

// An installed program: its folder has no writable bin/, so the run works in the state
// folder, and only the builder is taken from the program.
TEST_F(WorkFolderTest, UnwritableProgramFolderMovesTheWorkToTheStateFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "the expected script is the POSIX one, and Wine lets root write everywhere";
#endif

    fs::remove_all(m_bin);
    // The work files are expected in the state folder's bin/, so the fixture's path is changed
    // before the run starts.
    m_workBin = m_state + BW_SEP "bin" BW_SEP;
    ProjectSettings s = good();
    // With the popup on, the package script has to name popup.txt, which lets the test see that
    // this path points to the work folder too.
    s.PopupOn = true;
    m_run->start(s);
    ASSERT_TRUE(m_run->waitingForBuilder())
        << (m_host.messages.empty() ? "" : m_host.messages[0].text);
    EXPECT_EQ(m_run->workFolder(), m_state);
    const std::string stateLog = testsupport::readFile(m_state + BW_SEP "log.txt");
    // The log is compared up to its "popup file" entry. Its third line is the folder the run works
    // in, here the state folder and not the program's.
    EXPECT_EQ(stateLog.substr(0, stateLog.find("popup file")),
              "Boxwright v0.9fD\r\n22/12/2026  02:03:04\r\n" + m_state + "\r\nGame\r\n/proj/\r\n" +
                  m_dest + "\r\n10203040\r\nHi\r\n\r\n\r\n");
    EXPECT_FALSE(testsupport::exists(m_app + BW_SEP "log.txt"));
    EXPECT_NE(testsupport::readFile(m_workBin + "temp.pkg").find("\"" + m_workBin + "popup.txt\""),
              std::string::npos);
    ASSERT_EQ(m_fakes.launcher.started.size(), 1u);
    EXPECT_EQ(m_fakes.launcher.started[0].script, m_workBin + BW_GO);
    EXPECT_EQ(m_fakes.launcher.started[0].folder, m_workBin);
    // Both folders meet in this one command: the builder is from the program folder, the package
    // script it gets is from the work folder.
    EXPECT_NE(m_fakes.launcher.started[0].text.find("'" + m_app + BW_SEP "bin" BW_SEP "makesis' '" +
                                                    m_workBin + "temp.pkg'"),
              std::string::npos)
        << m_fakes.launcher.started[0].text;
    finishWithTicks();
    EXPECT_EQ(m_host.messages.back().text, "Sis file created.");
    EXPECT_EQ(testsupport::readFile(target()), testsupport::soundPackage());
}

TEST_F(WorkFolderTest, StateFolderThatCannotBeMadeIsReported) {
    fs::remove_all(m_bin);
    // A plain file stands where a parent of the state folder would have to be, so creating that
    // folder fails for every user, root included.
    testsupport::writeFile(m_tmp.path() + BW_SEP "file", "x");
    m_run = std::make_unique<BuildRun>(
        m_host, m_fakes.services(m_app, m_tmp.path() + BW_SEP "file" BW_SEP "st"));
    m_run->start(good());
    ASSERT_EQ(m_host.messages.size(), 1u);
    // rfind with position 0 is a test for the start of the text. What follows the colon is the
    // system's reason, which differs from system to system.
    EXPECT_EQ(m_host.messages[0].text.rfind(
                  "Cannot create the work folder " + m_tmp.path() + BW_SEP "file" BW_SEP "st: ", 0),
              0u)
        << m_host.messages[0].text;
    EXPECT_EQ(m_host.events, std::vector<std::string>{"message Error"});
}

// A double quote cannot stand in the package script's popup line, nor in a batch file.
struct FolderCase {
    const char* name;
    const char* program; // below the temporary folder
    bool binWritable;    // else the work folder is the state folder below `program`
    // The text before the folder's name; the test appends the folder itself.
    std::string_view message;
};

using testsupport::PrintTo;

// BuildRunTest is already a test fixture, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second testing::Test base.
class RefusedFolder : public BuildRunTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(RefusedFolder, IsAFailedCheckNamingIt) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows allows no \" or control character in a folder name";
#endif

    const FolderCase& c = GetParam();
    const std::string program = m_tmp.folder(c.program);
    if (c.binWritable) {
        m_tmp.folder(std::string(c.program) + BW_SEP "bin");
    }
    // The state folder has a double quote in both rows. With a writable bin/ the run does not work
    // there, so the message has to name the program folder.
    const std::string state = program + BW_SEP "st\"ate";
    m_run = std::make_unique<BuildRun>(m_host, m_fakes.services(program, state));
    m_run->start(good());
    ASSERT_EQ(m_host.messages.size(), 1u);
    const std::string named = c.binWritable ? program : state;
    EXPECT_EQ(m_host.messages[0].text, std::string(c.message) + named);
    EXPECT_TRUE(m_fakes.launcher.started.empty());
    // A refused folder must also leave the host idle, with nothing still pending for it.
    EXPECT_TRUE(m_host.idle());
}

// "plain" is a good name, but without a bin/ the work moves to the state folder below it, whose
// quote is then refused. So the check covers the folder that is really used, not just the
// program's.
INSTANTIATE_TEST_SUITE_P(
    Folders, RefusedFolder,
    testing::Values(FolderCase{"ProgramFolder", "wi\"z", true, checks::kBadProgramFolder},
                    FolderCase{"WorkFolder", "plain", false, checks::kBadWorkFolder}),
    bw::testsupport::CaseName());

// Program folders that a run must not work in, though it could create files there: an
// installed copy (for root as for anyone), and a folder or bin/ that another user owns or
// that others may write, where links planted at the run's file names would have their targets
// overwritten and the lock would shut out the next user. The run works in the state folder.
struct ForeignCase {
    const char* name;
    // Called with the program folder and its bin/ before the run starts; bin/ has its trailing
    // separator.
    std::function<bool(const std::string& app, const std::string& bin)> change; // false: skip
};
// GoogleTest prints a parameter's raw bytes when it finds no printer for its type. The row's name
// is more use in a failure.
[[maybe_unused]] void PrintTo(const ForeignCase& row, std::ostream* out) {
    *out << row.name;
}

class ForeignProgramFolder : public BuildRunTest,
                             public testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignProgramFolder, SendsTheWorkToTheStateFolder) {
    if (!GetParam().change(m_app, m_bin)) {
        GTEST_SKIP() << "this system cannot give the program folder to another user or mode";
    }
    const std::string victim = m_tmp.path() + BW_SEP "victim.txt";
    testsupport::writeFile(victim, "not the run's");
#ifndef _WIN32
    // Links at two names the run writes, one in the program folder and one in bin/. A run that
    // worked there would write through them into victim.txt.
    fs::create_symlink(victim, m_app + BW_SEP "log.txt");
    fs::create_symlink(victim, m_bin + "temp.pkg");
#endif
    m_workBin = m_state + BW_SEP "bin" BW_SEP;
    m_run->start(good());
    ASSERT_TRUE(m_run->waitingForBuilder())
        << (m_host.messages.empty() ? "" : m_host.messages[0].text);
    EXPECT_EQ(m_run->workFolder(), m_state);
    EXPECT_TRUE(testsupport::exists(m_state + BW_SEP "log.txt"));
    finishWithTicks();
    EXPECT_EQ(m_host.messages.back().text, "Sis file created.");
    // The log's link exists in any case, so looking for log.txt would prove nothing. The victim's
    // unchanged text shows that no one wrote through the links.
    EXPECT_EQ(testsupport::readFile(victim), "not the run's");
    // Even the lock file must not appear: the folder has to be judged before the run tries to lock
    // it.
    EXPECT_FALSE(testsupport::exists(m_app + BW_SEP "build.lock"));
    EXPECT_FALSE(testsupport::exists(m_bin + "popup.txt"));
}

bool withMode(const std::string& folder, fs::perms mode) {
#ifdef _WIN32
    (void)folder;
    (void)mode;
    return false; // an access list, not a mode, says who may write there
#else
    // Replaces the whole mode rather than adding to it, so each caller passes all the bits it
    // wants to keep.
    fs::permissions(folder, mode);
    return true;
#endif
}

// Mode 0755: others may read and enter but not write. It is the base to which a row adds the one
// bit it is about.
const fs::perms kOwnerAll = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;

bool markInstalled(const std::string&, const std::string& bin) {
    // The marker file alone makes the copy count as installed. Owner and mode stay as they were,
    // so the folder could still be written.
    return testsupport::writeFile(bin + "installed.txt", "installed\n");
}

bool othersMayWrite(const std::string& app, const std::string&) {
    return withMode(app, fs::perms::all);
}

bool groupMayWriteBin(const std::string&, const std::string& bin) {
    // Gives 0775 on bin/ only. The program folder itself keeps its mode, so the run has to look at
    // both.
    return withMode(bin, kOwnerAll | fs::perms::group_write);
}

bool giveToAnotherUser(const std::string& app, const std::string&) {
#ifdef _WIN32
    (void)app;
    return false;
#else
    // Only root can give a folder away, so for other users the row is skipped before chown is
    // tried. Root could still create files there, so a trial write would not find this case; the
    // owner has to be looked at.
    return geteuid() == 0 && chown(app.c_str(), 65534, 65534) == 0;
#endif
}

// Each row changes one thing on a folder that is otherwise fit to work in, so a failure points to
// the one condition that was missed.
INSTANTIATE_TEST_SUITE_P(
    Folders, ForeignProgramFolder,
    testing::Values(ForeignCase{"InstalledCopy", markInstalled},
                    ForeignCase{"OthersMayWriteTheProgramFolder", othersMayWrite},
                    ForeignCase{"GroupMayWriteItsBin", groupMayWriteBin},
                    ForeignCase{"AnotherUsersProgramFolder", giveToAnotherUser}),
    bw::testsupport::CaseName());

// The lock file cannot be opened (a folder has its name): the run says so and writes nothing.
TEST_F(WorkFolderTest, LockFileThatCannotBeOpenedIsReportedAndNothingIsWritten) {
    m_tmp.folder("wiz" BW_SEP "build.lock");
    // Taken after the folder named build.lock is made, so that the same list is expected once the
    // run has failed.
    const std::vector<std::string> before = testsupport::namesIn(m_app);
    m_run->start(good());
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text.rfind(
                  "Cannot open the lock file " + m_app + BW_SEP "build.lock: ", 0),
              0u)
        << m_host.messages[0].text;
    EXPECT_EQ(m_host.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(testsupport::namesIn(m_app), before);
    EXPECT_TRUE(fs::is_directory(m_app + BW_SEP "build.lock"));
    EXPECT_TRUE(fs::is_empty(m_bin));
    EXPECT_TRUE(m_fakes.launcher.started.empty());
    // A failed attempt at the lock must not keep a file open either, as on Windows that would stop
    // the folder from being removed.
    EXPECT_NO_FILES_OPEN_BELOW(m_tmp.path());
}

// Another run holds the folder and this one is stopped while it waits: nothing of the other
// run's goes, half-made package included, and nothing of this one's is left.
TEST_F(WorkFolderTest, StopWhileAnotherRunHoldsTheFolderTakesNothingOfIts) {
    m_host.waitsForWorkFolder = true;
    m_host.endAtPause = 3;
    platform::LockAttempt other = platform::tryLockFile(m_app + BW_SEP "build.lock");
    ASSERT_EQ(other.outcome, platform::LockOutcome::Held);
    testsupport::writeFile(m_app + BW_SEP "log.txt", "the other build's log");
    // These are names a run uses itself, among them a half-made package such as a starting run
    // clears away. A run that cleaned up without holding the lock would delete the other's files.
    for (const char* name : {"temp.pkg", "temp.sis", ".temp.sis.0a1b.tmp", "popup.txt", BW_GO}) {
        testsupport::writeFile(m_bin + name, std::string("the other build's ") + name);
    }
    // Both lists are taken once the other build's files are there and before this run starts. They
    // include build.lock, which the lock held by `other` has created.
    const std::vector<std::string> app = testsupport::namesIn(m_app);
    const std::vector<std::string> bin = testsupport::namesIn(m_bin);
    m_run->start(good());
    // start() has come back from its wait without the lock, as `other` still has it. stop() must
    // then clean up nothing, since nothing in the folder is this run's.
    m_run->stop();
    EXPECT_EQ(testsupport::namesIn(m_app), app);
    EXPECT_EQ(testsupport::namesIn(m_bin), bin);
    EXPECT_EQ(log(), "the other build's log");
    EXPECT_EQ(testsupport::readFile(m_bin + ".temp.sis.0a1b.tmp"),
              "the other build's .temp.sis.0a1b.tmp");
    EXPECT_TRUE(m_fakes.launcher.started.empty());
    EXPECT_EQ(m_run->packageState(), PackageState::None);
}

// A builder that was killed left its half-written package in bin/: the next run, once it
// holds the folder, removes it before it writes anything.
TEST_F(WorkFolderTest, HalfPackageOfAKilledBuilderGoesAtTheNextRunsStart) {
    testsupport::writeFile(m_bin + ".temp.sis.9c8d7e6f5a4b3c2d.tmp", std::string(4096, 'h'));
    testsupport::writeFile(m_bin + ".temp.sis.kept", "not the builder's");
    m_run->start(good());
    ASSERT_TRUE(m_run->waitingForBuilder());
    EXPECT_FALSE(testsupport::exists(m_bin + ".temp.sis.9c8d7e6f5a4b3c2d.tmp"));
    EXPECT_TRUE(testsupport::exists(m_bin + ".temp.sis.kept"));
}

#ifndef _WIN32

constexpr uid_t kNobody = 65534;

// A folder that another user may take over is never this user's work folder: a state folder
// named by a variable that `sudo` kept, one that others may write, one made inside another
// user's home. The run refuses it by name, makes nothing inside it, and takes back the folders
// it made on the way.
struct StateCase {
    const char* name;
    const char* state;                                   // below the temporary folder
    std::function<bool(const std::string& tmp)> prepare; // false: skip
    const char* problem;                                 // {tmp}: the temporary folder
};

bool folderWith(const std::string& path, mode_t mode, bool foreign) {
    fs::create_directories(path);
    chmod(path.c_str(), mode);
    return !foreign || (geteuid() == 0 && chown(path.c_str(), kNobody, kNobody) == 0);
}

class ForeignStateFolder : public BuildRunTest, public testing::WithParamInterface<StateCase> {};

TEST_P(ForeignStateFolder, IsAFailedCheckNamingItAndWhatIsWrong) {
    const StateCase& c = GetParam();
    if (!c.prepare(m_tmp.path())) {
        GTEST_SKIP() << "needs root, to give a folder to another user";
    }
    fs::remove_all(m_bin);
    const std::string state = m_tmp.path() + "/" + c.state;
    m_run = std::make_unique<BuildRun>(m_host, m_fakes.services(m_app, state));
    m_run->start(good());
    ASSERT_EQ(m_host.messages.size(), 1u);
    std::string problem = c.problem;
    problem.replace(problem.find("{tmp}"), 5, m_tmp.path());
    EXPECT_EQ(m_host.messages[0].text,
              "The work folder " + state + " is not the user's own: " + problem + ".");
    EXPECT_EQ(m_host.messages[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(m_fakes.launcher.started.empty());
    EXPECT_TRUE(m_host.idle());
    EXPECT_FALSE(testsupport::exists(state + "/log.txt"));
    EXPECT_FALSE(testsupport::exists(state + "/build.lock"));
    EXPECT_FALSE(testsupport::exists(m_tmp.path() + "/home/.local")) << "a made folder was left";
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ForeignStateFolder,
    testing::Values(
        StateCase{"AnotherUsersStateFolder", "st",
                  [](const std::string& tmp) { return folderWith(tmp + "/st", 0700, true); },
                  "{tmp}/st belongs to another user"},
        StateCase{"OthersMayWriteIt", "st",
                  [](const std::string& tmp) { return folderWith(tmp + "/st", 0777, false); },
                  "{tmp}/st may be written by other users"},
        StateCase{"GroupMayWriteItsBin", "st",
                  [](const std::string& tmp) {
                      return folderWith(tmp + "/st", 0700, false) &&
                             folderWith(tmp + "/st/bin", 0770, false);
                  },
                  "{tmp}/st/bin may be written by its group"},
        StateCase{"MadeInAnotherUsersHome", "home/.local/state/boxwright",
                  [](const std::string& tmp) { return folderWith(tmp + "/home", 0755, true); },
                  "{tmp}/home belongs to another user"},
        StateCase{"BelowAFolderOthersMayWrite", "shared/st",
                  [](const std::string& tmp) { return folderWith(tmp + "/shared", 0777, false); },
                  "{tmp}/shared may be written by other users"}),
    bw::testsupport::CaseName());

// A umask that hands new folders to everyone (0) still makes the state folder, its bin/ and
// the folders on the way the user's alone, so that the run can use them.
TEST_F(WorkFolderTest, StateFolderIsMadeForTheUserAloneWhateverTheUmask) {
    fs::remove_all(m_bin);
    const std::string state = m_tmp.path() + "/made/st";
    m_workBin = state + "/bin/";
    m_run = std::make_unique<BuildRun>(m_host, m_fakes.services(m_app, state));
    const mode_t before = umask(0);
    m_run->start(good());
    umask(before);
    ASSERT_TRUE(m_run->waitingForBuilder())
        << (m_host.messages.empty() ? "" : m_host.messages[0].text);
    EXPECT_EQ(m_run->workFolder(), state);
    for (const std::string& folder : {m_tmp.path() + "/made", state, state + "/bin"}) {
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    }
}

// A build tree below a folder that others may write can be renamed away and replaced by theirs:
// not the user's own, unless the folder is sticky (only the owner may rename what is in it).
struct AboveCase {
    const char* name;
    mode_t mode; // of the folder above the program folder
    bool ownProgramFolder;
};

class FolderAboveTheProgram : public BuildRunTest, public testing::WithParamInterface<AboveCase> {};

TEST_P(FolderAboveTheProgram, DecidesWhetherTheProgramFolderIsTheUsersOwn) {
    const AboveCase& c = GetParam();
    const std::string above = m_tmp.folder("shared");
    const std::string program = m_tmp.folder("shared/wiz");
    m_tmp.folder("shared/wiz/bin");
    testsupport::keepToOwner(program);
    testsupport::keepToOwner(program + "/bin");
    ASSERT_EQ(chmod(above.c_str(), c.mode), 0);
    const std::string work = c.ownProgramFolder ? program : m_state;
    m_workBin = work + "/bin/";
    m_run = std::make_unique<BuildRun>(m_host, m_fakes.services(program, m_state));
    m_run->start(good());
    ASSERT_TRUE(m_run->waitingForBuilder())
        << (m_host.messages.empty() ? "" : m_host.messages[0].text);
    EXPECT_EQ(m_run->workFolder(), work);
    EXPECT_TRUE(testsupport::exists(work + "/log.txt"));
    EXPECT_EQ(testsupport::exists(program + "/log.txt"), c.ownProgramFolder);
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderAboveTheProgram,
                         testing::Values(AboveCase{"OthersMayWriteIt", 0777, false},
                                         AboveCase{"ItsGroupMayWriteIt", 0775, false},
                                         AboveCase{"StickySharedFolder", 01777, true},
                                         AboveCase{"OnlyTheOwnerMayWriteIt", 0755, true}),
                         bw::testsupport::CaseName());

// A lock file that another user owns in the user's own folder (left by a run as that user):
// that user could hold it, so it is refused by name rather than used.
TEST_F(WorkFolderTest, LockFileOfAnotherUserIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to give the lock file to another user";
    }
    const std::string lock = m_app + "/build.lock";
    ASSERT_TRUE(testsupport::writeFile(lock, ""));
    ASSERT_EQ(chown(lock.c_str(), kNobody, kNobody), 0);
    m_run->start(good());
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text,
              "Cannot open the lock file " + lock + ": it belongs to another user");
    EXPECT_FALSE(testsupport::exists(m_app + "/log.txt"));
    EXPECT_TRUE(m_fakes.launcher.started.empty());
}

#endif

} // namespace
} // namespace bw
