// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/format/bytes.h"

#include "text/encoding.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bw::sis {

bool MemoryByteSource::read(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    if (offset > m_bytes.size() || count > m_bytes.size() - offset) {
        return false;
    }
    if (count > 0) {
        std::memcpy(into, m_bytes.data() + offset, count);
    }
    return true;
}

#ifdef _WIN32

FileByteSource::FileByteSource(const std::filesystem::path& path, std::string& error) {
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
    m_file.open(path, std::ios::binary);
    if (!m_file) {
        error = pathText(path) + ": " + std::generic_category().message(errno);
        return;
    }
    m_file.seekg(0, std::ios::end);
    const auto end = m_file.tellg();
    if (end < 0) {
        error = pathText(path) + ": cannot find the size of the file";
        return;
    }
    m_size = static_cast<std::uint64_t>(end);
    m_open = true;
}

FileByteSource::~FileByteSource() = default;

bool FileByteSource::read(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    if (!m_open || offset > m_size || count > m_size - offset) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    const std::lock_guard<std::mutex> hold(m_lock);
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(offset));
    m_file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
    return m_file.gcount() == static_cast<std::streamsize>(count);
}

#else

FileByteSource::FileByteSource(const std::filesystem::path& path, std::string& error) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0) {
        error = path.string() + ": " + std::generic_category().message(errno);
        return;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        error = path.string() + ": " + std::generic_category().message(errno);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        error = path.string() + ": is a folder, not a package";
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path.string() + ": is not a regular file";
        return;
    }
    m_size = static_cast<std::uint64_t>(st.st_size);
    m_identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    m_open = true;
}

FileByteSource::~FileByteSource() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool FileByteSource::read(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    if (!m_open || offset > m_size || count > m_size - offset) {
        return false;
    }
    while (count > 0) {
        const ssize_t got = ::pread(m_fd, into, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false; // an error, or the file shrank since it was opened
        }
        into += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

#endif

std::string hex(std::uint64_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0 || static_cast<int>(out.size()) < digits);
    return "0x" + out;
}

} // namespace bw::sis
