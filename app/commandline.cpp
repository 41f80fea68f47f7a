// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"

#include "boxwright/version.h"

#include <algorithm>

namespace bw::app {

// Looks for the two options anywhere in the list, help first, so "--version --help" prints the
// help and gives 0.
std::optional<int> answerInfoOption(const std::vector<std::string>& args, std::ostream& out) {
    // Compares whole arguments by content, so "--help=x" does not match.
    const auto given = [&](const char* option) {
        return std::find(args.begin(), args.end(), option) != args.end();
    };
    if (given("--help")) {
        out << "Usage: boxwright [--help | --version]\n"
               "\n"
               "Opens the Boxwright window, which turns a folder of built Series 60\n"
               "application files into a .sis installer package. boxwright-cli runs the\n"
               "same build without a window.\n"
               "\n"
               "  --help     show this text\n"
               "  --version  show the version\n";
        return 0;
    }
    if (given("--version")) {
        // BW_VERSION has to be a string literal, since it is joined to its neighbours at compile
        // time.
        out << "boxwright (Boxwright) " BW_VERSION "\n";
        return 0;
    }
    return std::nullopt;
}

} // namespace bw::app
