// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>

namespace bw::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // a check, the build or the copy failed
inline constexpr int kExitUsage = 2;  // bad options, or folders that do not exist
// Ended by a signal: 128 plus its number, as shells report it (130 for Ctrl-C, 143 for SIGTERM).
inline constexpr int kExitSignalBase = 128;

// boxwright-cli: one build run with the options of `argv`, on a console. Progress and
// information go to `out`, critical messages and usage errors to `err`. `programFolder` is the
// folder of the program (the language list and the package builder lie in its bin/; the run
// log too when it can be written, else in the user's state folder). A build of another program
// in the same work folder is waited for, saying so once on `out`. Ctrl-C or SIGTERM ends the
// build with its builder. Returns the exit status: 0 once the package is in the destination;
// otherwise the reason has been written to `err`.
int cliMain(int argc, char** argv, std::ostream& out, std::ostream& err,
            const std::string& programFolder);

} // namespace bw::cli
