// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sis6/reader.h"
#include "runfixture.h"
#include "settings/checks.h"
#include "tests/support/casename.h"
#include "tests/support/filesizelimit.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace bw {
namespace {

namespace fs = std::filesystem;
using testsupport::BuildRunTest;
using testsupport::openFilesBelow;

// The message of the error block, word for word.
const std::string kErrorMessage = "An error has occoured. Please send the file log.txt to "
                                  "support@boxwright.org to help me solve the problem.";

// Walks one build through both of its halves. start() writes the package file, the popup file and
// the log, then launches the builder and returns with the timer running. The first timer tick that
// finds the builder ended does the copy, tells the user and goes idle. Assertions before the tick
// describe the first half, those after it the second.
TEST_F(BuildRunTest, SuccessfulRunCopiesThePackageAndEndsIdle) {
    m_run->start(good());
    ASSERT_TRUE(m_run->waitingForBuilder());
    EXPECT_TRUE(m_host.timerOn());
    EXPECT_FALSE(m_host.mainEnabled());
    EXPECT_EQ(m_host.progress, successProgress());
    EXPECT_EQ(log(), logUntilLaunch());
    EXPECT_EQ(m_host.fileList, (std::vector<std::string>{"\\a.txt", "\\sub\\b c.png"}));
    // Exactly seven events after "list" are compared, from list + 1 up to but not including list +
    // 8. The two selections must fall between "Adding Files..." and "Done", one for each entry of
    // the file list. The assertion on end() comes first because stepping on from end() would be
    // undefined.
    const auto list = std::find(m_host.events.begin(), m_host.events.end(), "list");
    ASSERT_NE(list, m_host.events.end());
    EXPECT_EQ(std::vector<std::string>(list + 1, list + 8),
              (std::vector<std::string>{
                  std::string("progress   Source path is: " BW_SEP "proj" BW_SEP),
                  "progress   Destination path is: " + m_dest, "progress   Adding PopUp...",
                  "progress   Adding Files...", "select 0", "select 1", "progress     Done"}));
    // The left side of a file line is the path on this computer, so it uses the platform's
    // separator. The right side is the path on the phone and has backslashes on each platform.
    // Files follow in the order of the list shown in the window.
    EXPECT_EQ(testsupport::readFile(m_bin + "temp.pkg"),
              "#{\"Game\"},(0x10203040),1,0,0\r\n"
              "(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}\r\n"
              "\"" BW_SEP "proj" BW_SEP "a.txt\"-\"!:\\a.txt\"\r\n"
              "\"" BW_SEP "proj" BW_SEP "sub" BW_SEP "b c.png\"-\"!:\\sub\\b c.png\"\r\n");
    EXPECT_EQ(testsupport::readFile(m_bin + "popup.txt"), "Hi\r\n");
    ASSERT_EQ(m_fakes.launcher.started.size(), 1u);
    // The script is started by its full path but with the bin folder as working folder, so both
    // values are pinned.
    EXPECT_EQ(m_fakes.launcher.started[0].script, m_bin + BW_GO);
    EXPECT_EQ(m_fakes.launcher.started[0].folder, m_bin);
    EXPECT_TRUE(m_fakes.launcher.started[0].holdsLock) << "the builder must hold the folder too";

    // The hook reads the log at the moment the message is shown. Compared with the log after the
    // tick, this proves that "All OK." is written only once the message has been dealt with.
    std::string logAtMessage;
    m_host.onMessage = [&] { logAtMessage = log(); };
    // Remembers how many events the first half produced, so that the slice below holds only what
    // the tick added.
    const std::size_t before = m_host.events.size();
    m_run->timerTick();
    EXPECT_FALSE(m_run->waitingForBuilder());
    // The order matters here: the main window is enabled and the timer stopped before the message
    // appears, and the progress window is hidden after it. A timer still running behind the
    // message could tick into a run that is already finishing.
    EXPECT_EQ(std::vector<std::string>(m_host.events.begin() + static_cast<long>(before),
                                       m_host.events.end()),
              (std::vector<std::string>{
                  "progress     Done", "progress Copy the file and delete the temp(s)...",
                  "progress     Done", "main on", "timer off", "message Done.", "hide"}));
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text, "Sis file created.");
    EXPECT_EQ(m_host.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(logAtMessage, logUntilLaunch());
    EXPECT_EQ(log(), logUntilLaunch() + "\r\nAll OK.\r\n");
    EXPECT_TRUE(m_host.idle());
    // The destination must hold the very bytes the builder made, not merely a file of the right
    // name.
    EXPECT_EQ(testsupport::readFile(target()), testsupport::soundPackage());
    // The second launch is the finishing script. Like the builder it must hold the folder lock, so
    // the folder stays claimed until the script is through.
    ASSERT_EQ(m_fakes.launcher.started.size(), 2u);
    EXPECT_EQ(m_fakes.launcher.started[1].script, m_bin + BW_DEL);
    EXPECT_TRUE(m_fakes.launcher.started[1].holdsLock);
    EXPECT_NO_FILES_OPEN_BELOW(m_tmp.path());
}

// Guards the finishing step against being entered twice. Ticks can arrive while the builder still
// runs, during the pauses inside the finishing step itself, and after it is over; none of these
// may start it again.
TEST_F(BuildRunTest, TicksBeforeTheBuilderEndsDoNothingAndTheFinishingStepRunsOnce) {
    m_fakes.launcher.ended = false;
    m_run->start(good());
    const std::size_t handedOver = m_host.events.size();
    for (int i = 0; i < 3; ++i) {
        m_run->timerTick();
    }
    EXPECT_EQ(m_host.events.size(), handedOver);
    EXPECT_TRUE(m_run->waitingForBuilder());

    m_fakes.launcher.ended = true;
    int nestedTicks = 0;
    // Each pause of the run fires another tick from within, as a window's message loop could.
    // Without a guard in the run, the nested call would find the builder ended and finish a second
    // time.
    m_host.onPause = [&] {
        ++nestedTicks;
        m_run->timerTick();
    };
    m_run->timerTick();
    // This tick comes after the run is complete and must change nothing.
    m_run->timerTick();
    // Shows that the hook really ran during the finishing step; with no nested ticks the counts
    // below would prove nothing about re-entry.
    EXPECT_GE(nestedTicks, 3);
    // The finishing step adds three progress lines: "Done" for the builder, the copy line, and
    // "Done" for the copy. A second pass would make it more.
    EXPECT_EQ(m_host.progress.size(), successProgress().size() + 3);
    EXPECT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_fakes.launcher.started.size(), 2u);
    EXPECT_EQ(log(), logUntilLaunch() + "\r\nAll OK.\r\n");
}

// The same run object is used twice. The progress list keeps growing across runs, so the expected
// count is doubled, while the log on disk holds the last run alone.
TEST_F(BuildRunTest, SecondRunReplacesTheLogAndAddsItsLinesBelowTheFirst) {
    m_run->start(good());
    finishWithTicks();
    m_run->start(good());
    finishWithTicks();
    EXPECT_EQ(m_host.progress.size(), 2 * (successProgress().size() + 3));
    EXPECT_EQ(log(), logUntilLaunch() + "\r\nAll OK.\r\n");
}

// What the package reader says of `bytes`.
std::string unsoundReason(const std::string& bytes) {
    // The expected reason is taken from the reader itself, so the case table follows its wording.
    // This runs while kBuilderCases is initialized, before main, so it must not come to depend on
    // objects of other source files, whose initialization order is not fixed.
    return sis::readPackage(std::vector<std::uint8_t>(bytes.begin(), bytes.end())).error;
}

// One way for the builder to fail. The test derives the expected message, log and folder contents
// from these fields.
struct BuilderCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    // Returned by the builder as its exit status. Zero alone does not mean success: two of the
    // cases end with 0 and still have to be reported.
    int status;
    int outputLines;
    bool stalePackage;  // a temp.sis of an earlier run lies in the bin folder
    bool writesPackage; // the builder leaves a temp.sis however it ends
    std::string reason; // shown and logged before the builder's lines
};

using testsupport::PrintTo;

// Joins the fixture with the parameter interface, so that the test body can use the fixture's
// members and GetParam() together.
class FailedBuilder : public BuildRunTest, public testing::WithParamInterface<BuilderCase> {};

// Runs a build whose builder fails in the given way, over a destination that already has a
// package. The failure must be shown and logged, the earlier package must survive untouched, and
// the finishing script must not be started.
TEST_P(FailedBuilder, IsReportedAndLeavesTheEarlierPackage) {
    const BuilderCase c = GetParam();
    std::string output;
    for (int i = 1; i <= c.outputLines; ++i) {
        output += "line " + std::to_string(i) + "\n";
    }
    // The lambda refers to output and c instead of copying them, so both have to live until
    // finishWithTicks() has returned. Its result is what the run sees as the builder's exit
    // status.
    m_builder = [&] {
        testsupport::writeFile(m_bin + "res.txt", output);
        // The builder writes its package under a name of its own first.
        testsupport::writeFile(m_bin + ".temp.sis.5f3a.tmp", "half a package");
        if (c.writesPackage) {
            testsupport::writeFile(m_bin + "temp.sis", "half a package");
        }
        return c.status;
    };
    // Put there before the run so that the end of the test can tell whether a failed build touched
    // the destination.
    testsupport::writeFile(target(), "earlier package");
    // A leftover temp.sis could pass for the result of a builder that ends with 0 and writes
    // nothing. The run has to get rid of it before it trusts the name.
    if (c.stalePackage) {
        testsupport::writeFile(m_bin + "temp.sis", "stale");
    }
    m_run->start(good());
    finishWithTicks();

    // Message and log are built side by side because they differ: the message is cut short, the
    // log is complete. The message also puts its line breaks before each line, the log after it.
    std::string shown = "The package could not be built:\r\n";
    std::string logged;
    if (!c.reason.empty()) {
        shown += "\r\n" + c.reason;
        logged += c.reason + "\r\n";
    }
    for (int i = 1; i <= c.outputLines; ++i) {
        // The message takes at most twenty lines of the builder's output. With 25 lines, 1 to 20
        // are shown and logged, and 21 to 25 are found in the log alone.
        if (i <= 20) {
            shown += "\r\nline " + std::to_string(i);
        }
        logged += "line " + std::to_string(i) + "\r\n";
    }
    // A blank line sets off the last sentence, which tells the user what the destination now
    // holds. It names the earlier package because one was written there above; with an empty
    // destination the wording is different.
    shown += "\r\n\r\nThe destination still has the earlier package: " + target();
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text, shown);
    EXPECT_EQ(m_host.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(m_host.messages[0].title, "Error");
    EXPECT_EQ(m_host.progress.back(), "    Failed");
    EXPECT_EQ(log(), logUntilLaunch() + "\r\nBuild failed:\r\n" + logged);
    EXPECT_EQ(testsupport::readFile(target()), "earlier package");
    // Kept to be looked at; the rest of the run and the builder goes.
    EXPECT_EQ(testsupport::namesIn(m_bin),
              (std::vector<std::string>{"popup.txt", "res.txt", "temp.pkg"}));
    // Nothing but the earlier package may lie in the destination, not even a temporary made for a
    // copy.
    EXPECT_EQ(testsupport::namesIn(m_dest), std::vector<std::string>{"Game.sis"});
    // One launch means the builder only: after a failed build the finishing script is never
    // reached.
    EXPECT_EQ(m_fakes.launcher.started.size(), 1u);
    EXPECT_TRUE(m_host.idle());
    EXPECT_FALSE(m_run->waitingForBuilder());
}

// The cases cover a bad status with long output, a good status without a package, a bad status
// with one, and a good status with one that cannot be read. Status 137 is how a shell reports a
// process killed by signal 9 (128 + 9). The text given to unsoundReason() must stay the same as
// what the builder lambda writes to temp.sis, or the expected reason no longer fits.
const BuilderCase kBuilderCases[] = {
    {"ExitOneWithLongOutput", 1, 25, false, false, ""},
    {"ExitZeroWithoutPackage", 0, 2, true, false, ""},
    {"KilledAfterWritingAPackage", 137, 1, false, true, ""},
    // Ends well but leaves what no reader takes: the earlier package must not be replaced.
    {"ExitZeroWithAnUnsoundPackage", 0, 1, false, true,
     "The built package is not sound: " + unsoundReason("half a package")},
};

// The last argument is the name generator, which gives each case a readable name in place of an
// index.
INSTANTIATE_TEST_SUITE_P(Builders, FailedBuilder, testing::ValuesIn(kBuilderCases),
                         bw::testsupport::CaseName());

// The finishing script reports success but copies nothing. The run may not go by the status alone:
// it has to compare the destination with the built bytes and report the difference.
TEST_F(BuildRunTest, CopyThatDidNotHappenIsReported) {
    m_finisher = [] { return 0; };
    m_run->start(good());
    finishWithTicks();
    ASSERT_EQ(m_host.messages.size(), 1u);
    const std::string why = "The copy does not hold the bytes that were built.";
    // No earlier package was written in this test, so the last sentence says that the destination
    // has none.
    EXPECT_EQ(m_host.messages[0].text, "The package could not be copied to " + target() + "\r\n" +
                                           why + "\r\nThe destination has no package: " + target());
    EXPECT_EQ(m_host.messages[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(fs::is_empty(m_dest)) << "the empty temporary is left";
    // The reason comes first and "Copy failed." closes the log; the success line "All OK." must
    // not appear.
    EXPECT_EQ(log(), logUntilLaunch() + "\r\n" + why + "\r\nCopy failed.\r\n");
    EXPECT_TRUE(m_host.idle());
}

// The builder succeeds here, and the failure comes when the run writes its finishing script. The
// run must report this as a failed copy instead of launching whatever lies at that path.
TEST_F(BuildRunTest, FinishScriptThatCannotBeWrittenIsNotStarted) {
#ifdef _WIN32
    GTEST_SKIP() << "the system's reason differs on Windows (its C runtime gives EIO or EACCES "
                    "here); checked on POSIX";
#endif

    // A folder in the script's place: neither removable nor writable as a file.
    testsupport::writeFile(m_tmp.folder("wiz" BW_SEP "bin" BW_SEP BW_DEL) + BW_SEP "keep", "x");
    // The file "keep" inside the folder is what makes its removal fail with ENOTEMPTY; an empty
    // folder could simply be removed.
    m_run->start(good());
    finishWithTicks();
    ASSERT_EQ(m_fakes.launcher.started.size(), 1u);
    ASSERT_EQ(m_host.messages.size(), 1u);
    // The system's wording is asked for at run time, as it varies between C libraries.
    const std::string why =
        "Cannot replace " + m_bin + "del.sh: " + std::generic_category().message(ENOTEMPTY);
    EXPECT_EQ(m_host.messages[0].text, "The package could not be copied to " + target() + "\r\n" +
                                           why + "\r\nThe destination has no package: " + target());
    EXPECT_TRUE(fs::is_empty(m_dest)) << "the temporary made for the copy is left";
    EXPECT_EQ(log(), logUntilLaunch() + "\r\n" + why + "\r\nCopy failed.\r\n");
}

// Checks that fail, with the progress lines and run log lines that come before them.
struct CheckCase {
    const char* name;
    // Spoils either the settings or the faked folder listings, starting from a project that would
    // build.
    std::function<void(ProjectSettings&, testsupport::FakeDirs&)> change;
    std::string message;
    // How many of the successful run's progress lines appear before the check fails; it must not
    // exceed their number, as the test cuts the expected list there.
    int progressLines;   // of the successful run's, in order
    std::string logTail; // after the run log's opening writes
    // Expected content of temp.pkg. No value means that neither temp.pkg nor popup.txt may exist,
    // while an empty string means that the file was created but nothing was written to it yet.
    std::optional<std::string> pkg;
};

// The log up to the checks of name, UID and version. Those come after the language line, so a
// project without a name still logs "Language OK".
const std::string kUpToLanguage = "popup file\r\nCreating Package file...\r\n  Language OK\r\n";
// What temp.pkg holds once the header checks have passed: the header and the product line, with no
// files yet.
const std::string kPkgToSource =
    "#{\"Game\"},(0x10203040),1,0,0\r\n(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}\r\n";

// The cases follow the order of the run's checks. A missing destination stops it before any
// progress line, a bad header field after two lines, and a bad source, destination or file after
// three. The later a check comes, the more is already in the log and in temp.pkg.
const CheckCase kCheckCases[] = {
    {"NoDestination", [](auto& s, auto&) { s.DestPath.clear(); },
     std::string(checks::kNoDestination), 0, "", std::nullopt},
    {"NoName", [](auto& s, auto&) { s.ProgramName.clear(); }, std::string(checks::kNoName), 2,
     kUpToLanguage, ""},
    {"NameWithSlash", [](auto& s, auto&) { s.ProgramName = "a/b"; }, std::string(checks::kBadName),
     2, kUpToLanguage, ""},
    {"LanguageLineKeptBeforeNoUid",
     [](auto& s, auto&) {
         // With a language set, its line is written before the UID is looked at. Only the code
         // before the space goes in, so "FI Finnish" gives "&FI" and a blank line, and then the
         // missing UID stops the run.
         s.Uid.clear();
         s.Language = "FI Finnish";
     },
     std::string(checks::kNoUid), 2, kUpToLanguage, "&FI\r\n\r\n"},
    {"SevenCharacterUid", [](auto& s, auto&) { s.Uid = "1020304"; }, std::string(checks::kShortUid),
     2, kUpToLanguage, ""},
    // The builder would stop at the header line it cannot read; the check names the box.
    {"UidNotHexadecimal", [](auto& s, auto&) { s.Uid = "ZZZZZZZZ"; },
     std::string(checks::kUidNotHex) + "\"ZZZZZZZZ\"", 2, kUpToLanguage, ""},
    {"VersionLetter", [](auto& s, auto&) { s.Version = "a"; },
     std::string(checks::kBadVersion) + "\"a\"", 2, kUpToLanguage, ""},
    {"MinorPastTheHeadersRange", [](auto& s, auto&) { s.Minor = "65536"; },
     std::string(checks::kBadMinor) + "\"65536\"", 2, kUpToLanguage, ""},
    {"NoSource", [](auto& s, auto&) { s.ProjectPath.clear(); }, std::string(checks::kNoSource), 3,
     kUpToLanguage + "  UID OK\r\n", kPkgToSource},
    {"SourceWithQuote", [](auto& s, auto&) { s.ProjectPath = BW_SEP "pr\"oj" BW_SEP; },
     std::string(checks::kBadSourcePath) + BW_SEP "pr\"oj" BW_SEP, 3,
     kUpToLanguage + "  UID OK\r\n", kPkgToSource},
    {"DestinationWithControlCharacter",
     [](auto& s, auto&) { s.DestPath = BW_SEP "out\x01" BW_SEP; },
     std::string(checks::kBadDestPath) + BW_SEP "out\x01" BW_SEP, 3, kUpToLanguage + "  UID OK\r\n",
     kPkgToSource},
    {"FileWithQuote",
     [](auto&, auto& dirs) {
         // Paths stand between quotes in the package file, so a quote within a name would end the
         // path early. The false marks the entry as a file; folders have true.
         dirs.searches[BW_SEP "proj" BW_SEP "sub" BW_SEP "*"].push_back({"q\"x.txt", false});
     },
     std::string(checks::kBadFileName) + BW_SEP "proj" BW_SEP "sub" BW_SEP "q\"x.txt", 3,
     kUpToLanguage + "  UID OK\r\n", kPkgToSource},
    {"FileNotUtf8",
     [](auto&, auto& dirs) {
         // The byte E9 followed by a dot is not valid UTF-8. The message spells it as \xE9, so the
         // message itself remains valid text.
         dirs.searches[BW_SEP "proj" BW_SEP "sub" BW_SEP "*"].push_back({"caf\xe9.txt", false});
     },
     std::string(checks::kNotUtf8) + BW_SEP "proj" BW_SEP "sub" BW_SEP "caf\\xE9.txt", 3,
     kUpToLanguage + "  UID OK\r\n", kPkgToSource},
    {"FolderNotUtf8",
     [](auto&, auto& dirs) {
         // The bad byte is in the folder's name, yet the refusal names the file below it. The
         // folder therefore needs a listing of its own with a file in it. The r after \xfc is not
         // a hexadecimal digit, so the escape ends where it should; a letter from a to f there
         // would be swallowed.
         dirs.searches[BW_SEP "proj" BW_SEP "*"].push_back({"d\xfcr", true});
         dirs.searches[BW_SEP "proj" BW_SEP "d\xfcr" BW_SEP "*"] = {{"a.txt", false}};
     },
     std::string(checks::kNotUtf8) + BW_SEP "proj" BW_SEP "d\\xFCr" BW_SEP "a.txt", 3,
     kUpToLanguage + "  UID OK\r\n", kPkgToSource},
    {"FileWithBackslash",
     [](auto&, auto& dirs) {
         // A backslash is an ordinary character in a POSIX file name but separates folders on the
         // phone, so this one file would turn into b.txt in a folder a.
         dirs.searches[BW_SEP "proj" BW_SEP "*"].push_back({"a\\b.txt", false});
     },
     std::string(checks::kBadFileName) + BW_SEP "proj" BW_SEP "a\\b.txt", 3,
     kUpToLanguage + "  UID OK\r\n", kPkgToSource},
    // A folder the scan could not enumerate would be missing from the package.
    {"UnreadableFolder",
     [](auto&, auto& dirs) {
         // Listed as a folder but given no listing of its own, which is how the scan comes to find
         // it unreadable.
         dirs.searches[BW_SEP "proj" BW_SEP "*"].push_back({"locked", true});
     },
     std::string(checks::kUnreadableFolder) + BW_SEP "proj" BW_SEP "locked", 3,
     kUpToLanguage + "  UID OK\r\n", kPkgToSource},
    {"NameThePhoneRefuses",
     [](auto&, auto& dirs) {
         dirs.searches[BW_SEP "proj" BW_SEP "sub" BW_SEP "*"].push_back({"q?.txt", false});
     },
     std::string(checks::kPhoneCantHold) + " (it holds the character ?): " BW_SEP "proj" BW_SEP
                                           "sub" BW_SEP "q?.txt",
     3, kUpToLanguage + "  UID OK\r\n", kPkgToSource},
    {"DeviceName",
     [](auto&, auto& dirs) {
         // Windows reserves names such as AUX even when an extension follows, so "aux.txt" is
         // refused although the phone itself could hold it.
         dirs.searches[BW_SEP "proj" BW_SEP "*"].push_back({"aux.txt", false});
     },
     std::string(checks::kUnpackerCantHold) +
         " (\"aux.txt\" is a reserved device name there: a rule of the computer, not of the "
         "phone): " BW_SEP "proj" BW_SEP "aux.txt",
     3, kUpToLanguage + "  UID OK\r\n", kPkgToSource},
    // "!:\" and the entry: 256 characters pass, 257 do not.
    {"PhonePathPastTheLongest",
     [](auto&, auto& dirs) {
         // This entry comes to 3 + 253 = 256 characters and has to pass. The next is 3 + 254 = 257
         // and is the only one refused; with two refusals the message would turn into a counted
         // list.
         dirs.searches[BW_SEP "proj" BW_SEP "*"].push_back({std::string(253, 'n'), false});
         dirs.searches[BW_SEP "proj" BW_SEP "*"].push_back({std::string(254, 'm'), false});
     },
     std::string(checks::kPhoneCantHold) +
         " (it is 257 characters long, and the phone takes at most 256): " BW_SEP "proj" BW_SEP +
         std::string(254, 'm'),
     3, kUpToLanguage + "  UID OK\r\n", kPkgToSource},
    {"SamePhonePathInOtherCase",
     [](auto&, auto& dirs) {
         // "A.app" and "a.APP" are two files here but one path on the phone, which ignores case.
         // The message names both, in the order in which they were listed.
         dirs.searches[BW_SEP "proj" BW_SEP "*"].push_back({"A.app", false});
         dirs.searches[BW_SEP "proj" BW_SEP "sub" BW_SEP "*"].push_back({"x", false});
         dirs.searches[BW_SEP "proj" BW_SEP "*"].push_back({"a.APP", false});
     },
     std::string(checks::kSamePhonePath) + BW_SEP "proj" BW_SEP "A.app and " BW_SEP "proj" BW_SEP
                                                  "a.APP",
     3, kUpToLanguage + "  UID OK\r\n", kPkgToSource},
};

// One build names every refused file: the message the first twenty with a count of the rest,
// the run log every one, after the lines written before the check.
TEST_F(BuildRunTest, EveryRefusedFileIsNamedInOneMessage) {
    // The two counts lie on either side of the limit of twenty: 2 are shown in full, while 25 give
    // twenty lines and "and 5 more".
    for (const std::size_t bad : {std::size_t{2}, std::size_t{25}}) {
        SCOPED_TRACE(bad);
        auto& top = m_fakes.dirs.searches[BW_SEP "proj" BW_SEP "*"];
        // Assigning the listing drops the sub folder and whatever the previous round added.
        // Aux.txt is the first refused file and the loop adds bad - 1 others, so bad files are
        // refused in all; a.txt remains as one that is accepted.
        top = {{"a.txt", false}, {"Aux.txt", false}};
        for (std::size_t i = 1; i < bad; ++i) {
            top.push_back({"what" + std::to_string(i) + "?.rsc", false});
        }
        m_run->start(good());
        // The expected refusals are in listing order, which is also the order in the message and
        // in the log.
        std::vector<std::string> refusals = {
            std::string(checks::kUnpackerCantHold) +
            " (\"Aux.txt\" is a reserved device name there: a rule of the computer, not of the "
            "phone): " BW_SEP "proj" BW_SEP "Aux.txt"};
        for (std::size_t i = 1; i < bad; ++i) {
            refusals.push_back(std::string(checks::kPhoneCantHold) +
                               " (it holds the character ?): " BW_SEP "proj" BW_SEP "what" +
                               std::to_string(i) + "?.rsc");
        }
        std::string message = std::to_string(bad) + std::string(checks::kRefusedFiles);
        std::string logged;
        for (std::size_t i = 0; i < refusals.size(); ++i) {
            if (i < 20) {
                message += "\r\n" + refusals[i];
            }
            // Outside the limit above on purpose: the log must have all the refusals, including
            // those the message only counts.
            logged += refusals[i] + "\r\n";
        }
        if (bad > 20) {
            message += "\r\nand " + std::to_string(bad - 20) + " more, which the run log lists";
        }
        ASSERT_EQ(m_host.messages.size(), 1u);
        EXPECT_EQ(m_host.messages[0].text, message);
        // Compares the whole log, so this also shows that the second round's log replaced the
        // first one's.
        EXPECT_EQ(log(), logHead(good()) + kUpToLanguage + "  UID OK\r\n" + logged);
        EXPECT_TRUE(m_host.idle());
        EXPECT_TRUE(m_fakes.launcher.started.empty());
        // The host gathers messages over all runs; without clearing, the next round would find
        // two.
        m_host.messages.clear();
    }
}

class FailedCheck : public BuildRunTest, public testing::WithParamInterface<CheckCase> {};

// A failed check must leave the run as if it had never been started: idle, files closed, nothing
// launched. The second half proves it by starting a good project on the same run object, without a
// tick in between.
TEST_P(FailedCheck, EndsIdleAndANewRunWorksAtOnce) {
#ifdef _WIN32
    // The name is a plain character pointer; making it a string compares the text instead of the
    // address.
    if (std::string(GetParam().name) == "FileWithBackslash") {
        GTEST_SKIP() << "a backslash separates folders on Windows: no file name holds one";
    }
#endif
    const CheckCase& c = GetParam();
    ProjectSettings s = good();
    // The settings are a local copy, but the listings belong to the fixture, so the change to them
    // has to be undone before the second run below.
    c.change(s, m_fakes.dirs);
    m_run->start(s);

    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text, c.message);
    EXPECT_EQ(m_host.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(m_host.messages[0].title, "Error");
    const auto all = successProgress();
    // The refused run shows the same lines as a successful one up to the failed check, and no
    // "Failed" line after them.
    EXPECT_EQ(m_host.progress,
              std::vector<std::string>(all.begin(), all.begin() + c.progressLines));
    EXPECT_EQ(log(), logHead(s) + c.logTail);
    // Where temp.pkg exists, popup.txt must be complete too, because it is written first.
    if (c.pkg) {
        EXPECT_EQ(testsupport::readFile(m_bin + "temp.pkg"), *c.pkg);
        EXPECT_EQ(testsupport::readFile(m_bin + "popup.txt"), "Hi\r\n");
    } else {
        EXPECT_FALSE(testsupport::exists(m_bin + "temp.pkg"));
        EXPECT_FALSE(testsupport::exists(m_bin + "popup.txt"));
        // The message is the sole event: the run neither disabled the main window nor showed the
        // progress window before it refused.
        EXPECT_EQ(m_host.events, std::vector<std::string>{"message Error"});
    }
    EXPECT_TRUE(m_host.idle());
    EXPECT_FALSE(m_run->waitingForBuilder());
    EXPECT_TRUE(m_fakes.launcher.started.empty());
    EXPECT_NO_FILES_OPEN_BELOW(m_tmp.path());

    // Takes away whatever the case planted. A listing for another folder may remain in the map,
    // but nothing leads to it once the top listing names a.txt alone.
    m_fakes.dirs.searches.erase(BW_SEP "proj" BW_SEP "sub" BW_SEP "*");
    m_fakes.dirs.searches[BW_SEP "proj" BW_SEP "*"] = {{"a.txt", false}};
    m_run->start(good());
    EXPECT_TRUE(m_run->waitingForBuilder());
    // The count covers both runs, so 1 also confirms that the refused run launched nothing.
    EXPECT_EQ(m_fakes.launcher.started.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Checks, FailedCheck, testing::ValuesIn(kCheckCases),
                         bw::testsupport::CaseName());

// A failure to write is not a failed check. It ends in the error block, which logs the error under
// "Error!!!", points the user to the log file and does not return the windows to idle.
TEST_F(BuildRunTest, PopupFileThatCannotBeWrittenEndsInTheErrorBlock) {
#ifdef _WIN32
    GTEST_SKIP() << "the system's reason differs on Windows (its C runtime gives EIO or EACCES "
                    "here); checked on POSIX";
#endif

    // A folder in the file's place: neither removable nor writable as a file.
    testsupport::writeFile(m_tmp.folder("wiz" BW_SEP "bin" BW_SEP "popup.txt") + BW_SEP "keep",
                           "x");
    m_run->start(good());
    // The error number stands directly before the text with no space between, so on Linux, where
    // ENOTEMPTY is 39, the line begins "39Cannot replace".
    const std::string error = std::to_string(ENOTEMPTY) + "Cannot replace " + m_bin +
                              "popup.txt: " + std::generic_category().message(ENOTEMPTY);
    EXPECT_EQ(log(), logHead(good()) + "popup file\r\n\r\n\r\nError!!!\r\n" + error + "\r\n");
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text, kErrorMessage + "\r\n" + m_app + BW_SEP "log.txt");
    EXPECT_EQ(m_host.messages[0].title, "Error");
    // Unlike after a failed check, the main window stays disabled and the progress window stays
    // open; only the timer is off.
    EXPECT_FALSE(m_host.mainEnabled());
    EXPECT_TRUE(m_host.progressShown());
    EXPECT_FALSE(m_host.timerOn());
    EXPECT_TRUE(m_fakes.launcher.started.empty());
}

// The launcher refuses to start the builder after everything has been written, so the full log up
// to the launch comes before the error block. There is no system error number in this case, and -1
// stands in its place.
TEST_F(BuildRunTest, RefusedStartEndsInTheErrorBlockWithTheTimerOff) {
    m_fakes.launcher.refusal = "Cannot run /bin/sh for x: No such file or directory";
    m_run->start(good());
    EXPECT_EQ(log(),
              logUntilLaunch() + "\r\n\r\nError!!!\r\n-1" + m_fakes.launcher.refusal + "\r\n");
    // With the timer left on, a later tick could take the builder that never ran for one that has
    // ended.
    EXPECT_FALSE(m_host.timerOn());
    EXPECT_FALSE(m_run->waitingForBuilder());
    EXPECT_EQ(m_host.messages.size(), 1u);
}

#ifndef _WIN32
// Links planted at the names of the run's files, to a file of someone else's: the run makes its
// own files in their place, and the file behind each link stays as it was.
TEST_F(BuildRunTest, LinksPlantedAtTheRunsFilesAreReplacedNotFollowed) {
    // Its content is compared after the start and again after the finish, since either half could
    // write through a link.
    const std::string victim = m_tmp.path() + BW_SEP "victim.txt";
    testsupport::writeFile(victim, "not the run's");
    const std::string names[] = {m_app + BW_SEP "log.txt", m_bin + "temp.pkg", m_bin + "popup.txt",
                                 m_bin + BW_GO};
    for (const std::string& name : names) {
        fs::create_symlink(victim, name);
    }
    // This link points to a file that does not exist. Creating the lock file through the link
    // would bring the target into being, so its existence gives such a step away.
    const std::string missing = m_tmp.path() + BW_SEP "made-through-the-lock-link";
    fs::create_symlink(missing, m_app + BW_SEP "build.lock");
    m_run->start(good());
    // On failure the run's own message is printed, as it says which file could not be made.
    ASSERT_TRUE(m_run->waitingForBuilder())
        << (m_host.messages.empty() ? "" : m_host.messages[0].text);
    EXPECT_EQ(testsupport::readFile(victim), "not the run's");
    EXPECT_FALSE(testsupport::exists(missing)) << "the lock file was made through a link";
    for (const std::string& name : names) {
        // is_symlink() looks at the name itself without following it, so this checks that a real
        // file took the link's place.
        EXPECT_FALSE(fs::is_symlink(name)) << name;
    }
    EXPECT_FALSE(fs::is_symlink(m_app + BW_SEP "build.lock"));
    EXPECT_EQ(log(), logUntilLaunch());
    finishWithTicks();
    EXPECT_EQ(m_host.messages.back().text, "Sis file created.");
    EXPECT_EQ(testsupport::readFile(victim), "not the run's");
}

// A file system that takes no more bytes: the first write of the run log fails.
TEST_F(BuildRunTest, LogThatCannotBeWrittenIsToldInTheErrorMessage) {
    std::string text;
    {
        // The inner block limits the file size during start() alone, so that the assertions below
        // and whatever they print are not subject to it. With a limit of 0, creating the log still
        // works but its first byte fails with EFBIG.
        const testsupport::FileSizeLimit full(0);
        ASSERT_TRUE(full.set());
        m_run->start(good());
    }
    ASSERT_EQ(m_host.messages.size(), 1u);
    // The usual hint to look at the log would be of no use here, so the message itself carries the
    // reason why the log could not be written.
    EXPECT_EQ(m_host.messages[0].text,
              kErrorMessage + "\r\nThe run log could not be written: Cannot write " + m_app +
                  BW_SEP "log.txt: " + std::generic_category().message(EFBIG));
    EXPECT_EQ(m_host.events, std::vector<std::string>{"message Error"});
    EXPECT_NO_FILES_OPEN_BELOW(m_tmp.path());
}
#endif

// Sets up its own host, services and run without the fixture, with a folder in the log's place
// from the outset. The program name is left empty, so the expected message also shows that the log
// is opened before the name is checked.
TEST(BuildRunLog, LogThatCannotBeCreatedIsToldInTheErrorMessage) {
#ifdef _WIN32
    GTEST_SKIP() << "the system's reason differs on Windows (its C runtime gives EIO or EACCES "
                    "here); checked on POSIX";
#endif

    testsupport::TempDir tmp;
    testsupport::FakeHost host;
    testsupport::FakeServices fakes;
    const std::string app = tmp.folder("wiz");
    tmp.folder("wiz" BW_SEP "bin");
    // Opening a folder for writing gives EISDIR, the reason expected in the message.
    tmp.folder("wiz" BW_SEP "log.txt"); // a folder where the log should be
    BuildRun run(host, fakes.services(app, tmp.path() + BW_SEP "state"));
    ProjectSettings s;
    s.DestPath = BW_SEP "out" BW_SEP;
    run.start(s);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              kErrorMessage + "\r\nThe run log could not be written: Cannot create " + app +
                  BW_SEP "log.txt: " + std::generic_category().message(EISDIR));
    EXPECT_EQ(host.events, std::vector<std::string>{"message Error"});
}

// Spellings relative to the temporary folder; "proj" holds the files, "link" points to it.
struct OwnPackageCase {
    const char* name;
    std::string projectPath;
    std::string destPath;
    std::vector<std::string> kept;
};

class OwnPackage : public BuildRunTest, public testing::WithParamInterface<OwnPackageCase> {};

TEST_P(OwnPackage, IsLeftOutOfItsOwnFileList) {
    const OwnPackageCase& c = GetParam();
    const std::string root = m_tmp.path() + BW_SEP;
    const std::string proj = m_tmp.folder("proj") + BW_SEP;
    m_tmp.folder("proj" BW_SEP "sub");
    for (const char* name : {"Game.sis", "a.txt", "Other.sis", "sub" BW_SEP "Game.sis"}) {
        testsupport::writeFile(proj + name, name);
    }
    fs::create_hard_link(proj + "Game.sis", proj + "second name.sis");
    std::error_code linkError;
    fs::create_directory_symlink(proj, root + "link", linkError);
    if (linkError && (c.projectPath + c.destPath).find("link") != std::string::npos) {
        GTEST_SKIP() << "this system makes no symbolic links here: " << linkError.message();
    }
    // The enumeration as the system would give it for the project's spelling.
    const std::string listed = root + c.projectPath;
    m_fakes.dirs.searches.clear();
    m_fakes.dirs.searches[listed + "*"] = {{"Game.sis", false},
                                           {"a.txt", false},
                                           {"Other.sis", false},
                                           {"second name.sis", false},
                                           {"sub", true}};
    m_fakes.dirs.searches[listed + "sub" BW_SEP "*"] = {{"Game.sis", false}};
    ProjectSettings s = good();
    s.ProjectPath = listed;
    s.DestPath = root + c.destPath;
    m_run->start(s);
    EXPECT_EQ(m_host.fileList, c.kept);
    const std::string pkg = testsupport::readFile(m_bin + "temp.pkg");
    std::size_t fileLines = 0;
    for (std::size_t at = pkg.find("-\"!:"); at != std::string::npos;
         at = pkg.find("-\"!:", at + 1)) {
        ++fileLines;
    }
    EXPECT_EQ(fileLines, c.kept.size()) << pkg;
}

const std::vector<std::string> kOthers = {"\\a.txt", "\\Other.sis", "\\sub\\Game.sis"};
const OwnPackageCase kOwnPackageCases[] = {
    {"DestinationIsTheProject", "proj" BW_SEP, "proj" BW_SEP, kOthers},
    {"DestinationThroughALink", "proj" BW_SEP, "link" BW_SEP, kOthers},
    {"ProjectThroughALink", "link" BW_SEP, "proj" BW_SEP, kOthers},
    {"DestinationWithDotDot", "proj" BW_SEP, "proj" BW_SEP "sub" BW_SEP ".." BW_SEP, kOthers},
    {"DoubledSeparatorInTheDestination", "proj" BW_SEP, "proj" BW_SEP BW_SEP, kOthers},
    {"ElsewhereKeepsTheProjectsOwnPackages",
     "proj" BW_SEP,
     "proj" BW_SEP "sub" BW_SEP,
     {"\\Game.sis", "\\a.txt", "\\Other.sis", "\\second name.sis"}},
};

INSTANTIATE_TEST_SUITE_P(Paths, OwnPackage, testing::ValuesIn(kOwnPackageCases),
                         bw::testsupport::CaseName());

// A link in the project to the package that the run writes, or to the folder that holds it,
// reaches the same file: it is left out however it is reached, and the rest is kept.
TEST_F(BuildRunTest, LinksToThePackageAreLeftOut) {
    const std::string proj = m_tmp.folder("linked") + BW_SEP;
    testsupport::writeFile(proj + "a.txt", "a");
    testsupport::writeFile(m_dest + "Game.sis", "earlier package");
    testsupport::writeFile(m_dest + "other.txt", "o");
    std::error_code linkError;
    fs::create_symlink(m_dest + "Game.sis", proj + "alias.sis", linkError);
    fs::create_directory_symlink(m_dest, proj + "out1", linkError);
    fs::create_directory_symlink(m_dest, proj + "out2", linkError);
    if (linkError) {
        GTEST_SKIP() << "this system makes no symbolic links here: " << linkError.message();
    }
    // Both links to the destination are listed, each with the package left out.
    m_fakes.dirs.searches[proj + "*"] = {
        {"a.txt", false}, {"alias.sis", false}, {"out1", true}, {"out2", true}};
    m_fakes.dirs.searches[proj + "out1" BW_SEP "*"] = {{"Game.sis", false}, {"other.txt", false}};
    m_fakes.dirs.searches[proj + "out2" BW_SEP "*"] = {{"Game.sis", false}, {"other.txt", false}};
    ProjectSettings s = good();
    s.ProjectPath = proj;
    m_run->start(s);
    EXPECT_EQ(m_host.fileList,
              (std::vector<std::string>{"\\a.txt", "\\out1\\other.txt", "\\out2\\other.txt"}));
    EXPECT_TRUE(m_host.messages.empty());
}

// Packages in the project, known by their headers: the UID being built marks an earlier build
// of this package, whatever its name; a package of another UID is packed like any file.
struct EarlierBuildCase {
    const char* name;
    std::string uid;
    std::vector<std::string> leftOut; // below the project
    std::vector<std::string> noted;   // packed, with the line that names their UID
};

class EarlierBuild : public BuildRunTest, public testing::WithParamInterface<EarlierBuildCase> {};

TEST_P(EarlierBuild, IsLeftOutAndNamed) {
    const EarlierBuildCase& c = GetParam();
    const std::string proj = m_tmp.folder("proj") + BW_SEP;
    m_tmp.folder("proj" BW_SEP "sub");
    const std::string release =
        testsupport::readFile(std::string(BW_TEST_DATA "/makesis-2.0/test.sis"));
    const std::string symbian9 =
        testsupport::readFile(std::string(BW_TEST_DATA "/symbian9/test1.sis"));
    testsupport::writeFile(proj + "Hello.sis", release);
    testsupport::writeFile(proj + "sub" BW_SEP "old name.bin", release);
    testsupport::writeFile(proj + "Hello9.sisx", symbian9);
    // A header whose UID checksum does not match is no package.
    std::string broken = release;
    broken[12] = static_cast<char>(broken[12] ^ 1);
    testsupport::writeFile(proj + "broken.sis", broken);
    testsupport::writeFile(proj + "a.txt", "a");
    m_fakes.dirs.searches.clear();
    m_fakes.dirs.searches[proj + "*"] = {{"Hello.sis", false},
                                         {"a.txt", false},
                                         {"sub", true},
                                         {"Hello9.sisx", false},
                                         {"broken.sis", false}};
    m_fakes.dirs.searches[proj + "sub" BW_SEP "*"] = {{"old name.bin", false}};
    ProjectSettings s = good();
    s.ProjectPath = proj;
    s.Uid = c.uid;
    m_run->start(s);
    ASSERT_TRUE(m_host.messages.empty()) << m_host.messages[0].text;

    // The window still lists every file.
    EXPECT_EQ(m_host.fileList,
              (std::vector<std::string>{"\\Hello.sis", "\\a.txt", "\\sub\\old name.bin",
                                        "\\Hello9.sisx", "\\broken.sis"}));
    std::vector<std::string> lines;
    for (const std::string& entry : c.leftOut) {
        lines.push_back("Left out: " + proj + entry + " (an earlier build of this package)");
    }
    for (const std::string& entry : c.noted) {
        lines.push_back("Packaged: " + proj + entry);
    }
    const std::string pkg = testsupport::readFile(m_bin + "temp.pkg");
    const std::string runLog = log();
    // Each named once, in the progress list and in the run log; nothing else named.
    std::size_t named = 0;
    for (const std::string& line : m_host.progress) {
        if (!line.starts_with("Left out: ") && !line.starts_with("Packaged: ")) {
            continue;
        }
        ++named;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& want) { return line.starts_with(want); }),
                  1)
            << line;
        EXPECT_NE(runLog.find("\r\n" + line + "\r\n"), std::string::npos) << line;
    }
    EXPECT_EQ(named, lines.size());
    for (const std::string& entry : c.leftOut) {
        EXPECT_EQ(pkg.find(proj + entry), std::string::npos) << entry << " packed:\n" << pkg;
    }
    for (const char* kept : {"a.txt", "broken.sis"}) {
        EXPECT_NE(pkg.find(proj + kept), std::string::npos) << kept << " not packed:\n" << pkg;
    }
    for (const std::string& entry : c.noted) {
        EXPECT_NE(pkg.find(proj + entry), std::string::npos) << entry << " not packed:\n" << pkg;
    }
}

const EarlierBuildCase kEarlierBuildCases[] = {
    {"ReleaseSixUid", "0000007B", {"Hello.sis", "sub" BW_SEP "old name.bin"}, {"Hello9.sisx"}},
    {"Symbian9Uid", "07357010", {"Hello9.sisx"}, {"Hello.sis", "sub" BW_SEP "old name.bin"}},
    {"NeitherUid", "10203040", {}, {"Hello.sis", "sub" BW_SEP "old name.bin", "Hello9.sisx"}},
};

INSTANTIATE_TEST_SUITE_P(Uids, EarlierBuild, testing::ValuesIn(kEarlierBuildCases),
                         bw::testsupport::CaseName());

TEST_F(BuildRunTest, PackageOfAnotherUidIsNamedWithItsUid) {
    const std::string proj = m_tmp.folder("proj") + BW_SEP;
    testsupport::writeFile(proj + "Hello9.sisx",
                           testsupport::readFile(std::string(BW_TEST_DATA "/symbian9/test1.sis")));
    m_fakes.dirs.searches.clear();
    m_fakes.dirs.searches[proj + "*"] = {{"Hello9.sisx", false}};
    ProjectSettings s = good();
    s.ProjectPath = proj;
    m_run->start(s);
    const std::string line =
        "Packaged: " + proj + "Hello9.sisx (a package of another UID, 0x07357010)";
    EXPECT_NE(std::find(m_host.progress.begin(), m_host.progress.end(), line),
              m_host.progress.end());
}

// The program ends at a given pause: the run stops there, its files closed with what was
// written, and nothing more reaches the windows or the launcher.
struct EndingCase {
    const char* name;
    int pause;
    std::function<std::string(const std::string& untilLaunch)> log;
    std::size_t starts;
};

const EndingCase kEndingCases[] = {
    {"AtTheFirstProgressLine", 1,
     [](const std::string& full) { return full.substr(0, full.find("Creating")); }, 0},
    {"BeforeTheBuildScriptStarts", 11,
     [](const std::string& full) { return full.substr(0, full.find("Launch make")); }, 0},
    {"InTheFinishingStep", 12, [](const std::string& full) { return full; }, 1},
    {"WhileWaitingForTheFinishScript", 14, [](const std::string& full) { return full; }, 2},
};

class EndingProgram : public BuildRunTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(EndingProgram, AbandonsTheRunWithItsFilesClosed) {
    const EndingCase& c = GetParam();
    m_finisher = [this] {
        m_fakes.launcher.ended = false; // the finishing script runs on
        return 0;
    };
    std::size_t eventsAtEnd = 0;
    m_host.endAtPause = c.pause;
    m_host.onPause = [&] {
        if (m_host.isEnding() && eventsAtEnd == 0) {
            eventsAtEnd = m_host.events.size();
        }
    };
    m_run->start(good());
    finishWithTicks();
    m_run->timerTick();

    EXPECT_EQ(m_host.events.size(), eventsAtEnd);
    EXPECT_EQ(log(), c.log(logUntilLaunch()));
    EXPECT_EQ(m_fakes.launcher.started.size(), c.starts);
    EXPECT_TRUE(m_host.messages.empty());
    EXPECT_FALSE(m_run->waitingForBuilder());
    EXPECT_NO_FILES_OPEN_BELOW(m_tmp.path());
}

INSTANTIATE_TEST_SUITE_P(Pauses, EndingProgram, testing::ValuesIn(kEndingCases),
                         bw::testsupport::CaseName());

TEST_F(BuildRunTest, AbandonWhileWaitingClosesTheLogAndNoTickFinishes) {
    m_fakes.launcher.ended = false;
    m_run->start(good());
    m_run->abandon();
    EXPECT_NO_FILES_OPEN_BELOW(m_tmp.path());
    m_fakes.launcher.ended = true;
    m_run->timerTick();
    EXPECT_EQ(log(), logUntilLaunch());
    EXPECT_EQ(m_fakes.launcher.started.size(), 1u);
    EXPECT_FALSE(m_run->waitingForBuilder());
}

} // namespace
} // namespace bw
