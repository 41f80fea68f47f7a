// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The entry of a program that works in UTF-8, the same on every system:
//     BW_UTF8_MAIN(run)
// defines the program's entry over `run`, an int(int argc, char** argv, std::ostream& out,
// std::ostream& err). On Windows the entry is wmain: the wide command line, so that a path the
// ANSI code page cannot hold can still be named, handed over as UTF-8, and standard streams
// that write UTF-8 (on a console, as text the console shows). Elsewhere the arguments are
// already UTF-8. Header-only (target bw_wide_main), so that the package tools link nothing of
// the platform library.
#ifdef _WIN32
#include "platform/win32/utf8main.h"

#define BW_UTF8_MAIN(run)                                                                          \
    int wmain(int argc, wchar_t** argv) {                                                          \
        return bw::win32::runWithUtf8(argc, argv, run);                                            \
    }
#else
#include <iostream>

#define BW_UTF8_MAIN(run)                                                                          \
    int main(int argc, char** argv) {                                                              \
        return run(argc, argv, std::cout, std::cerr);                                              \
    }
#endif
