// SPDX-License-Identifier: GPL-3.0-or-later
// Scans a folder as the build run does and prints the number of file list entries.
#include "platform/posix/posix.h"
#include "scan/scan.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_listfiles FOLDER\n");
        return 2;
    }
    bw::PosixDirectoryEnumerator dirs;
    const bw::FileList list = bw::ListFiles(bw::AddSlash(argv[1]), dirs);
    std::printf("%zu\n", list.entries.size());
    return 0;
}
