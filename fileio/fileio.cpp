// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileio/fileio.h"

#ifdef _WIN32
#include <filesystem>
#endif

namespace bw::fileio {

std::FILE* open(const std::string& path, Mode mode) {
    const bool writing = mode == Mode::Write;
#ifdef _WIN32
    // The narrow functions would take the path in the ANSI code page; "N": not inherited.
    const std::filesystem::path native(std::u8string(path.begin(), path.end()));
    return _wfopen(native.c_str(), writing ? L"wbN" : L"rbN");
#elif defined(__linux__)
    // "e": close-on-exec, so that a script started while the file is open does not hold it.
    return std::fopen(path.c_str(), writing ? "wbe" : "rbe");
#else
    return std::fopen(path.c_str(), writing ? "wb" : "rb");
#endif
}

} // namespace bw::fileio
