// SPDX-License-Identifier: GPL-3.0-or-later
// The wizard's own arguments, answered before any window exists.
#include "app/commandline.h"
#include "boxwright/version.h"

#include <gtest/gtest.h>
#include <sstream>

namespace bw::testsupport {
namespace {

// Passes argument lists to app::answerInfoOption and compares the returned status and the printed
// text with each row. A row with std::nullopt stands for arguments that are left to the window,
// and for those nothing may be printed.
struct InfoCase {
    const char* name;
    std::vector<std::string> args;
    std::optional<int> status;
    std::string firstLine; // of what is printed; empty: nothing is printed
};

TEST(WizardCommandLine, AnswersHelpAndVersionAndLeavesTheRestToTheWindow) {
    const InfoCase cases[] = {
        {"NoArguments", {}, std::nullopt, ""},
        {"Help", {"--help"}, 0, "Usage: boxwright [--help | --version]"},
        {"Version", {"--version"}, 0, "boxwright (Boxwright) " BW_VERSION},
        {"HelpWins", {"--version", "--help"}, 0, "Usage: boxwright [--help | --version]"},
        {"QtPlatformOption", {"-platform", "offscreen"}, std::nullopt, ""},
        {"VersionAfterQtOption",
         {"-platform", "offscreen", "--version"},
         0,
         "boxwright (Boxwright) " BW_VERSION},
        {"NotQuiteVersion", {"--versions"}, std::nullopt, ""},
    };
    for (const InfoCase& c : cases) {
        std::ostringstream out;
        EXPECT_EQ(app::answerInfoOption(c.args, out), c.status) << c.name;
        const std::string text = out.str();
        // Without a newline find returns npos and substr takes the whole text, so empty output
        // yields "" and matches a row that expects no printing.
        EXPECT_EQ(text.substr(0, text.find('\n')), c.firstLine) << c.name;
        // back() needs at least one character, so rows that expect no output are left out of the
        // newline check.
        if (!c.firstLine.empty()) {
            EXPECT_EQ(text.back(), '\n') << c.name;
        }
    }
}

} // namespace
} // namespace bw::testsupport
