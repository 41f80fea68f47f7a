// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a file at any offset on POSIX: pread on one descriptor, which needs no lock.
#include "fileio/readfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace bw::fileio {

struct ReadFile::System {
    int fd = -1;
    System() = default;
    System(const System&) = delete;
    System& operator=(const System&) = delete;
    ~System() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

ReadFile::ReadFile(const std::filesystem::path& path, std::string& error)
    : m_system(std::make_unique<System>()) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    m_system->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_system->fd < 0) {
        error = path.string() + ": " + std::generic_category().message(errno);
        return;
    }
    struct stat st {};
    if (::fstat(m_system->fd, &st) != 0) {
        error = path.string() + ": " + std::generic_category().message(errno);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        error = path.string() + ": is a folder, not a package";
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path.string() + ": is not a regular file";
        return;
    }
    m_size = static_cast<std::uint64_t>(st.st_size);
    m_identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    m_open = true;
}

ReadFile::~ReadFile() = default;

bool ReadFile::readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    while (count > 0) {
        const ssize_t got = ::pread(m_system->fd, into, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false; // an error, or the file shrank since it was opened
        }
        into += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace bw::fileio
