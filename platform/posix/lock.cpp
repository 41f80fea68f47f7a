// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// The lock file is opened without following a link at its name: a link planted there goes
// (itself, never its target) and a fresh file takes its place. A regular file is kept, since
// another run may hold its lock; anything else there is refused.
int openLockFile(const std::string& path, LockAttempt& attempt) {
    for (int tries = 0; tries < 2; ++tries) {
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0) {
            if (S_ISLNK(info.st_mode)) {
                unlink(path.c_str());
                continue;
            }
            if (!S_ISREG(info.st_mode)) {
                attempt.error = "Cannot open the lock file " + path + ": " +
                                (S_ISDIR(info.st_mode) ? std::generic_category().message(EISDIR)
                                                       : std::string("not a regular file"));
                return -1;
            }
        }
        // Close-on-exec: only a script started with the lock holds it (the launcher clears the
        // flag in that child alone).
        const int fd =
            open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0 && errno == ELOOP) {
            continue; // a link came between the look and the open
        }
        if (fd < 0) {
            attempt.error =
                "Cannot open the lock file " + path + ": " + std::generic_category().message(errno);
            return -1;
        }
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            attempt.error = "Cannot open the lock file " + path + ": not a regular file";
            return -1;
        }
        // One that another user may hold, or swap for their own, is not this user's lock.
        if (info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            close(fd);
            attempt.error =
                "Cannot open the lock file " + path + ": " +
                (info.st_uid != geteuid() ? "it belongs to another user" : "others may write it");
            return -1;
        }
        return fd;
    }
    attempt.error =
        "Cannot open the lock file " + path + ": " + std::generic_category().message(ELOOP);
    return -1;
}

} // namespace

LockAttempt tryLockFile(const std::string& path) {
    LockAttempt attempt;
    const int fd = openLockFile(path, attempt);
    if (fd < 0) {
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
