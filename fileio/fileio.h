// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <memory>
#include <string>

// Opening a file by its UTF-8 path, the same way for every part of the program.
namespace bw::fileio {

enum class Mode { Read, Write };

// Opens the file at `path` (UTF-8) in binary mode, to read or to create anew. The descriptor is
// not inherited by processes started while it is open. Returns nullptr with errno set when the
// file cannot be opened.
std::FILE* open(const std::string& path, Mode mode);

struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A file closed when it goes out of scope.
using File = std::unique_ptr<std::FILE, Closer>;

} // namespace bw::fileio
