// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace bw::fileio {

// An exclusive lock on a file, held while the object lives; the system drops it when the
// process ends however it ends. A program that reads a file and then replaces it takes it
// first, so that a second one waits until the first has put its file in place and then reads
// that one, instead of both reading the same file and one result being lost.
class PathLock {
public:
    // Waits for the lock on the file `path` names (links followed). When the file at the name
    // was replaced while this waited, the lock is taken anew on the one there now: the file
    // locked is the one the path names. On Windows, where a file that is open cannot be
    // replaced, the lock is on a hidden file ".NAME.lock" beside it, which stays. On failure
    // `error` gets "PATH: reason" and nothing is held. `waiting` is called once when another
    // holder has the lock, before this waits for it.
    PathLock(const std::filesystem::path& path, std::string& error,
             const std::function<void()>& waiting = {});
    ~PathLock();
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;

    bool held() const { return m_held; }

private:
    struct System; // the system's handle, in the file of each system
    std::unique_ptr<System> m_system;
    bool m_held = false;
};

} // namespace bw::fileio
