// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bw {

namespace platform {
class FileLock;
}

// A process started by the program. It runs on its own: destroying the handle neither waits
// for it nor stops it, and it outlives the program.
class Process {
public:
    virtual ~Process() = default;
    // True once the process has ended; never blocks.
    virtual bool hasEnded() = 0;
    // The exit status once the process has ended (a process ended by a signal gives 128 plus
    // the signal number); empty while it runs.
    virtual std::optional<int> exitStatus() const = 0;
    // Ends the process and every process it started (its process group, its job), and waits
    // until they are gone, so that nothing of it writes any more. Does nothing once it has
    // ended.
    virtual void terminate() = 0;
};

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Starts the script at `scriptPath` with the platform's command interpreter (/bin/sh on
    // POSIX, cmd.exe on Windows), hidden: no window or terminal, standard streams on the null
    // device, `workingFolder` as its current folder, in a session of its own so that it runs on
    // when the program ends. Does not wait. On failure returns nullptr and sets `error` to the
    // reason (path and system error).
    // With `lock`, the script and every process it starts hold that lock as well, where the
    // system lets a lock be shared (FileLock::sharedDescriptor): a builder that runs on after
    // the program has gone keeps its work folder until it ends.
    // With `input`, the script's standard input is a pipe that holds `input` and a line end,
    // and then ends: a secret for a program the script runs reaches it without a command line
    // or a file.
    virtual std::unique_ptr<Process>
    startScript(const std::string& scriptPath, const std::string& workingFolder, std::string& error,
                const platform::FileLock* lock = nullptr, std::string_view input = {}) = 0;
};

} // namespace bw
