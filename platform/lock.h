// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

namespace bw::platform {

// An exclusive lock on a lock file, held while the object lives. The system drops it when the
// process ends however it ends, so a program that died leaves nothing that blocks. Processes
// the program starts hold it too only when they are started with it (ProcessLauncher), where
// the system lets a lock be shared; then it ends when the last of them has ended.
class FileLock {
public:
    virtual ~FileLock() = default;
    // The descriptor that holds the lock, for a started process to hold it as well; -1 where
    // the system's locks belong to the process that took them (Windows).
    virtual int sharedDescriptor() const { return -1; }
};

enum class LockOutcome { Held, Busy, Failed };

struct LockAttempt {
    LockOutcome outcome = LockOutcome::Failed;
    std::unique_ptr<FileLock> lock; // when Held
    std::string error;              // when Failed: the path and the system's reason
};

// Takes the lock on the file at `path` (created when missing) without waiting: Busy when
// another holder has it, from this process or another.
LockAttempt tryLockFile(const std::string& path);

} // namespace bw::platform
