// SPDX-License-Identifier: GPL-3.0-or-later
// The manual pages and --version of the installed programs agree with the programs themselves.
#include "boxwright/version.h"
#include "tests/packaging/command.h"

#include <gtest/gtest.h>

namespace bw::packagingtest {
namespace {

// Runs the built programs through the shell and holds their --help and --version output against
// the manual pages and the project's version. programs() is the one table that these tests walk,
// so a program added there is checked for its options, its page, the compressed page and its
// version. The option names come from usageOptions and manPageOptions, which are first tried on
// short texts of their own. The option lists are read from the pages in the source tree, the other
// page checks from those in the packaging output.
struct Program {
    const char* name; // as installed on the PATH
    std::string path; // as built
    const char* page; // the manual page's file below packaging/man
};

std::vector<Program> programs() {
    std::vector<Program> list{
        {"boxwright-cli", std::string(BW_PROGRAM_DIR) + "/boxwright-cli", "boxwright-cli.1"},
        {"makesis", std::string(BW_BIN_DIR) + "/makesis", "boxwright-makesis.1"},
        {"sisinfo", std::string(BW_BIN_DIR) + "/sisinfo", "boxwright-sisinfo.1"},
        {"signsis", std::string(BW_BIN_DIR) + "/signsis", "boxwright-signsis.1"},
        {"sisinstall", std::string(BW_BIN_DIR) + "/sisinstall", "boxwright-sisinstall.1"},
    };
    // This is an ordinary `if` and not an `#if`, so BW_HAVE_WIZARD has to be defined as a value in
    // both kinds of build, and BW_PROGRAM_DIR is needed either way.
    if (BW_HAVE_WIZARD) {
        list.push_back({"boxwright", std::string(BW_PROGRAM_DIR) + "/boxwright", "boxwright.1"});
    }
    return list;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        // Each name gets a space in front, so {"--help", "-x"} becomes " --help -x" and an empty
        // list stays empty. Comparing one string shows both whole lists when a test fails.
        text += " " + name;
    }
    return text;
}

TEST(OptionLists, ReadTheOptionLinesOnly) {
    // The -x of the first line and the --help of the second do not count, as those lines do not
    // begin with two spaces and a dash. The deeply indented line is a continuation, and --help=x
    // is cut at the equals sign and falls together with --help.
    const std::string usage = "Usage: tool [-x DIR] FILE\n"
                              "Use --help for more.\n"
                              "  -x DIR       extract below DIR\n"
                              "                -not-an-option on a continuation line\n"
                              "  --popup-mode MODE  ok-cancel or cancel-only\n"
                              "  --help       show this text\n"
                              "  --help=x     the same name twice counts once\n";
    // The names come back sorted and not in the order of the text: a second dash sorts before a
    // letter, so -x is last although it was listed first.
    EXPECT_EQ(usageOptions(usage), (std::vector<std::string>{"--help", "--popup-mode", "-x"}));

    // Only three names may come out: -q stands in SYNOPSIS, --other is in the text of a paragraph
    // and not its first word, and --late comes after OPTIONS has ended. The quoted " DIR" is not
    // part of a name.
    const std::string roff = ".SH SYNOPSIS\n"
                             ".B tool\n"
                             ".RB [ \\-q ]\n"
                             ".SH OPTIONS\n"
                             ".TP\n"
                             ".BI \\-\\-dest \" DIR\"\n"
                             "The destination; see\n"
                             ".B \\-\\-other\n"
                             ".TP\n"
                             ".B \\-\\-no\\-series60\n"
                             "No dependency.\n"
                             ".TP\n"
                             ".BI \\-d \" DIR\"\n"
                             ".SH EXIT STATUS\n"
                             ".TP\n"
                             ".B \\-\\-late\n";
    EXPECT_EQ(manPageOptions(roff), (std::vector<std::string>{"--dest", "--no-series60", "-d"}));
}

TEST(ManPages, ListExactlyTheOptionsOfTheProgramsHelp) {
    for (const Program& program : programs()) {
        const CommandResult help = runCommand(shellQuoted(program.path) + " --help 2>&1");
        ASSERT_EQ(help.status, 0) << program.name << ": " << help.output;
        const std::vector<std::string> inHelp = usageOptions(help.output);
        // Without this check, a help text in which no option was recognised would agree with a
        // page in which none was found either.
        ASSERT_FALSE(inHelp.empty()) << program.name << " lists no option:\n" << help.output;

        const std::string page = std::string(BW_SOURCE_DIR) + "/packaging/man/" + program.page;
        const std::string roff = readFile(page);
        ASSERT_FALSE(roff.empty()) << page;
        // The comparison works both ways: an option missing from the page fails, and so does one
        // that the program no longer lists. The order counts too.
        EXPECT_EQ(joined(manPageOptions(roff)), joined(inHelp))
            << program.page << " against " << program.name << " --help";
    }
}

TEST(ManPages, RenderWithoutWarnings) {
    if (!onPath("groff")) {
        GTEST_SKIP() << "groff is not installed, so the pages cannot be rendered";
    }
    for (const Program& program : programs()) {
        const std::string page = std::string(BW_PACKAGING_OUT) + "/" + program.page;
        // -z suppresses the rendered page and -ww turns on all warnings, so whatever is left in
        // the output is a complaint, and the output has to be empty.
        const CommandResult render =
            runCommand("groff -man -Tutf8 -ww -z " + shellQuoted(page) + " 2>&1");
        EXPECT_EQ(render.status, 0) << page;
        EXPECT_EQ(render.output, "") << page;
        const std::string roff = readFile(page);
        // Any @ fails, even one in ordinary text, so the pages have to do without that character.
        EXPECT_EQ(roff.find('@'), std::string::npos)
            << page << " holds a placeholder that was not replaced";
        // The quotes are part of the text looked for. The closing one keeps a version such as 1.2
        // from being found in 1.20.
        EXPECT_NE(roff.find("\"Boxwright " BW_VERSION "\""), std::string::npos)
            << page << " names another version";
    }
}

// gzip's header: magic, method, flags, a four-byte time. -n leaves out the name and the time,
// so that two builds of the same page give the same bytes.
TEST(ManPages, AreCompressedWithoutNameOrTime) {
    std::vector<std::string> files;
    for (const Program& program : programs()) {
        files.push_back(std::string(BW_PACKAGING_OUT) + "/" + program.page);
    }
    files.push_back(std::string(BW_PACKAGING_OUT) + "/changelog.Debian");
    for (const std::string& file : files) {
        const std::string gz = readFile(file + ".gz");
        // A gzip header has at least ten bytes. The test stops here if there are fewer, because
        // the lines below read bytes 3 to 7.
        ASSERT_GE(gz.size(), 10u) << file << ".gz";
        EXPECT_EQ(gz.substr(0, 3), std::string("\x1f\x8b\x08", 3)) << file;
        // Bit 0x08 of the flags says that a file name follows the header.
        EXPECT_EQ(static_cast<unsigned char>(gz[3]) & 0x08U, 0U) << file << ": holds a name";
        EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << file << ": holds a time";
        const CommandResult unpacked = runCommand("gzip -dc " + shellQuoted(file + ".gz"));
        EXPECT_EQ(unpacked.status, 0) << file;
        // The compressed file is unpacked and compared with the plain one beside it, so a page
        // that was built again without being compressed again is noticed.
        EXPECT_EQ(unpacked.output, readFile(file)) << file << ".gz is out of date";
    }
}

TEST(Versions, EveryProgramShowsTheProjectsVersion) {
    for (const Program& program : programs()) {
        const CommandResult version = runCommand(shellQuoted(program.path) + " --version 2>&1");
        EXPECT_EQ(version.status, 0) << program.name;
        // The name shown has to be the installed one, not that of the page: makesis and not
        // boxwright-makesis. As standard error is collected too, one extra line on either stream
        // fails the test.
        EXPECT_EQ(version.output, std::string(program.name) + " (Boxwright) " BW_VERSION "\n");
    }
}

} // namespace
} // namespace bw::packagingtest
