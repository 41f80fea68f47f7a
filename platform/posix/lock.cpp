// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace bw::platform {

namespace {

// flock belongs to the open file, not to the process: a second open in this process is told
// "busy" as another process would be, and the lock ends when the descriptor closes, at the
// latest when the process ends.
class PosixFileLock final : public FileLock {
public:
    explicit PosixFileLock(int fd) : m_fd(fd) {}
    ~PosixFileLock() override { close(m_fd); }
    PosixFileLock(const PosixFileLock&) = delete;
    PosixFileLock& operator=(const PosixFileLock&) = delete;

    int sharedDescriptor() const override { return m_fd; }

private:
    int m_fd;
};

} // namespace

LockAttempt tryLockFile(const std::string& path) {
    LockAttempt attempt;
    // Close-on-exec: only a script started with the lock holds it (the launcher clears the flag
    // in that child alone).
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        attempt.error =
            "Cannot open the lock file " + path + ": " + std::generic_category().message(errno);
        return attempt;
    }
    int rc = 0;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            attempt.outcome = LockOutcome::Busy;
        } else {
            attempt.error = "Cannot lock " + path + ": " + std::generic_category().message(error);
        }
        return attempt;
    }
    attempt.outcome = LockOutcome::Held;
    attempt.lock = std::make_unique<PosixFileLock>(fd);
    return attempt;
}

} // namespace bw::platform
