// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"
#include "platform/system.h"
#include "platform/widemain.h"

#include <ostream>

namespace {

// Starts the console program, adding only the program's folder to the arguments and streams it was
// given.
int run(int argc, char** argv, std::ostream& out, std::ostream& err) {
    return bw::cli::cliMain(argc, argv, out, err, bw::platform::programFolder());
}

} // namespace

BW_UTF8_MAIN(run)
