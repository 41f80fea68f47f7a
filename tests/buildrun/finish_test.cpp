// SPDX-License-Identifier: GPL-3.0-or-later
// The finishing step's verdict on the copy, and the ends of a run that is stopped.
#include "buildrun/runstate.h"
#include "platform/lock.h"
#include "runfixture.h"
#include "tests/support/casename.h"
#include "tests/support/smallfs.h"

#include <chrono>
#include <gtest/gtest.h>

namespace bw {
namespace {

namespace fs = std::filesystem;
using testsupport::BuildRunTest;

// What the finishing script might have done; the run must tell a good copy from every other.
struct CopyCase {
    const char* name;
    bool sameSizeEarlier; // the earlier package has the size of the built one
    std::string copied;   // what reaches the temporary name; empty: the built package
    bool renamed;         // whether the rename over the target happened
    std::string said;     // what cp and mv wrote to copy.txt
    std::string reason;   // the message's second line
};

using testsupport::PrintTo;

const std::string kEarlier = "an earlier package of the same name";

class CopyVerdict : public BuildRunTest, public testing::WithParamInterface<CopyCase> {};

TEST_P(CopyVerdict, FailedCopyKeepsTheEarlierPackageAndSaysWhy) {
    const CopyCase& c = GetParam();
    const std::string& built = testsupport::soundPackage();
    // A package's size alone cannot tell an earlier package from the one built.
    const std::string earlier = c.sameSizeEarlier ? std::string(built.size(), 'e') : kEarlier;
    std::string temporary;
    m_builder = [&] {
        testsupport::writeFile(m_bin + "temp.sis", built);
        return 0;
    };
    m_finisher = [&] {
        temporary = copyTemporary();
        testsupport::writeFile(temporary, c.copied.empty() ? built : c.copied);
        if (c.renamed) {
            fs::rename(temporary, target());
        }
        testsupport::writeFile(m_bin + "copy.txt", c.said);
        fs::remove(m_bin + "temp.sis");
        return 0;
    };
    testsupport::writeFile(target(), earlier);
    m_run->start(good());
    finishWithTicks();

    ASSERT_EQ(m_host.messages.size(), 1u);
    // A copy renamed into place that is not the package goes: the target then holds none.
    const std::string state = c.renamed ? "The destination has no package: "
                                        : "The destination still has the earlier package: ";
    EXPECT_EQ(m_host.messages[0].text, "The package could not be copied to " + target() + "\r\n" +
                                           c.reason + "\r\n" + state + target());
    EXPECT_EQ(m_host.messages[0].icon, MessageIcon::Critical);
    if (c.renamed) {
        EXPECT_FALSE(testsupport::exists(target())) << "a wrong copy keeps the package's name";
    } else {
        EXPECT_EQ(testsupport::readFile(target()), earlier);
    }
    ASSERT_FALSE(temporary.empty());
    EXPECT_FALSE(testsupport::exists(temporary)) << "a partial copy is left";
    EXPECT_EQ(m_run->packageState(), c.renamed ? PackageState::None : PackageState::Earlier);
    EXPECT_TRUE(m_run->packageStateTold());
    EXPECT_EQ(testsupport::namesIn(m_bin), std::vector<std::string>{"popup.txt"});
    const std::string text = log();
    EXPECT_EQ(text.substr(text.find("Launch make\r\n")),
              "Launch make\r\n\r\n" + c.reason + "\r\n" + c.said + (c.said.empty() ? "" : "\r\n") +
                  "Copy failed.\r\n");
    EXPECT_TRUE(m_host.idle());
}

INSTANTIATE_TEST_SUITE_P(
    Copies, CopyVerdict,
    testing::Values(CopyCase{"FullDisk", false, "half a pack", false,
                             "cp: error writing '" BW_SEP "out" BW_SEP
                             ".Game.sis.1.part': No space left on device",
                             "No space left on device"},
                    CopyCase{"ReadOnlyWithSameSizeEarlier", true, "x", false,
                             "cp: cannot create regular file '" BW_SEP "out" BW_SEP
                             ".Game.sis.1.part': Read-only file system",
                             "Read-only file system"},
                    CopyCase{"RenameRefused", false, "", false,
                             "mv: cannot move '" BW_SEP "out" BW_SEP ".Game.sis.1.part' to '" BW_SEP
                             "out" BW_SEP "Game.sis': Permission denied",
                             "Permission denied"},
                    CopyCase{"SilentlyWrongBytes", false, "other bytes", true, "",
                             "The copy does not hold the bytes that were built."}),
    bw::testsupport::CaseName());

// Another process puts a file of the very bytes built in the copy's place, before the rename
// or after it. Equal bytes do not make it the copy this run made: the run does not count it as
// delivered, and leaves that file alone, since it is not the run's to remove.
struct SwapCase {
    const char* name;
    bool afterRename; // the swap comes after the script's rename; otherwise before it
};

class SwappedCopy : public BuildRunTest, public testing::WithParamInterface<SwapCase> {};

TEST_P(SwappedCopy, SameBytesThatAreNotTheCopyMadeDoNotCount) {
    if (!run::kCopyKeepsIdentity) {
        GTEST_SKIP() << "cmd's copy may give the file a new identity: only the bytes are checked";
    }
    const bool afterRename = GetParam().afterRename;
    const std::string& built = testsupport::soundPackage();
    // Replaces `path` by a new file of the same bytes, as a rename over it does.
    const auto swap = [this](const std::string& path) {
        const std::string rival = m_dest + "rival";
        testsupport::writeFile(rival, testsupport::readFile(path));
        fs::rename(rival, path);
    };
    m_finisher = [&] {
        const std::string temporary = copyTemporary();
        testsupport::writeFile(temporary, built);
        if (!afterRename) {
            swap(temporary);
        }
        fs::rename(temporary, target());
        if (afterRename) {
            swap(target());
        }
        fs::remove(m_bin + "temp.sis");
        return 0;
    };
    testsupport::writeFile(target(), kEarlier);
    m_run->start(good());
    finishWithTicks();

    ASSERT_EQ(m_host.messages.size(), 1u);
    const std::string why = "The target is not the copy that was made.";
    EXPECT_EQ(m_host.messages[0].text,
              "The package could not be copied to " + target() + "\r\n" + why +
                  "\r\nThe destination still has the earlier package: " + target());
    EXPECT_EQ(m_host.messages[0].icon, MessageIcon::Critical);
    EXPECT_NE(m_run->packageState(), PackageState::New);
    EXPECT_EQ(testsupport::readFile(target()), built) << "the other process's file is removed";
    EXPECT_EQ(testsupport::namesIn(m_dest), std::vector<std::string>{"Game.sis"});
    const std::string text = log();
    EXPECT_EQ(text.substr(text.find("Launch make\r\n")),
              "Launch make\r\n\r\n" + why + "\r\nCopy failed.\r\n");
}

INSTANTIATE_TEST_SUITE_P(Swaps, SwappedCopy,
                         testing::Values(SwapCase{"BeforeTheRename", false},
                                         SwapCase{"AfterTheRename", true}),
                         bw::testsupport::CaseName());

// The finishing script hangs without copying a byte: the wait gives up once the copy has made
// no progress for a minute, read on a clock that the test moves on, and the script is ended.
TEST_F(BuildRunTest, CopyWithoutProgressForAMinuteIsAFailedCopy) {
    m_finisher = [this] {
        m_fakes.launcher.ended = false;
        return 0;
    };
    m_fakes.clock.step = std::chrono::seconds(7);
    testsupport::writeFile(target(), kEarlier);
    m_run->start(good());
    finishWithTicks();
    ASSERT_EQ(m_host.messages.size(), 1u);
    const std::string why = "The copy made no progress for 60 seconds.";
    EXPECT_EQ(m_host.messages[0].text,
              "The package could not be copied to " + target() + "\r\n" + why +
                  "\r\nThe destination still has the earlier package: " + target());
    EXPECT_EQ(m_fakes.launcher.terminations, std::vector<std::string>{m_bin + BW_DEL});
    EXPECT_EQ(log(), logUntilLaunch() + "\r\n" + why + "\r\nCopy failed.\r\n");
    EXPECT_EQ(testsupport::readFile(target()), kEarlier);
    EXPECT_EQ(testsupport::namesIn(m_dest), std::vector<std::string>{"Game.sis"});
    // What the ended script did not get to delete goes too.
    EXPECT_EQ(testsupport::namesIn(m_bin), std::vector<std::string>{"popup.txt"});
    // Ten readings of seven seconds: the wait polled until the minute was over, no longer.
    EXPECT_GE(m_host.pauses, 8 + static_cast<int>(successProgress().size()));
}

// A slow medium: the copy takes minutes, but its file grows between the looks, so the wait
// goes on until the script has ended.
TEST_F(BuildRunTest, SlowCopyThatKeepsGrowingIsWaitedFor) {
    const std::string& built = testsupport::soundPackage();
    std::string temporary;
    m_finisher = [&] {
        temporary = copyTemporary();
        m_fakes.launcher.ended = false;
        return 0;
    };
    m_fakes.clock.step = std::chrono::seconds(20);
    std::size_t copied = 0;
    m_host.onPause = [&] {
        if (temporary.empty() || m_fakes.launcher.ended) {
            return;
        }
        if (copied < built.size() && copied < 40) { // 40 looks of 20 s: over thirteen minutes
            testsupport::writeFile(temporary, built.substr(0, ++copied));
            return;
        }
        testsupport::writeFile(temporary, built);
        fs::rename(temporary, target());
        for (const char* name : {"temp.sis", "temp.pkg", "res.txt", BW_GO, BW_DEL}) {
            fs::remove(m_bin + name);
        }
        m_fakes.launcher.ended = true;
    };
    m_run->start(good());
    finishWithTicks();
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text, "Sis file created.");
    EXPECT_TRUE(m_fakes.launcher.terminations.empty());
    EXPECT_EQ(testsupport::readFile(target()), built);
    EXPECT_EQ(m_run->packageState(), PackageState::New);
}

// The script was ended while it deleted the bin files, after its rename: the package is in
// place and checked, so the build has delivered.
TEST_F(BuildRunTest, ScriptThatStallsAfterItsRenameHasDelivered) {
    m_finisher = [this] {
        testsupport::writeFile(copyTemporary(), testsupport::readFile(m_bin + "temp.sis"));
        fs::rename(copyTemporary(), target());
        m_fakes.launcher.ended = false;
        return 0;
    };
    m_fakes.clock.step = std::chrono::seconds(7);
    m_run->start(good());
    finishWithTicks();
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text, "Sis file created.");
    EXPECT_EQ(m_fakes.launcher.terminations, std::vector<std::string>{m_bin + BW_DEL});
    EXPECT_EQ(testsupport::readFile(target()), testsupport::soundPackage());
    EXPECT_EQ(testsupport::namesIn(m_bin), std::vector<std::string>{"popup.txt"});
}

// Two builds from two work folders into one destination at the same time: the second runs
// whole while the first is between its copy and its rename. Each copies onto its own
// temporary, so that each reports its own outcome and the later rename wins.
TEST_F(BuildRunTest, TwoWorkFoldersToOneDestinationShareNoTemporary) {
    const std::string otherApp = m_tmp.folder("wiz2");
    const std::string otherBin = otherApp + BW_SEP "bin" BW_SEP;
    fs::create_directories(otherBin);
    testsupport::FakeHost otherHost;
    testsupport::FakeServices otherFakes;
    otherFakes.dirs.searches = m_fakes.dirs.searches;
    BuildRun other(otherHost, otherFakes.services(otherApp, m_state + "2"));
    std::string otherTemporary;
    otherFakes.launcher.effect = [&](const std::string& script) {
        if (script == otherBin + BW_GO) {
            testsupport::writeFile(otherBin + "temp.sis", testsupport::otherSoundPackage());
            return 0;
        }
        otherTemporary = testsupport::copyTemporaryIn(testsupport::readFile(script));
        testsupport::writeFile(otherTemporary, testsupport::readFile(otherBin + "temp.sis"));
        std::error_code ec;
        fs::rename(otherTemporary, target(), ec);
        return 0;
    };
    std::string temporary;
    m_finisher = [&] {
        temporary = copyTemporary();
        testsupport::writeFile(temporary, testsupport::readFile(m_bin + "temp.sis"));
        m_fakes.launcher.ended = false; // its rename is still to come
        return 0;
    };
    bool otherRan = false;
    m_host.onPause = [&] {
        if (temporary.empty() || otherRan) {
            return;
        }
        otherRan = true;
        other.start(good());
        for (int i = 0; i < 5 && other.waitingForBuilder(); ++i) {
            other.timerTick();
        }
        std::error_code ec;
        fs::rename(temporary, target(), ec);
        m_fakes.launcher.ended = true;
    };
    m_run->start(good());
    finishWithTicks();

    ASSERT_TRUE(otherRan);
    EXPECT_NE(temporary, otherTemporary);
    ASSERT_FALSE(otherHost.messages.empty());
    EXPECT_EQ(otherHost.messages.back().text, "Sis file created.");
    ASSERT_FALSE(m_host.messages.empty());
    EXPECT_EQ(m_host.messages.back().text, "Sis file created.");
    EXPECT_EQ(testsupport::readFile(target()), testsupport::soundPackage());
    EXPECT_EQ(testsupport::namesIn(m_dest), std::vector<std::string>{"Game.sis"});
}

// Ctrl-C on the console twin while the builder runs: the builder ends, the work folder keeps
// only the run log, and the next build can start at once.
TEST_F(BuildRunTest, StopEndsTheBuilderAndCleansTheWorkFolder) {
    m_fakes.launcher.ended = false;
    m_builder = [this] {
        testsupport::writeFile(m_bin + ".temp.sis.0123456789abcdef.tmp", "half a package");
        return 0;
    };
    m_run->start(good());
    ASSERT_TRUE(m_run->waitingForBuilder());
    m_run->stop();
    EXPECT_EQ(m_fakes.launcher.terminations, std::vector<std::string>{m_bin + BW_GO});
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_app)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bin", "build.lock", "log.txt"}));
    EXPECT_TRUE(fs::is_empty(m_bin));
    EXPECT_EQ(log(), logUntilLaunch());
    EXPECT_EQ(platform::tryLockFile(m_app + BW_SEP "build.lock").outcome,
              platform::LockOutcome::Held);
    EXPECT_FALSE(m_run->waitingForBuilder());
    m_run->timerTick();
    EXPECT_EQ(m_fakes.launcher.started.size(), 1u);

    m_fakes.launcher.ended = true;
    m_builder = [this] {
        testsupport::writeFile(m_bin + "temp.sis", testsupport::soundPackage());
        return 0;
    };
    m_run->start(good());
    finishWithTicks();
    EXPECT_EQ(m_host.messages.back().text, "Sis file created.");
}

// Ended in the middle of the copy: the script ends, and neither it nor its temporary copy
// outlives the twin; the earlier package stays.
TEST_F(BuildRunTest, StopDuringTheCopyEndsTheFinishingScript) {
    std::string temporary;
    m_finisher = [&] {
        temporary = copyTemporary();
        testsupport::writeFile(temporary, "half");
        m_fakes.launcher.ended = false;
        return 0;
    };
    testsupport::writeFile(target(), kEarlier);
    m_run->start(good());
    m_host.endAtPause = m_host.pauses + 4; // in the wait for the finishing script
    finishWithTicks();
    ASSERT_TRUE(m_host.messages.empty());
    m_run->stop();
    EXPECT_EQ(m_fakes.launcher.terminations, std::vector<std::string>{m_bin + BW_DEL});
    ASSERT_FALSE(temporary.empty());
    EXPECT_FALSE(testsupport::exists(temporary));
    EXPECT_EQ(testsupport::readFile(target()), kEarlier);
    EXPECT_TRUE(fs::is_empty(m_bin));
    EXPECT_EQ(m_run->packageState(), PackageState::Earlier);
    EXPECT_FALSE(m_run->packageStateTold());
}

// Ended after the rename, while the script deletes the bin files: the new package is in place
// and stays, and the run says so.
TEST_F(BuildRunTest, StopAfterTheRenameKeepsTheNewPackage) {
    m_finisher = [this] {
        testsupport::writeFile(copyTemporary(), testsupport::readFile(m_bin + "temp.sis"));
        fs::rename(copyTemporary(), target());
        m_fakes.launcher.ended = false;
        return 0;
    };
    testsupport::writeFile(target(), kEarlier);
    m_run->start(good());
    m_host.endAtPause = m_host.pauses + 4;
    finishWithTicks();
    ASSERT_TRUE(m_host.messages.empty());
    m_run->stop();
    EXPECT_EQ(testsupport::readFile(target()), testsupport::soundPackage());
    EXPECT_EQ(m_run->packageState(), PackageState::New);
    EXPECT_TRUE(fs::is_empty(m_bin));
}

// "Close all" in the window: the started processes run on, only the lock goes.
TEST_F(BuildRunTest, AbandonLetsTheBuilderRunOnAndGivesUpTheLock) {
    m_fakes.launcher.ended = false;
    m_run->start(good());
    m_run->abandon();
    EXPECT_TRUE(m_fakes.launcher.terminations.empty());
    EXPECT_TRUE(testsupport::exists(m_bin + "temp.pkg"));
    EXPECT_EQ(platform::tryLockFile(m_app + BW_SEP "build.lock").outcome,
              platform::LockOutcome::Held);
}

// The package script's disk fills up after some of its lines: a real write that fails
// half-way, on a file system of one page for it.
TEST_F(BuildRunTest, PackageScriptThatFillsTheDiskEndsInTheErrorBlock) {
    testsupport::SmallFileSystem disk(m_bin, 2 * 4096);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    std::vector<DirEntry> many;
    for (int i = 0; i < 200; ++i) {
        many.push_back({"a rather long file name number " + std::to_string(i) + ".txt", false});
    }
    m_fakes.dirs.searches[BW_SEP "proj" BW_SEP "*"] = many;
    m_fakes.dirs.searches.erase(BW_SEP "proj" BW_SEP "sub" BW_SEP "*");
    m_run->start(good());
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_NE(m_host.messages[0].text.find("Please send the file log.txt"), std::string::npos);
    const std::string text = log();
    const std::string error = std::to_string(ENOSPC) + "Cannot write " + m_bin +
                              "temp.pkg: " + std::generic_category().message(ENOSPC) + "\r\n";
    ASSERT_GE(text.size(), error.size());
    EXPECT_EQ(text.substr(text.size() - error.size()), error);
    const std::size_t logged = static_cast<std::size_t>(
        std::count(text.begin() + static_cast<long>(text.find("Files:")), text.end(), '\n'));
    EXPECT_GT(logged, 10u) << "failed before the first lines";
    EXPECT_LT(logged, 200u) << "never failed";
    EXPECT_TRUE(m_fakes.launcher.started.empty());
    EXPECT_FALSE(m_host.timerOn());
}

} // namespace
} // namespace bw
