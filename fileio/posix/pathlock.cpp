// SPDX-License-Identifier: GPL-3.0-or-later
// The lock on a file on POSIX: flock on a descriptor of the file itself.
#include "fileio/pathlock.h"

#include "text/encoding.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace bw::fileio {

struct PathLock::System {
    int fd = -1;
    System() = default;
    System(const System&) = delete;
    System& operator=(const System&) = delete;
    ~System() {
        if (fd >= 0) {
            ::close(fd); // drops the lock
        }
    }
};

namespace {

// A file replaced this often while we waited is being replaced without end.
constexpr int kReplacedAtMost = 1000;

} // namespace

PathLock::PathLock(const std::filesystem::path& path, std::string& error,
                   const std::function<void()>& waiting)
    : m_system(std::make_unique<System>()) {
    bool told = false;
    const auto fail = [&](int code) {
        error =
            sis::pathText(path) + ": cannot be locked: " + std::generic_category().message(code);
    };
    for (int tries = 0; tries < kReplacedAtMost; ++tries) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            fail(errno);
            return;
        }
        m_system->fd = fd;
        int locked = ::flock(fd, LOCK_EX | LOCK_NB);
        if (locked != 0 && errno == EWOULDBLOCK) {
            if (!told && waiting) {
                waiting();
            }
            told = true;
            while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
        }
        struct stat held {};
        struct stat named {};
        if (locked != 0 || ::fstat(fd, &held) != 0) {
            fail(errno);
            return;
        }
        if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            m_held = true;
            return;
        }
        // Another program put a new file at the name while we waited: that one is the file.
        ::close(fd);
        m_system->fd = -1;
    }
    error = sis::pathText(path) + ": cannot be locked: it is replaced again and again";
}

PathLock::~PathLock() = default;

} // namespace bw::fileio
