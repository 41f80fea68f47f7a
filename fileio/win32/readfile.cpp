// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a file at any offset on Windows: one stream, each read seeking under a lock.
#include "fileio/readfile.h"

#include "text/encoding.h"

#include <cerrno>
#include <fstream>
#include <mutex>
#include <system_error>
#include <windows.h>

namespace bw::fileio {

using sis::pathText;

// Opens a regular file once, notes its length and serves reads at any offset from one shared
// stream. The constructor judges the path by its status before opening it and sets m_open last, so
// that a failure at any step leaves the object not open. The stream has a single position, so
// readAt holds the lock over both the seek and the read. identityOf uses a handle of its own and
// shares nothing with the stream.
struct ReadFile::System {
    std::mutex lock;
    std::ifstream file;
};

std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
    // Access 0 asks for no right to the contents, and the backup flag is what lets a folder be
    // opened too.
    const HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool got = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!got) {
        return std::nullopt;
    }
    // The cast comes before the shift, since a 32-bit value cannot be shifted by 32: high 1 and
    // low 2 give 0x100000002.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
}

ReadFile::ReadFile(const std::filesystem::path& path, std::string& error)
    : m_system(std::make_unique<System>()) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec) {
        error = pathText(path) + ": " + ec.message();
        return;
    }
    if (std::filesystem::is_directory(status)) {
        error = pathText(path) + ": is a folder, not a package";
        return;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = pathText(path) + ": is not a regular file";
        return;
    }
    std::ifstream& file = m_system->file;
    file.open(path, std::ios::binary);
    if (!file) {
        error = pathText(path) + ": " + std::generic_category().message(errno);
        return;
    }
    file.seekg(0, std::ios::end);
    const auto end = file.tellg();
    if (end < 0) {
        error = pathText(path) + ": cannot find the size of the file";
        return;
    }
    m_size = static_cast<std::uint64_t>(end);
    m_open = true;
}

ReadFile::~ReadFile() = default;

bool ReadFile::readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    if (count == 0) {
        return true;
    }
    const std::lock_guard<std::mutex> hold(m_system->lock);
    std::ifstream& file = m_system->file;
    // A read that met the end leaves the stream's error flags set, and later reads would then
    // fetch nothing.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
    return file.gcount() == static_cast<std::streamsize>(count);
}

} // namespace bw::fileio
