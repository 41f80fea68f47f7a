// SPDX-License-Identifier: GPL-3.0-or-later
#include "boxwright/version.h"
#include "settings/checks.h"
#include "settings/defaults.h"
#include "settings/symbian9checks.h"
#include "tests/cli/fixture.h"
#include "tests/support/casename.h"
#include "tests/support/progresslines.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace bw::clitest {
namespace {

// The popup file as the package script names it.
std::string popupName() {
#ifdef _WIN32
    // Expected script lines are compared as exact text, so the spelling has to match the platform.
    // PackageScript reads the file back as popup.txt everywhere, which on Windows relies on file
    // names matching whatever their case.
    return "PopUp.txt";
#else
    return "popup.txt";
#endif
}

// Replaces {project}, {dest} and {bin} by the folder texts of the fixture, {popup} by the
// popup file's name, {/} by the native separator.
std::string expand(std::string text, const fs::path& project, const fs::path& dest,
                   const fs::path& bin) {
    // The three folder texts end with a separator, so "{project}nowhere" means an entry inside the
    // project folder, while "{project}" alone is the folder as the messages print it. The keys are
    // handled in this order, so a value that contained a later key would be expanded as well.
    const std::pair<std::string, std::string> keys[] = {
        {"{project}", project.string() + testsupport::kSeparator},
        {"{dest}", dest.string() + testsupport::kSeparator},
        {"{bin}", bin.string() + testsupport::kSeparator},
        {"{popup}", popupName()},
        {"{/}", std::string(1, testsupport::kSeparator)}};
    for (const auto& [key, value] : keys) {
        // The search goes on behind the inserted value. Starting again at the same place would
        // loop forever if a folder text happened to contain its own key.
        for (std::size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

// The file line of a project file, as the package script and the run log hold it.
std::string fileLine(const std::string& projectText, const std::string& file,
                     const std::string& drive) {
    // The phone half has backslashes on every platform: "system/apps/Hello/Hello.app" with drive
    // "!" ends as "!:\system\apps\Hello\Hello.app". projectText must bring its own trailing
    // separator, or be a placeholder such as {project} that expand() fills in later.
    std::string phone = "\\" + file;
    std::replace(phone.begin(), phone.end(), '/', '\\');
    return "\"" + projectText + testsupport::native(file) + "\"-\"" + drive + ":" + phone + "\"";
}

// Whole lines have to match; a line that merely begins with the wanted text does not count.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

const std::string kProductLine = "(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}";
// The header of a run without options. The case named Header shows which parts the options move:
// name, UID, version and minor version; the last 0 stays.
const std::string kDefaultHeader = "#{\"Name\"},(0x01000000),1,0,0";

// Compares the complete progress output and the complete run log, so a line that is added, lost or
// moved fails here even if the package itself is right.
TEST_F(CliTest, SuccessfulBuildPutsThePackageInTheDestination) {
    const std::string project = folderText(m_project);
    const std::string dest = folderText(m_dest);
    // One option has its value as a separate argument and the other has it after "=", so both
    // spellings go through a successful build.
    const CliResult r = run({"--project", m_project.string(), "--dest=" + m_dest.string()});

    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // What arrived is this build's: the package of the script it wrote.
    EXPECT_TRUE(builtFrom(m_dest / "Name.sis", bin() / "captured.pkg"));

    std::vector<std::string> progress = testsupport::successfulBuildProgress(project, dest);
    progress.push_back("Sis file created.");
    EXPECT_EQ(splitLines(r.out, "\n"), progress);

    std::vector<std::string> log = logLines();
    // Stops the test before log[1] is read from a log that is too short.
    ASSERT_GT(log.size(), 2U);
    // The date line differs from run to run. It is checked just for the two blanks between its
    // parts and then replaced by a fixed text, so that the rest of the log can be compared as a
    // whole.
    EXPECT_NE(log[1].find("  "), std::string::npos) << "date line: " << log[1];
    log[1] = "DATE  TIME";
    std::vector<std::string> expected{"Boxwright v0.9fD",
                                      "DATE  TIME",
                                      m_program.string(),
                                      "Name",
                                      project,
                                      dest,
                                      "01000000",
                                      defaults::defaultPopupText(),
                                      "",
                                      "",
                                      "popup file",
                                      "Creating Package file...",
                                      "  Language OK",
                                      "  UID OK",
                                      "",
                                      "",
                                      "Files:"};
    // The files come in the order the system lists them.
    const auto filesAt = static_cast<std::ptrdiff_t>(expected.size());
    // Each file is expected with "!" as its drive, the form that "--drive ask" also gives.
    for (const std::string& file : m_files) {
        expected.push_back(fileLine(project, file, "!"));
    }
    for (const char* line : {"", "", "Bat cr", "Launch make", "", "All OK."}) {
        expected.push_back(line);
    }
    // This has to be fatal and come before the sorting: filesEnd is worked out from the expected
    // files, and in a shorter log it would lie beyond the end.
    ASSERT_EQ(log.size(), expected.size()) << ::testing::PrintToString(log);
    const auto filesEnd = filesAt + static_cast<std::ptrdiff_t>(m_files.size());
    // Both lists are sorted in the file section alone, here from index 17 on, behind "Files:".
    // Every other line must still stand at its exact place.
    std::sort(log.begin() + filesAt, log.begin() + filesEnd);
    std::sort(expected.begin() + filesAt, expected.begin() + filesEnd);
    EXPECT_EQ(log, expected);
}

// Without --dest the package lands among the files to be packed, so the second build finds
// Name.sis in its own project folder.
TEST_F(CliTest, DefaultDestinationIsTheProjectFolder) {
    ASSERT_EQ(run({"--project", m_project.string()}).code, 0);
    ASSERT_TRUE(fs::is_regular_file(m_project / "Name.sis"));
    // A second build must not pack the first one's package.
    const CliResult second = run({"--project", m_project.string()});
    ASSERT_EQ(second.code, 0) << second.err;
    // A search for part of the line is enough here, since a packed Name.sis would appear inside a
    // longer line with its path and phone target.
    for (const std::string& line : scriptLines()) {
        EXPECT_EQ(line.find("Name.sis"), std::string::npos) << line;
    }
    EXPECT_TRUE(builtFrom(m_project / "Name.sis", bin() / "captured.pkg"));
}

// Cases are written as brace lists that may stop early, leaving the remaining fields at their
// defaults. A case that needs a late field must spell out all the ones before it, as BuilderFails
// does with "project", "dest" and "" to reach failingBuilder.
struct FailedCase {
    const char* name;
    std::vector<std::string> args; // besides --project and --dest
    std::string message;           // the first line on stderr after "error: "
    // This name and destName are folder names directly below m_root, so a case can put a character
    // into the path itself that the program has to refuse.
    std::string projectName = "project";
    std::string destName = "dest";
    std::string extraFile = {}; // below the project
    bool failingBuilder = false;
};

using testsupport::PrintTo;

// Inheriting from the fixture gives every case its own SetUp, so a builder or file that one case
// puts in place cannot affect the next.
class FailedRun : public CliTest, public ::testing::WithParamInterface<FailedCase> {};

TEST_P(FailedRun, ExitsWithOneAndTheMessageOnStderr) {
    const FailedCase& c = GetParam();
#ifdef _WIN32
    // The three names are joined just to search them in one go. The skip has to come before the
    // writes below, which would try to create those names.
    if ((c.projectName + c.destName + c.extraFile).find_first_of("\"\\") != std::string::npos) {
        GTEST_SKIP() << "Windows allows no \" or \\ in a file name, so this check is POSIX-only";
    }
#endif
    // With the default names these are the folders that SetUp has already filled, and the loop
    // writes their files again. With any other name the project and destination start out here.
    const fs::path project = m_root / c.projectName;
    const fs::path dest = m_root / c.destName;
    for (const std::string& file : m_files) {
        writeFile(project / file, "placeholder\n");
    }
    if (!c.extraFile.empty()) {
        writeFile(project / c.extraFile, "x\n");
    }
    // A failed run never touches an earlier package.
    writeFile(dest / "Name.sis", "earlier package");
    // The swap has to happen before the run, and it replaces the builder that SetUp installed in
    // the same bin folder.
    if (c.failingBuilder) {
        useBuilder(kFailingBuilder);
    }
    std::vector<std::string> args{"--project", project.string(), "--dest", dest.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());

    const CliResult r = run(args);

    EXPECT_EQ(r.code, 1);
    const std::vector<std::string> err = splitLines(r.err, "\n");
    // Guards err[0] and err.back() below, which need at least one line.
    ASSERT_FALSE(err.empty());
    // The message is expanded with this case's own folders, not with m_project and m_dest, because
    // the path under test may be the one with the odd character.
    EXPECT_EQ(err[0], "error: " + expand(c.message, project, dest, bin()));
    // The last word is what the destination holds under the run's name for the package.
    const bool ownName = std::any_of(c.args.begin(), c.args.end(), [](const std::string& arg) {
        return arg.rfind("--name", 0) == 0;
    });
    if (ownName) {
        // Just the beginning of the line is compared, so any text behind the folder is left open.
        EXPECT_EQ(err.back().rfind("The destination has no package: " + folderText(dest), 0), 0U)
            << err.back();
    } else {
        EXPECT_EQ(err.back(),
                  "The destination still has the earlier package: " + (dest / "Name.sis").string());
    }
    EXPECT_EQ(r.out.find("Sis file created."), std::string::npos) << r.out;
    // Checked in both branches: even a run with a name of its own has to leave the other package's
    // bytes as they were.
    EXPECT_EQ(readFile(dest / "Name.sis"), "earlier package");
}

// Unlike the FailedRun cases, the destination is empty at the start, so the last check shows that
// a failed build does not leave a new package behind.
TEST_F(CliTest, FailedBuildShowsTheBuilderOutput) {
    useBuilder(kFailingBuilder);
    const CliResult r = run({"--project", m_project.string(), "--dest", m_dest.string()});
    EXPECT_EQ(r.code, 1);
    // The first line carries the prefix; the builder's lines follow unchanged.
    const std::vector<std::string> err = splitLines(r.err, "\n");
    // Three lines are the least that the indexes below need: the prefixed message, a blank line
    // and the builder's first line.
    ASSERT_GE(err.size(), 3U) << r.err;
    EXPECT_EQ(err[0], "error: The package could not be built:");
    EXPECT_EQ(err[1], "");
    EXPECT_EQ(err[2], (bin() / "temp.pkg").string() + "(1) : error: the stand-in builder refuses");
    EXPECT_FALSE(fs::exists(m_dest / "Name.sis"));
}

// The order of the fields is that of FailedCase, and its first field serves as the case's name.
// The UID cases separate two checks: "0100000" has seven characters and fails on length, while
// "ZZZZZZZZ" has the full eight, so just its letters are wrong. The path cases expect the
// offending folder or file to be named behind the fixed message text.
INSTANTIATE_TEST_SUITE_P(
    Checks, FailedRun,
    ::testing::Values(
        FailedCase{"EmptyName", {"--name="}, std::string(checks::kNoName)},
        FailedCase{"NameWithColon", {"--name", "Hel:lo"}, std::string(checks::kBadName)},
        FailedCase{"EmptyUid", {"--uid", ""}, std::string(checks::kNoUid)},
        FailedCase{"SevenCharacterUid", {"--uid=0100000"}, std::string(checks::kShortUid)},
        FailedCase{"UidNotHexadecimal",
                   {"--uid", "ZZZZZZZZ"},
                   std::string(checks::kUidNotHex) + "\"ZZZZZZZZ\""},
        FailedCase{"ProjectPathWithQuote",
                   {},
                   std::string(checks::kBadSourcePath) + "{project}",
                   "pro\"ject"},
        FailedCase{"DestPathWithQuote",
                   {},
                   std::string(checks::kBadDestPath) + "{dest}",
                   "project",
                   "de\"st"},
        FailedCase{"FileNameWithBackslash",
                   {},
                   std::string(checks::kBadFileName) + "{project}a\\b.txt",
                   "project",
                   "dest",
                   "a\\b.txt"},
        FailedCase{
            "BuilderFails", {}, "The package could not be built:", "project", "dest", "", true},
        FailedCase{"Symbian9WithoutVendor",
                   {"--sis9", "--name", "Hello"},
                   std::string(checks::kNoVendor)}),
    CaseName());

// A command line that is refused at once, with exit code 2 where a failed run gives 1. showsUsage
// is false for the cases in which the options are well formed but a folder is missing or is not a
// folder.
struct UsageCase {
    const char* name;
    std::vector<std::string> args; // {project} and {dest} are replaced
    std::string fragment;          // expected in stderr
    bool showsUsage = true;
};
class UsageError : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageError, ExitsWithTwoBeforeAnyRun) {
    const UsageCase& c = GetParam();
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        // Placeholders are replaced at run time because the fixture's temporary folder is not yet
        // known when the cases are listed.
        args.push_back(expand(arg, m_project, m_dest, bin()));
    }
    const CliResult r = run(args);

    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(expand(c.fragment, m_project, m_dest, bin())), std::string::npos) << r.err;
    // Comparing the two truth values tests both directions: the usage text must be there when
    // showsUsage is true and must be missing when it is false.
    EXPECT_EQ(r.err.find("Usage: boxwright-cli") != std::string::npos, c.showsUsage) << r.err;
    EXPECT_EQ(r.out, "");
    // A run writes log.txt into the program folder, so its absence shows that the refusal came
    // first.
    EXPECT_FALSE(fs::exists(m_program / "log.txt")) << "a run was started";
}

// The limits are tested just past the edge or well beyond it: the name has 25 letters against 24
// allowed, and "0x01000000" has 10 characters against 8. In the folder cases the message ends with
// {/} because the program shows folders with a trailing separator. The codes EN FR GE come from
// the languages.bwl that makeProgram writes, so the two must change together. The bad descriptor
// case also gives --cert and --key, so that the missing pair cannot be the reason for the refusal.
INSTANTIATE_TEST_SUITE_P(
    Options, UsageError,
    ::testing::Values(
        UsageCase{"UnknownOption",
                  {"--project", "{project}", "--colour", "red"},
                  "unknown option --colour"},
        UsageCase{"MissingProject", {"--name", "Hello"}, "--project is required"},
        UsageCase{"EmptyProject", {"--project="}, "--project needs a folder"},
        UsageCase{"MissingValue", {"--dest", "{dest}", "--project"}, "--project needs a value"},
        // Only alone does --version ask for the program's version.
        UsageCase{"PackageVersionWithoutValue",
                  {"--project", "{project}", "--version"},
                  "--version needs a value"},
        UsageCase{"ValueForSwitch",
                  {"--project", "{project}", "--no-series60=yes"},
                  "--no-series60 takes no value"},
        UsageCase{"PositionalArgument",
                  {"--project", "{project}", "Hello"},
                  "unexpected argument \"Hello\""},
        UsageCase{
            "BadDrive", {"--project", "{project}", "--drive", "D"}, "--drive takes ask, C or E"},
        UsageCase{"BadPopupMode",
                  {"--project", "{project}", "--popup-mode=ok"},
                  "--popup-mode takes ok-cancel or cancel-only"},
        UsageCase{"UnknownLanguage",
                  {"--project", "{project}", "--language", "XX"},
                  "unknown language \"XX\": give an entry of {bin}languages.bwl or its two-letter "
                  "code\n  codes: EN FR GE\n"},
        UsageCase{"UidLongerThanTheBox",
                  {"--project", "{project}", "--uid", "0x01000000"},
                  "--uid takes at most 8 characters"},
        UsageCase{"NegativeMinor",
                  {"--project", "{project}", "--minor", "-1"},
                  "--minor takes a number from 0 to 65535, not \"-1\""},
        UsageCase{"VersionNotANumber",
                  {"--project", "{project}", "--version=x"},
                  "--version takes a number from 0 to 65535, not \"x\""},
        UsageCase{"EmptyMinor",
                  {"--project", "{project}", "--minor="},
                  "--minor takes a number from 0 to 65535, not \"\""},
        UsageCase{"NameLongerThanTheBox",
                  {"--project", "{project}", "--name", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
                  "--name takes at most 24 characters"},
        UsageCase{"MissingProjectFolder",
                  {"--project", "{project}nowhere"},
                  "the project folder does not exist: {project}nowhere{/}",
                  false},
        UsageCase{"ProjectIsAFile",
                  {"--project", "{project}system{/}apps{/}Hello{/}Hello.app"},
                  "the project path is not a folder: {project}system{/}apps{/}Hello{/}Hello.app{/}",
                  false},
        UsageCase{"BothGenerations",
                  {"--project", "{project}", "--sis9", "--sis6"},
                  "--sis9 and --sis6 exclude each other"},
        UsageCase{"CertificateWithoutKey",
                  {"--project", "{project}", "--cert", "me.cer"},
                  "--cert and --key go together"},
        UsageCase{"KeyWithoutCertificate",
                  {"--project", "{project}", "--key", "me.key"},
                  "--cert and --key go together"},
        UsageCase{"EmptyKey",
                  {"--project", "{project}", "--cert", "me.cer", "--key="},
                  "--key needs a file"},
        UsageCase{"PassphraseWithoutKey",
                  {"--project", "{project}", "--passphrase-fd", "3"},
                  "--passphrase-fd goes with --cert and --key"},
        UsageCase{"PassphraseDescriptorNotANumber",
                  {"--project", "{project}", "--cert", "c", "--key", "k", "--passphrase-fd", "x"},
                  "--passphrase-fd takes a descriptor number, not \"x\""},
        UsageCase{
            "ValueForSis9", {"--project", "{project}", "--sis9=yes"}, "--sis9 takes no value"},
        UsageCase{"MissingDestinationFolder",
                  {"--project", "{project}", "--dest", "{dest}none"},
                  "the destination folder does not exist: {dest}none{/}",
                  false}),
    CaseName());

// Options that take a value are looked up together with their placeholder, such as "--uid UID", so
// dropping or renaming the placeholder in the help text fails too. A new option has to be added to
// this list by hand.
TEST_F(CliTest, HelpListsEveryOptionAndRunsNothing) {
    const CliResult r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    for (const char* option :
         {"--project DIR", "--dest DIR", "--name NAME", "--uid UID", "--version V", "--minor M",
          "--language TEXT", "--no-series60", "--popup TEXT", "--popup-mode MODE", "--drive DRIVE",
          "--vendor TEXT", "--cert FILE", "--key FILE", "--passphrase-fd N", "--sis9", "--sis6",
          "--help"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    EXPECT_FALSE(fs::exists(m_program / "log.txt"));
}

// The same option followed by a value sets the package version instead, as the Header case does
// with "--version 2". Here it is the single argument, and the whole output is compared.
TEST_F(CliTest, VersionAloneShowsTheProgramVersionAndRunsNothing) {
    const CliResult r = run({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    // BW_VERSION has to be a string literal, because it is joined with its neighbours at compile
    // time.
    EXPECT_EQ(r.out, "boxwright-cli (Boxwright) " BW_VERSION "\n");
    EXPECT_FALSE(fs::exists(m_program / "log.txt"));
}

// One set of options and the package script it must lead to. Lines in present and absent may stand
// anywhere in the script; firstLine is tied to the top.
struct ScriptCase {
    const char* name;
    std::vector<std::string> args;         // besides --project and --dest
    // With a language chosen from languages.bwl this is its "&" line, and the header follows
    // later; otherwise it is the header itself.
    std::string firstLine;                 // of the package script
    std::vector<std::string> present = {}; // {project} and {bin} are replaced
    std::vector<std::string> absent = {};
    // Keeps the default text unless a case sets another, since the popup file is checked for every
    // case, including those whose script does not mention it.
    std::string popupText = defaults::defaultPopupText();
};
class PackageScript : public CliTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(PackageScript, FollowsTheOptions) {
    const ScriptCase& c = GetParam();
    std::vector<std::string> args{"--project", m_project.string(), "--dest", m_dest.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = run(args);
    // The script is worth reading only after a successful build, so a failure ends the case here
    // with the program's own message.
    ASSERT_EQ(r.code, 0) << r.err;

    const std::vector<std::string> lines = scriptLines();
    // An empty script would make lines[0] invalid.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.firstLine);
    for (const std::string& line : c.present) {
        EXPECT_TRUE(contains(lines, expand(line, m_project, m_dest, bin())))
            << line << " in " << ::testing::PrintToString(lines);
    }
    for (const std::string& line : c.absent) {
        EXPECT_FALSE(contains(lines, expand(line, m_project, m_dest, bin()))) << line;
    }
    // The file holds the text and one CR LF on every platform.
    EXPECT_EQ(readFile(bin() / "popup.txt"), c.popupText + "\r\n");
}

// The file must be among the fixture's m_files, or no script could contain its line. The usage
// case ProjectIsAFile also counts on it.
const std::string kHelloApp = "system/apps/Hello/Hello.app";
const std::string kPopupOkCancel = "\"{bin}{popup}\" - \"\",FT,TA";
// This is the beginning of kPopupOkCancel, which goes on with ",TA". A search for part of a line
// would therefore find the cancel-only form in an ok-cancel script, which is why contains()
// compares whole lines.
const std::string kPopupCancelOnly = "\"{bin}{popup}\" - \"\",FT";

// Some cases fix rules that are easy to break. --popup-mode alone adds no popup line, while an
// empty --popup= adds one with the default text. Language entries match in any letter case, and "
// default - english" does so even with a leading blank, giving no "&" line. When --drive is given
// twice the later one counts, so C followed by ask yields "!". Expected file lines are built with
// "{project}" as the folder and expanded in the test.
INSTANTIATE_TEST_SUITE_P(
    Options, PackageScript,
    ::testing::Values(
        ScriptCase{"Defaults",
                   {},
                   kDefaultHeader,
                   {kProductLine, fileLine("{project}", kHelloApp, "!")},
                   {kPopupOkCancel, kPopupCancelOnly}},
        ScriptCase{"LanguageByEntry", {"--language", "FR - French"}, "&FR", {kDefaultHeader}},
        ScriptCase{"LanguageEntryInAnyCase", {"--language=en - uk ENGLISH"}, "&EN"},
        ScriptCase{"LanguageByCode", {"--language", "ge"}, "&GE"},
        ScriptCase{"BuiltInLanguageByName", {"--language", " default - english"}, kDefaultHeader},
        ScriptCase{"Header",
                   {"--name", "Hello", "--uid=01000001", "--version", "2", "--minor", "15"},
                   "#{\"Hello\"},(0x01000001),2,15,0"},
        ScriptCase{"NoSeries60", {"--no-series60"}, kDefaultHeader, {}, {kProductLine}},
        ScriptCase{"PopupOkCancel",
                   {"--popup", "Hi there"},
                   kDefaultHeader,
                   {kPopupOkCancel},
                   {},
                   "Hi there"},
        ScriptCase{"PopupCancelOnly",
                   {"--popup=Hi", "--popup-mode", "cancel-only"},
                   kDefaultHeader,
                   {kPopupCancelOnly},
                   {kPopupOkCancel},
                   "Hi"},
        ScriptCase{"PopupModeAloneShowsNoPopup",
                   {"--popup-mode", "cancel-only"},
                   kDefaultHeader,
                   {},
                   {kPopupOkCancel, kPopupCancelOnly}},
        ScriptCase{"EmptyPopupKeepsTheDefaultText", {"--popup="}, kDefaultHeader, {kPopupOkCancel}},
        ScriptCase{
            "DriveC", {"--drive", "c"}, kDefaultHeader, {fileLine("{project}", kHelloApp, "C")}},
        ScriptCase{
            "DriveE", {"--drive=E"}, kDefaultHeader, {fileLine("{project}", kHelloApp, "E")}},
        ScriptCase{"LaterOptionWins",
                   {"--drive", "C", "--drive", "ask"},
                   kDefaultHeader,
                   {fileLine("{project}", kHelloApp, "!")}}),
    CaseName());

// Uses a second program folder, so the helpers bound to m_program, namely run(), bin() and
// scriptLines(), would look in the wrong place here.
TEST_F(CliTest, FoldersAndNameWithShellCharacters) {
    // Characters that a shell or a batch file would take apart, in every path of the build.
    const fs::path program = m_root / "prog ram & 'co' 5%";
    const fs::path project = m_root / "my project & it's 100%";
    const fs::path dest = m_root / "out & 'quoted' $HOME 50%";
    // The name ends up in the file name of the package, and with 14 characters it stays below the
    // limit of 24.
    const std::string name = "It's 100% & $x";
    makeProgram(program, kCopyingBuilder);
    writeFile(project / "sys tem" / "a & b's 1%.app", "placeholder\n");
    // The destination must exist before the run; otherwise the program stops with a usage error
    // and nothing is built.
    fs::create_directories(dest);

    const CliResult r = runWith(program, {"--project", project.string(), "--dest", dest.string(),
                                          "--name", name, "--popup", "Hi"});

    ASSERT_EQ(r.code, 0) << r.err;
    // Read as one text and searched for parts, because the popup check looks just for the quoted
    // path and not for the rest of its line.
    const std::string script = readFile(program / "bin" / "captured.pkg");
    EXPECT_TRUE(builtFrom(dest / (name + ".sis"), program / "bin" / "captured.pkg"));
    EXPECT_NE(script.find(fileLine(folderText(project), "sys tem/a & b's 1%.app", "!")),
              std::string::npos)
        << script;
    EXPECT_NE(
        script.find("\"" + folderText(program) + testsupport::native("bin/") + popupName() + "\""),
        std::string::npos)
        << script;
}

#ifdef _WIN32
// A letter that the ANSI code page lacks would reach the builder as '?': the run refuses the
// folder by name before it writes a package script line for it.
TEST_F(CliTest, ProjectPathTheAnsiCodePageCannotHoldIsRefusedByName) {
    // The two escaped bytes are one letter in UTF-8, U+0142. The path is made from UTF-8 and
    // turned back into it below, so the letter does not pass through the code page on the test's
    // side.
    const fs::path project = m_root / testsupport::pathOf("proj \xc5\x82");
    for (const std::string& file : m_files) {
        writeFile(project / file, "placeholder\n");
    }
    const std::string projectText = testsupport::utf8Of(project);
    const CliResult r = run({"--project", projectText, "--dest", m_dest.string()});
    EXPECT_EQ(r.code, 1) << r.out;
    // at(0) throws if stderr is empty, which fails the test instead of reading past the end. The
    // closing backslash is the separator that the program adds to the folder.
    EXPECT_EQ(splitLines(r.err, "\n").at(0),
              "error: " + std::string(checks::kUnwritableSourcePath) + projectText + "\\");
    // The copying builder leaves captured.pkg in bin when it runs, so a missing file means that
    // the refusal came before the build.
    EXPECT_FALSE(fs::exists(bin() / "captured.pkg")) << "the builder ran";
}
#endif

} // namespace
} // namespace bw::clitest
