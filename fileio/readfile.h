// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace bw::fileio {

// Which file a path names: two paths name the same file when both fields agree.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file `path` names, links followed (POSIX: device and inode; Windows:
// volume serial and file index): what a program reads when it opens the path. Nothing when no
// file is there or it cannot be reached.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path);

// A regular file read at any offset, from several threads at once. Anything else (a folder, a
// FIFO, a device) is refused when it is opened, so that reading never blocks on a pipe or runs
// on without end.
class ReadFile {
public:
    // Opens the file; on failure `error` gets "PATH: reason" and the file is not open.
    ReadFile(const std::filesystem::path& path, std::string& error);
    ~ReadFile();
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    bool isOpen() const { return m_open; }
    std::uint64_t size() const { return m_size; }
    // The file that was opened (on Windows the identity stays zero).
    const FileIdentity& identity() const { return m_identity; }
    // Copies `count` bytes from `offset`, which the caller has checked against size(). False
    // when they cannot be read (an error, or the file shrank since it was opened).
    bool readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count);

private:
    struct System; // the system's handle, in the file of each system
    std::unique_ptr<System> m_system;
    std::uint64_t m_size = 0;
    FileIdentity m_identity;
    bool m_open = false;
};

} // namespace bw::fileio
