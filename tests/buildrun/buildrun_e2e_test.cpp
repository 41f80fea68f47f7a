// SPDX-License-Identifier: GPL-3.0-or-later
// The build run through the real platform: the scan, the command interpreter (/bin/sh or
// cmd.exe) and the stand-in builder.
#include "buildrun/buildrun.h"
#include "buildrun/pkgscript.h"
#include "buildrun/scripts.h"
#include "fakes.h"
#include "packager/sis6/reader.h"
#include "platform/native.h"
#include "scan/scan.h"
#include "settings/checks.h"
#include "settings/targetcheck.h"
#include "testfiles.h"
#include "tests/support/casename.h"
#include "tests/support/nativepath.h"
#include "tests/support/standin.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace bw {
namespace {

namespace fs = std::filesystem;

using testsupport::native;

// Steps of the stand-in builder, which checks its one argument like the real builder: keeps a
// copy of the script as `captured` and hands it to the real package builder.
std::string capturingBuilder(const std::string& captured) {
    return "capture " + captured + "\nmakesis\n";
}
// Writes to both output streams before failing. The error line is the text the failure case looks
// for in the message and in the log.
const std::string kFailingBuilder = "out Processing temp.pkg...\n"
                                    "err temp.pkg(3) : error: file not found\n"
                                    "exit 1\n";

// Takes its argument by value, so the caller's list, such as the host's file list, keeps its own
// order.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Directory iteration has no defined order, so the names are sorted before they can be compared.
// Hidden entries and subfolders count too, but nothing below them, so comparing the whole list
// also catches leftovers.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    return sorted(names);
}

// A fresh program, project and destination folder for each test, with the real clock, process
// launcher and directory enumerator. Only the host is a fake, which records the messages and the
// file list the tests inspect.
class EndToEnd : public testing::Test {
protected:
    // The folder names hold spaces, and the program folder a pair of single quotes, so each run
    // carries such paths through the scripts. Project and destination end in a separator, which
    // lets the tests append file names directly.
    EndToEnd()
        : m_app(m_tmp.folder("program 'one'")), m_bin(m_app + native("/bin/")),
          m_project(m_tmp.folder("my project") + native("/")),
          m_dest(m_tmp.folder("out dir") + native("/")), m_state(m_tmp.path() + native("/state")),
          m_captured(m_tmp.path() + native("/captured.pkg")),
          m_run(m_host, BuildServices{m_clock, m_launcher, m_dirs, m_app, m_state}) {
        fs::create_directories(m_bin);
        testsupport::keepToOwner(testsupport::pathOf(m_app));
        testsupport::keepToOwner(testsupport::pathOf(m_bin));
        // Creates "sub dir" as well as "deeper", so the files below have their folders.
        fs::create_directories(m_project + native("sub dir/deeper"));
        testsupport::writeFile(m_project + "a.txt", "alpha");
        testsupport::writeFile(m_project + native("sub dir/b c.png"), "picture");
        testsupport::writeFile(m_project + native("sub dir/deeper/d.bin"), "data");
        // In the project but in none of the expected lists: a scan that picked it up would fail
        // the exact comparison in the first test.
        testsupport::writeFile(m_project + ".hidden", "not listed");
    }

    void installBuilder(const std::string& plan) {
        ASSERT_TRUE(testsupport::installStandIn(m_bin, plan)) << m_bin;
    }

    // Returns a fresh copy on each call, so a test can change one field for a run and still
    // compare with the unchanged values. With the popup on, the package holds one record more than
    // it has files.
    ProjectSettings settings() const {
        ProjectSettings s;
        s.ProjectPath = m_project;
        s.DestPath = m_dest;
        s.Language = "EN English";
        s.ProgramName = "My Game";
        s.Uid = "10203040";
        s.Version = "1";
        s.Minor = "0";
        s.SupportAllSymbians = true;
        s.PopupOn = true;
        s.PopupText = "Hello";
        s.DestDrive = "!";
        return s;
    }

    // The finishing timer, for at most 10 seconds.
    void tickUntilFinished() {
        // The loop also ends at once when start() left nothing to wait for, as after a refused
        // build. The ASSERT below leaves only this helper, not the test that called it.
        for (int i = 0; i < 1000 && m_run.waitingForBuilder(); ++i) {
            m_run.timerTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(m_run.waitingForBuilder());
    }

    // Follows the ProgramName and DestPath in settings(). A test that changes either has to build
    // its own path.
    std::string target() const { return m_dest + "My Game.sis"; }
    std::string log() const { return testsupport::readFile(m_app + native("/log.txt")); }

    // The order matters: m_tmp comes first because the paths are made from it, and m_run last
    // because its constructor is given the host, the services and the folders above. Destruction
    // runs the other way, so the run goes before what it was built from.
    testsupport::TempDir m_tmp;
    std::string m_app;
    std::string m_bin;
    std::string m_project;
    std::string m_dest;
    std::string m_state;
    // Lies outside the bin folder, so the copy survives the cleaning there and does not show up in
    // namesIn(m_bin).
    std::string m_captured;
    testsupport::FakeHost m_host;
    NativeClock m_clock;
    NativeProcessLauncher m_launcher;
    NativeDirectoryEnumerator m_dirs;
    BuildRun m_run;
};

// The full successful path, checked at each stage: the scan's list, the script, the package, the
// bin folder, the message and the log.
TEST_F(EndToEnd, PackageReachesTheDestinationAndTheBinFolderIsCleaned) {
    installBuilder(capturingBuilder(m_captured));
    m_run.start(settings());
    tickUntilFinished();

    // Entries are relative to the project, start with a backslash and use backslashes on every
    // platform. hostPathOf() turns them back into paths of the host.
    EXPECT_EQ(sorted(m_host.fileList), (std::vector<std::string>{"\\a.txt", "\\sub dir\\b c.png",
                                                                 "\\sub dir\\deeper\\d.bin"}));
    // Read from the captured copy, since the script in the bin folder is gone after a successful
    // build.
    const std::string script = testsupport::readFile(m_captured);
    EXPECT_EQ(script, packageScript(settings(), m_app, m_host.fileList, kNativeDialect));
    // The comparison above uses the same generator as the run, so it would not notice a path that
    // is wrong in both. This loop checks each entry against the disk and looks for its quoted path
    // in the script.
    for (const std::string& entry : m_host.fileList) {
        EXPECT_TRUE(testsupport::exists(hostPathOf(m_project, entry))) << entry;
        EXPECT_NE(script.find("\"" + hostPathOf(m_project, entry) + "\""), std::string::npos);
    }
    const sis::ReadResult read = sis::readPackageFile(target());
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.package.header.uid1, 0x10203040U);
    // Three files and the popup make 4 records.
    EXPECT_EQ(read.package.records.size(), m_host.fileList.size() + 1) << "files and the popup";
    // A successful run leaves neither the script, nor the builder's output, nor temp.sis behind.
    EXPECT_EQ(namesIn(m_bin), sorted({testsupport::builderFileName(), "popup.txt", "standin.txt"}));
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text, "Sis file created.");
    const std::string text = log();
    // 24 is the length of the expected ending: 11 for "Launch make", 4 for the two line ends, 7
    // for "All OK." and 2 for the last line end.
    EXPECT_EQ(text.substr(text.size() - 24), "Launch make\r\n\r\nAll OK.\r\n");
    EXPECT_TRUE(m_host.idle());
}

// With the destination set to the project folder, the first run puts its package where the second
// run scans.
TEST_F(EndToEnd, SecondBuildIntoTheProjectLeavesOutTheFirstPackage) {
    installBuilder(capturingBuilder(m_captured));
    ProjectSettings s = settings();
    s.DestPath = m_project;
    m_run.start(s);
    tickUntilFinished();
    // Without the first package on disk the second run would prove nothing, so this stops the
    // test.
    ASSERT_TRUE(testsupport::exists(m_project + "My Game.sis"));
    m_run.start(s);
    tickUntilFinished();
    // Still the three project files; a count of 4 would mean that the earlier package was listed.
    EXPECT_EQ(m_host.fileList.size(), 3u);
    // The closing quote limits the search to a quoted path that ends in the package's name.
    EXPECT_EQ(testsupport::readFile(m_captured).find("My Game.sis\""), std::string::npos);
    // The host keeps the messages of both runs, so the last one belongs to the second build.
    EXPECT_EQ(m_host.messages.back().text, "Sis file created.");
}

struct BuilderCase {
    const char* name;
    std::optional<std::string> builder; // none: the bin folder has no builder
    std::string output;                 // a line the builder's output must hold
};

using testsupport::PrintTo;

class EndToEndFailure : public EndToEnd, public testing::WithParamInterface<BuilderCase> {};

// Runs once with a builder that reports an error and once with none installed. Both must end in
// one message, an untouched target and the working files kept.
TEST_P(EndToEndFailure, KeepsTheEarlierPackageAndShowsTheBuildersOutput) {
    if (GetParam().builder) {
        installBuilder(*GetParam().builder);
    }
    // Known bytes at the target show whether a failed build overwrote or removed the earlier
    // package.
    testsupport::writeFile(target(), "earlier package");
    m_run.start(settings());
    tickUntilFinished();

    ASSERT_EQ(m_host.messages.size(), 1u);
    const std::string& shown = m_host.messages[0].text;
    // rfind() with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(shown.rfind("The package could not be built:\r\n\r\n", 0), 0u) << shown;
    EXPECT_NE(shown.find(GetParam().output), std::string::npos) << shown;
    EXPECT_NE(log().find("Launch make\r\n\r\nBuild failed:\r\n"), std::string::npos);
    EXPECT_NE(log().find(GetParam().output), std::string::npos);
    EXPECT_EQ(testsupport::readFile(target()), "earlier package");
    // A failed build keeps its script and the builder's output, where a successful one removes
    // them.
    EXPECT_TRUE(testsupport::exists(m_bin + "temp.pkg"));
    EXPECT_TRUE(testsupport::exists(m_bin + "res.txt"));
    EXPECT_TRUE(m_host.idle());
}

// Without a builder the text comes from the command interpreter and differs between systems, so
// only the command's name is expected.
const BuilderCase kFailures[] = {
    {"BuilderFails", kFailingBuilder, "temp.pkg(3) : error: file not found"},
    {"BuilderMissing", std::nullopt, "makesis"},
};

INSTANTIATE_TEST_SUITE_P(Builders, EndToEndFailure, testing::ValuesIn(kFailures),
                         bw::testsupport::CaseName());

// One point at which the host ends the run: the pause it happens at, how the log must end then,
// and whether the builder had run by that time.
struct EndingCase {
    const char* name;
    int pause;
    std::string logEnd;
    bool builderRan;
};

class EndToEndEnding : public EndToEnd, public testing::WithParamInterface<EndingCase> {};

TEST_P(EndToEndEnding, AbandonsTheRunAndLeavesAReadableLog) {
    installBuilder(capturingBuilder(m_captured));
    // Has to be set before start(), because the early case ends the run before the builder is
    // launched.
    m_host.endAtPause = GetParam().pause;
    m_run.start(settings());
    // The same wait as tickUntilFinished() but without its final ASSERT: the run is abandoned
    // here, so the test does not demand that the waiting has ended.
    for (int i = 0; i < 1000 && m_run.waitingForBuilder(); ++i) {
        m_run.timerTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string text = log();
    const std::string& end = GetParam().logEnd;
    // Guards the next line: with a log shorter than the expected ending, the unsigned subtraction
    // would wrap and substr() would throw.
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    // The build script and temp.sis appear together or not at all: both are there when the run
    // ended after the launch, neither when it ended before.
    EXPECT_EQ(testsupport::exists(m_bin + buildScriptName(kNativeDialect)), GetParam().builderRan);
    EXPECT_EQ(testsupport::exists(m_bin + "temp.sis"), GetParam().builderRan);
    // In both cases the run stops short of the finishing step, so nothing may reach the
    // destination and no message may claim a result.
    EXPECT_FALSE(testsupport::exists(m_bin + finishScriptName(kNativeDialect)));
    EXPECT_FALSE(testsupport::exists(target()));
    EXPECT_TRUE(m_host.messages.empty());
}

// Pause 3 comes after the language check is logged and before any script exists. Pause 12 comes
// once the builder has been launched, with its package still in the bin folder.
const EndingCase kEndings[] = {
    {"BeforeTheHeaderLine", 3, "  Language OK\r\n", false},
    {"BeforeTheFinishingScript", 12, "Launch make\r\n", true},
};

INSTANTIATE_TEST_SUITE_P(Pauses, EndToEndEnding, testing::ValuesIn(kEndings),
                         bw::testsupport::CaseName());

// What stands at the package's name and is no file: refused by name before the build starts,
// and left as it was, so that the package never lands inside a folder outside the destination.
struct TargetCase {
    const char* name;
    // Does two jobs: it selects what the test creates, and it is the wording expected in the
    // message. A change to one of these texts must fit both.
    const char* what;
};

// Prints the row's name alone, so a failing test is reported by its case and not by the raw bytes
// of the struct.
void PrintTo(const TargetCase& row, std::ostream* os) {
    *os << row.name;
}

class EndToEndTarget : public EndToEnd, public testing::WithParamInterface<TargetCase> {};

TEST_P(EndToEndTarget, ThatIsNoFileIsRefusedByNameAndLeftAlone) {
    const std::string what = GetParam().what;
    // Where the link case points. In every case this folder must still be empty at the end.
    const std::string elsewhere = m_tmp.folder("elsewhere");
    std::error_code ec;
    if (what == "a folder") {
        // The same path as target(), but made as a folder.
        m_tmp.folder("out dir/My Game.sis");
    } else if (what == "a link to a folder") {
        fs::create_directory_symlink(testsupport::pathOf(elsewhere), testsupport::pathOf(target()),
                                     ec);
    } else {
#ifdef _WIN32
        GTEST_SKIP() << "Windows has no FIFO or device to put in a folder";
#else
        const int made = what == "a FIFO" ? mkfifo(target().c_str(), 0600)
                                          : mknod(target().c_str(), S_IFCHR | 0600, makedev(1, 3));
        // errno is read straight after the call, before anything else can change it. Success gives
        // code 0, which tests as false below.
        ec = std::error_code(made == 0 ? 0 : errno, std::generic_category());
#endif
    }
    // Making a link or a device can need rights the test user lacks. That says nothing about the
    // build, so the case is skipped and not failed.
    if (ec) {
        GTEST_SKIP() << "cannot make " << what << " here: " << ec.message();
    }
    // symlink_status() looks at the link itself and not at the folder behind it, so a link
    // replaced by a real folder would show as a change.
    const fs::file_type before = fs::symlink_status(testsupport::pathOf(target())).type();
    installBuilder(capturingBuilder(m_captured));
    m_run.start(settings());
    tickUntilFinished();

    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text, std::string(checks::kTargetTaken) + what + ": " + target());
    EXPECT_FALSE(testsupport::exists(m_captured)) << "the builder ran";
    EXPECT_EQ(fs::symlink_status(testsupport::pathOf(target())).type(), before);
    EXPECT_TRUE(fs::is_empty(testsupport::pathOf(elsewhere)));
    if (what == "a folder") {
        EXPECT_TRUE(fs::is_empty(testsupport::pathOf(target())));
    }
    // Nothing may have been added beside the object either.
    EXPECT_EQ(namesIn(m_dest), std::vector<std::string>{"My Game.sis"});
    EXPECT_TRUE(m_host.idle());
}

const TargetCase kTargets[] = {
    {"Folder", "a folder"},
    {"LinkToAFolder", "a link to a folder"},
    {"Fifo", "a FIFO"},
    {"Device", "a device"},
};

INSTANTIATE_TEST_SUITE_P(Targets, EndToEndTarget, testing::ValuesIn(kTargets),
                         bw::testsupport::CaseName());

#ifndef _WIN32
// What a user who may write the destination plants at the name the copy once went to: a link
// to a file only the builder's user may write, and a FIFO. Neither is written to nor waited
// for, and both stay.
TEST_F(EndToEnd, NamesPlantedInTheDestinationRedirectNothing) {
    // Stands outside the destination, reachable from there only through the planted link.
    const std::string victim = m_tmp.path() + "/victim.sis";
    testsupport::writeFile(victim, "the victim's own bytes");
    fs::create_symlink(victim, m_dest + ".My Game.sis.part");
    // Opening a FIFO for writing blocks until there is a reader, and there is none here. A run
    // that used this name would hang instead of finishing.
    ASSERT_EQ(mkfifo((m_dest + ".Other.sis.part").c_str(), 0600), 0);
    installBuilder(capturingBuilder(m_captured));
    // Each program name meets one of the planted objects: "My Game" the link, "Other" the FIFO.
    for (const char* name : {"My Game", "Other"}) {
        ProjectSettings s = settings();
        s.ProgramName = name;
        m_run.start(s);
        tickUntilFinished();
        ASSERT_EQ(m_host.messages.back().text, "Sis file created.") << name;
        const std::string made = m_dest + name + ".sis";
        // Shows that the planted link was not itself moved to the package's name.
        EXPECT_FALSE(fs::is_symlink(made)) << made;
        EXPECT_TRUE(sis::readPackageFile(made).ok) << made;
    }
    EXPECT_EQ(testsupport::readFile(victim), "the victim's own bytes");
    EXPECT_TRUE(fs::is_symlink(m_dest + ".My Game.sis.part"));
    EXPECT_TRUE(fs::is_fifo(m_dest + ".Other.sis.part"));
    // The two planted names and the two packages, with no other working file left in the
    // destination.
    EXPECT_EQ(namesIn(m_dest),
              sorted({".My Game.sis.part", ".Other.sis.part", "My Game.sis", "Other.sis"}));
}

// A link to a file at the package's name: the rename replaces the link itself, and the file it
// named keeps its bytes.
TEST_F(EndToEnd, LinkToAFileAtTheTargetIsReplacedNotWrittenThrough) {
    const std::string linked = m_tmp.path() + "/linked.sis";
    testsupport::writeFile(linked, "the linked file's bytes");
    fs::create_symlink(linked, target());
    installBuilder(capturingBuilder(m_captured));
    m_run.start(settings());
    tickUntilFinished();
    ASSERT_EQ(m_host.messages.back().text, "Sis file created.");
    // Needed beside the next check, because reading the package would follow a link and succeed
    // just as well.
    EXPECT_FALSE(fs::is_symlink(target()));
    EXPECT_TRUE(sis::readPackageFile(target()).ok);
    EXPECT_EQ(testsupport::readFile(linked), "the linked file's bytes");
}

// The builder is ended part-way by the limit on the size of the files it may write, as a full
// disk ends a write: its half-written package goes with the rest of the failed build, and the
// files kept for inspection stay.
TEST_F(EndToEnd, BuilderEndedByTheFileSizeLimitLeavesNoHalfPackage) {
    installBuilder("makesis\n");
    fs::rename(m_bin + "makesis", m_bin + "makesis.real");
    testsupport::writeFile(m_bin + "makesis",
                           "ulimit -f 8\nexec '" + m_bin + "makesis.real' \"$@\"\n");
    // A newly written file has no execute permission, so it is set here.
    fs::permissions(m_bin + "makesis", fs::perms::owner_all);
    std::string noise(300000, '\0');
    // A fixed seed gives the same bytes on each run. The unsigned arithmetic wraps at 32 bits, and
    // the top byte is used because the low bits of such a generator repeat quickly. The first step
    // gives 3554416254, whose top byte is 211.
    std::uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    testsupport::writeFile(m_project + "noise.bin", noise);
    testsupport::writeFile(target(), "earlier package");
    m_run.start(settings());
    tickUntilFinished();

    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text.rfind("The package could not be built:", 0), 0u)
        << m_host.messages[0].text;
    EXPECT_EQ(testsupport::readFile(target()), "earlier package");
    // The script and the builder's output are there, but temp.sis must be absent.
    EXPECT_EQ(namesIn(m_bin), sorted({"makesis", "makesis.real", "popup.txt", "res.txt",
                                      "standin.txt", "temp.pkg"}));
    // The destination holds the earlier package and no partial copy next to it.
    EXPECT_EQ(namesIn(m_dest), std::vector<std::string>{"My Game.sis"});
}

// A file that is listed but cannot be read (a link to nothing, a pipe) is a failed check that
// names it, not the builder's "file not found" on a line of a script the user never wrote.
TEST_F(EndToEnd, ListedFilesThatCannotBeReadAreRefusedByName) {
    const std::string dangling = m_project + "gone.txt";
    const std::string pipe = m_project + native("sub dir/pipe");
    // The link's target does not exist, so the name appears in the folder listing but cannot be
    // opened.
    fs::create_symlink(m_tmp.path() + "/nothing here", dangling);
    // Placed in a subfolder, so the message has to give the full path and not just a name.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    installBuilder(capturingBuilder(m_captured));
    m_run.start(settings());
    tickUntilFinished();
    ASSERT_EQ(m_host.messages.size(), 1u);
    const std::string& message = m_host.messages[0].text;
    // The message opens with the number of refused files: 2, although the project also holds three
    // readable ones.
    EXPECT_EQ(message.rfind("2" + std::string(checks::kRefusedFiles), 0), 0U) << message;
    // Each path is searched for anywhere in the message, so the order in which the two are named
    // does not matter.
    for (const std::string& path : {dangling, pipe}) {
        EXPECT_NE(message.find(std::string(checks::kUnreadableFile) + path + ": "),
                  std::string::npos)
            << message;
    }
    EXPECT_FALSE(fs::exists(m_captured)) << "the builder never ran";
    EXPECT_FALSE(fs::exists(target()));
}
#endif

} // namespace
} // namespace bw
