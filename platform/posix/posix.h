// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/clock.h"
#include "platform/direnum.h"
#include "platform/process.h"

// The POSIX implementations of the platform interfaces (Linux and macOS).
namespace bw {

// opendir/readdir. A symlink is delivered as what it points to: a file, or a folder to enter
// (the scan tells a folder it has entered before by its identity).
class PosixDirectoryEnumerator final : public DirectoryEnumerator {
public:
    std::unique_ptr<DirectoryEnumeration> open(const std::string& searchText) override;
};

// Local time in the locale's short date (%x) and long time (%X) formats.
class SystemClock final : public Clock {
public:
    ClockReading now() const override;
};

// /bin/sh in a session of its own, no terminal, standard streams on /dev/null. terminate()
// ends the session's process group.
class PosixProcessLauncher final : public ProcessLauncher {
public:
    std::unique_ptr<Process> startScript(const std::string& scriptPath,
                                         const std::string& workingFolder, std::string& error,
                                         const platform::FileLock* lock = nullptr,
                                         std::string_view input = {}) override;
};

} // namespace bw
