// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

namespace bw::platform {

// An exclusive lock on a lock file, held while the object lives. The system drops it when the
// process ends however it ends, so a program that died leaves nothing that blocks; processes
// the program starts do not inherit it.
class FileLock {
public:
    virtual ~FileLock() = default;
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
