#pragma once

#include "platform/clock.h"
#include "platform/direnum.h"
#include "platform/process.h"

// The POSIX implementations of the platform interfaces (Linux and macOS).
namespace bw {

// opendir/readdir. A symlink to a file is delivered as a file; a symlink to a folder is not
// delivered at all, so that a scan never loops.
class PosixDirectoryEnumerator final : public DirectoryEnumerator {
public:
    std::unique_ptr<DirectoryEnumeration> open(const std::string& searchText) override;
};

// Local time in the locale's short date (%x) and long time (%X) formats.
class SystemClock final : public Clock {
public:
    ClockReading now() const override;
};

// /bin/sh in a session of its own, no terminal, standard streams on /dev/null.
class PosixProcessLauncher final : public ProcessLauncher {
public:
    std::unique_ptr<Process> startScript(const std::string& scriptPath,
                                         const std::string& workingFolder,
                                         std::string& error) override;
};

} // namespace bw
