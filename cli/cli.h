// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>

namespace bw::cli {

// The exit status follows from what the destination holds at the end: 0 when it has the new
// package (also when a signal came after the package was in place); otherwise the earlier
// package or none, as the last line on stderr says, with 1 for a failed check, build or copy
// and 128 plus the signal's number for an end by a signal, as shells report it (129 SIGHUP,
// 130 Ctrl-C, 143 SIGTERM). 2: the options were wrong and nothing ran.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSignalBase = 128;

// boxwright-cli: one build run with the options of `argv`, on a console. Progress and
// information go to `out`, critical messages and usage errors to `err`. `programFolder` is the
// folder of the program (the language list and the package builder lie in its bin/; the run
// log too when it can be written, else in the user's state folder). A build of another program
// in the same work folder is waited for, saying so once on `out`. Ctrl-C, SIGTERM or SIGHUP
// ends the build with its builder. Returns the exit status (above); every end but success
// says what the destination holds.
int cliMain(int argc, char** argv, std::ostream& out, std::ostream& err,
            const std::string& programFolder);

} // namespace bw::cli
