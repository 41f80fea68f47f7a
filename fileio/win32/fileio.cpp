// SPDX-License-Identifier: GPL-3.0-or-later
// The file helpers on Windows: wide names, so that a path the ANSI code page cannot hold opens.
#include "fileio/fileio.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <thread>

namespace bw::fileio {

std::FILE* open(const std::string& path, Mode mode) {
    return open(std::filesystem::path(std::u8string(path.begin(), path.end())), mode);
}

std::FILE* open(const std::filesystem::path& path, Mode mode) {
    if (mode != Mode::CreateNew) {
        // "N": not inherited by processes started while the file is open.
        return _wfopen(path.c_str(), mode == Mode::Write ? L"wbN" : L"rbN");
    }
    // The C runtime's fopen has no exclusive mode here; _O_EXCL fails on any name that is
    // taken, a link included.
    int fd = -1;
    if (_wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        const int code = errno;
        _close(fd);
        errno = code;
    }
    return file;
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
