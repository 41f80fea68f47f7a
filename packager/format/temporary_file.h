// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace bw::sis {

// A package's temporary file beside its target, renamed over it once complete, so that a
// failed build leaves no package and never a partial one. Every failure keeps the error code of
// the call that failed, before any clean-up can change errno.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool open(std::string& error);
    bool write(const std::uint8_t* data, std::size_t size, std::string& error);
    // Writes `bytes` over the start of the file, then closes it.
    bool finish(const std::vector<std::uint8_t>& bytes, std::string& error);
    bool renameOverTarget(std::string& error);

private:
    // The system is asked to start writing what has been written so far every few MiB, while
    // the payloads are still being compressed. Left to the end, that work falls into the
    // rename over an earlier package (ext4 writes a file out before it replaces another),
    // where the program does nothing else.
    static constexpr std::uint64_t kWriteOutStep = 4 * 1024 * 1024;

    bool startWriteOut(std::string& error);
    bool fault(int code, std::string& error) const;

    std::filesystem::path m_target;
    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
    bool m_kept = false;
    std::uint64_t m_written = 0;   // bytes handed to the file
    std::uint64_t m_startedTo = 0; // the system was asked to write out the bytes before this
};

} // namespace bw::sis
