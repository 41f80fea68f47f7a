// SPDX-License-Identifier: GPL-3.0-or-later
// The bash completion of boxwright-cli offers what boxwright-cli takes, and nothing else.
#include "cli/options.h"
#include "languages/languages.h"
#include "tests/packaging/command.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

namespace bw::packagingtest {
namespace {

// Runs the completion function in a real bash and compares its offers with the program's help
// text, the option parser linked into the test, and the language list. complete builds the bash
// script, plays the typed words to it and returns the offers sorted; settingsError feeds an
// offered value back through the parser. The comparisons go element by element, so expected lists
// must be sorted too, with capitals before small letters: C, E, ask.
const std::string kCompletion = std::string(BW_SOURCE_DIR) + "/packaging/completion/boxwright-cli";
const std::string kProgram = std::string(BW_PROGRAM_DIR) + "/boxwright-cli";

// What bash offers for the last of `words` (the word being typed, possibly empty).
std::vector<std::string> complete(const std::vector<std::string>& words) {
    // Without the exit, a completion file that cannot be read would look like one that offers
    // nothing; status 3 makes the check below fail instead.
    std::string script = "source " + shellQuoted(kCompletion) + " || exit 3; COMP_WORDS=(";
    for (const std::string& word : words) {
        script += shellQuoted(word) + " ";
    }
    // COMP_CWORD counts from 0, so three words give 2. At least one word is required, or the
    // unsigned subtraction would wrap around.
    script += "); COMP_CWORD=" + std::to_string(words.size() - 1) +
              "; _boxwright_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
    // The script is quoted once more as a whole, since /bin/sh reads it before bash does; the
    // quotes around the single words reach bash intact.
    const CommandResult run = runCommand("bash --norc -c " + shellQuoted(script) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> offered;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        // printf prints one empty line for an empty COMPREPLY, which must not count as an offer.
        if (!line.empty()) {
            offered.push_back(line);
        }
    }
    std::sort(offered.begin(), offered.end());
    return offered;
}

// The settings error that boxwright-cli gives for `args` after a project folder.
std::string settingsError(std::vector<std::string> args) {
    args.insert(args.begin(), {"--project", "/p"});
    const cli::ParsedArguments parsed = cli::parseArguments(args);
    // An error from parsing comes back before the settings are tried. An empty result means that
    // both stages accepted the arguments.
    if (!parsed.error.empty()) {
        return parsed.error;
    }
    return cli::settingsFrom(parsed.args, {std::string(kBuiltInLanguage)}, "languages.bwl", "", "/")
        .error;
}

TEST(Completion, OffersEveryOptionOfTheHelpText) {
    const CommandResult help = runCommand(shellQuoted(kProgram) + " --help");
    ASSERT_EQ(help.status, 0);
    const std::vector<std::string> inHelp = usageOptions(help.output);
    ASSERT_FALSE(inHelp.empty());
    EXPECT_EQ(complete({"boxwright-cli", ""}), inHelp);
    // Options that already have their values must not shorten the list.
    EXPECT_EQ(complete({"boxwright-cli", "--project", "/tmp", "--"}), inHelp);
    EXPECT_EQ(complete({"boxwright-cli", "--popup-"}), (std::vector<std::string>{"--popup-mode"}));
}

// One command line with its expected offers. The option must be the second word, because the loop
// reads it from there to try the values. Bash splits words at "=", so "--drive=a" is given as
// "--drive", "=", "a".
struct ValueCase {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> offered;
};

TEST(Completion, OffersTheValuesThatTheOptionsTake) {
    const ValueCase cases[] = {
        {"Drive", {"boxwright-cli", "--drive", ""}, {"C", "E", "ask"}},
        {"DriveAfterEquals", {"boxwright-cli", "--drive", "=", ""}, {"C", "E", "ask"}},
        {"DriveStarted", {"boxwright-cli", "--drive", "=", "a"}, {"ask"}},
        {"PopupMode", {"boxwright-cli", "--popup-mode", ""}, {"cancel-only", "ok-cancel"}},
        {"PopupModeStarted", {"boxwright-cli", "--popup-mode", "o"}, {"ok-cancel"}},
        {"FreeText", {"boxwright-cli", "--name", ""}, {}},
    };
    for (const ValueCase& c : cases) {
        const std::vector<std::string> offered = complete(c.words);
        EXPECT_EQ(offered, c.offered) << c.name;
        // Every value offered is one that boxwright-cli takes.
        const std::string option = c.words[1];
        if (option == "--name") {
            continue;
        }
        for (const std::string& value : offered) {
            EXPECT_EQ(settingsError({option, value}), "") << c.name << ": " << value;
        }
    }
}

TEST(Completion, OffersTheFoldersForTheFolderOptions) {
    // With the slash, the text typed after it is the start of a name inside the folder, not a
    // continuation of the folder's own name.
    const std::string parent = std::string(BW_PROGRAM_DIR) + "/";
    for (const char* option : {"--project", "--dest"}) {
        // bin/ is a folder beside boxwright-cli, the program itself a file.
        EXPECT_EQ(complete({"boxwright-cli", option, parent + "bi"}),
                  (std::vector<std::string>{parent + "bin"}))
            << option;
        EXPECT_EQ(complete({"boxwright-cli", option, parent + "boxwright-c"}),
                  std::vector<std::string>{})
            << option;
    }
}

TEST(Completion, OffersTheCodesOfTheLanguageListBesideTheProgram) {
    const LanguageList list = readLanguageList(std::string(BW_BIN_DIR) + "/languages.bwl");
    ASSERT_EQ(list.error, "");
    std::vector<std::string> codes;
    for (const std::string& entry : list.entries) {
        // The built-in language is not among the expected offers; the others are offered by the
        // first two characters of their entry.
        if (entry != kBuiltInLanguage) {
            codes.push_back(entry.substr(0, 2));
        }
    }
    std::sort(codes.begin(), codes.end());
    // An empty list would let the comparison below pass without testing anything.
    ASSERT_FALSE(codes.empty());

    // The first word is the full path here and not the bare name, because the offers depend on
    // where the program lies.
    EXPECT_EQ(complete({kProgram, "--language", ""}), codes);
    for (const std::string& code : complete({kProgram, "--language", "F"})) {
        EXPECT_EQ(code[0], 'F');
        EXPECT_TRUE(cli::findLanguage(code, list.entries)) << code;
    }
    // A program that cannot be found has no list to offer.
    EXPECT_EQ(complete({"/nowhere/boxwright-cli", "--language", ""}), std::vector<std::string>{});
}

} // namespace
} // namespace bw::packagingtest
