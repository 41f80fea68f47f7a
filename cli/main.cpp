// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"
#include "platform/system.h"

#include <iostream>

#ifdef _WIN32
#include "platform/win32/utf8main.h"

// The wide command line, so that a folder the ANSI code page cannot hold can still be named;
// the program works in UTF-8 and writes UTF-8 (on a console, as text the console shows).
int wmain(int argc, wchar_t** argv) {
    return bw::win32::runWithUtf8(
        argc, argv, [](int n, char** args, std::ostream& out, std::ostream& err) {
            return bw::cli::cliMain(n, args, out, err, bw::platform::programFolder());
        });
}
#else
int main(int argc, char** argv) {
    return bw::cli::cliMain(argc, argv, std::cout, std::cerr, bw::platform::programFolder());
}
#endif
