// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sign/signsis.h"

#include <iostream>

#ifdef _WIN32
#include "platform/win32/utf8main.h"

// The wide command line, so that a path the ANSI code page cannot hold can still be named.
int wmain(int argc, wchar_t** argv) {
    return bw::win32::runWithUtf8(argc, argv, bw::sis::signsisMain);
}
#else
int main(int argc, char** argv) {
    return bw::sis::signsisMain(argc, argv, std::cout, std::cerr);
}
#endif
