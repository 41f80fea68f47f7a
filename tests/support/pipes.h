// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

// Pipes with a known content, for what reads a descriptor (C runtime descriptors on Windows).
namespace bw::testsupport {

// A pipe holding `bytes`, its writing end closed, so that a read meets the end after them.
inline bool pipeHolding(const std::string& bytes, int& readEnd) {
    int ends[2] = {-1, -1};
#ifdef _WIN32
    if (_pipe(ends, 1 << 16, _O_BINARY) != 0) {
        return false;
    }
    const bool written = _write(ends[1], bytes.data(), static_cast<unsigned>(bytes.size())) ==
                         static_cast<int>(bytes.size());
    _close(ends[1]);
#else
    if (::pipe(ends) != 0) {
        return false;
    }
    const bool written =
        ::write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(ends[1]);
#endif
    readEnd = ends[0];
    return written;
}

inline std::string restOf(int fd) {
    std::string rest;
    char buffer[256];
    for (;;) {
#ifdef _WIN32
        const int got = _read(fd, buffer, sizeof buffer);
#else
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
#endif
        if (got <= 0) {
            return rest;
        }
        rest.append(buffer, static_cast<std::size_t>(got));
    }
}

inline void closeDescriptor(int fd) {
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
}

} // namespace bw::testsupport
