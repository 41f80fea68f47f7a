// SPDX-License-Identifier: GPL-3.0-or-later
// The file helpers on Windows: wide names, so that a path the ANSI code page cannot hold opens.
#include "fileio/fileio.h"

#include <algorithm>
#include <thread>

namespace bw::fileio {

std::FILE* open(const std::string& path, Mode mode) {
    return open(std::filesystem::path(std::u8string(path.begin(), path.end())), mode);
}

std::FILE* open(const std::filesystem::path& path, Mode mode) {
    // "N": not inherited by processes started while the file is open.
    return _wfopen(path.c_str(), mode == Mode::Write ? L"wbN" : L"rbN");
}

bool seek(std::FILE* file, std::uint64_t offset) {
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

void startWriteOut(std::FILE*, std::uint64_t, std::uint64_t) {
    // No such hint here; the file is written out as the system sees fit.
}

unsigned usableCores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace bw::fileio
