// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

// Opening a file by its UTF-8 path, the same way for every part of the program. The system's
// own calls live in fileio/posix/ and fileio/win32/, one of which the build takes.
namespace bw::fileio {

// CreateNew writes a file that must not exist yet: a name that is taken, by a file or by a
// link someone placed there, is refused (EEXIST) rather than written through.
enum class Mode { Read, Write, CreateNew };

// Opens the file at `path` (UTF-8) in binary mode, to read or to create anew. The descriptor is
// not inherited by processes started while it is open. Returns nullptr with errno set when the
// file cannot be opened.
std::FILE* open(const std::string& path, Mode mode);
// The same for a path already in the system's form (wide names on Windows).
std::FILE* open(const std::filesystem::path& path, Mode mode);

// Creates the file at `path` anew and opens it to write: fails with EEXIST when anything stands
// at the name, a link included, which is never followed. `ownerOnly`: readable and writable by
// the user alone from the moment it exists (POSIX: created with mode 0600; Windows: with an
// access list that names the user alone, not inherited from the folder); otherwise as the
// user's umask or the folder's inherited access list gives. Not inherited by started processes.
// Returns nullptr with errno set on failure.
std::FILE* createNew(const std::filesystem::path& path, bool ownerOnly);

struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A file closed when it goes out of scope.
using File = std::unique_ptr<std::FILE, Closer>;

// Moves the position of `file` to `offset` from its start, beyond 2 GiB too.
bool seek(std::FILE* file, std::uint64_t offset);

// Asks the system to start writing `length` bytes from `offset` of `file` (already flushed) out
// to the disk. Only a hint: a system that cannot do it writes the file out later.
void startWriteOut(std::FILE* file, std::uint64_t offset, std::uint64_t length);

// The cores this process may run on (taskset, container limits), not all the machine's; at
// least 1.
unsigned usableCores();

} // namespace bw::fileio
