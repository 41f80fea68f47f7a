// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace bw::sis {

// Random access to the bytes of a package, so that a package is read piece by piece and never
// has to be held in memory whole. `read` may be called from several threads at once.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies `count` bytes from `offset`. False, with nothing promised about `into`, when the
    // range does not lie inside the source or cannot be read.
    virtual bool read(std::uint64_t offset, std::uint8_t* into, std::size_t count) = 0;
};

// Bytes already in memory; the vector must outlive the source.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    bool read(std::uint64_t offset, std::uint8_t* into, std::size_t count) override;

private:
    const std::vector<std::uint8_t>& m_bytes;
};

// Which file a path names: two paths name the same file when both fields agree.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A regular file read on demand. Anything else (a folder, a FIFO, a device) is refused when it
// is opened, so that reading never blocks on a pipe or runs on without end.
class FileByteSource final : public ByteSource {
public:
    // Opens the file; on failure `error` gets "PATH: reason" and the source is not open.
    FileByteSource(const std::filesystem::path& path, std::string& error);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    bool isOpen() const { return m_open; }
    std::uint64_t size() const override { return m_size; }
    bool read(std::uint64_t offset, std::uint8_t* into, std::size_t count) override;
    // The file that was opened (on Windows the identity stays zero).
    const FileIdentity& identity() const { return m_identity; }

private:
#ifdef _WIN32
    std::mutex m_lock;
    std::ifstream m_file;
#else
    int m_fd = -1;
#endif
    std::uint64_t m_size = 0;
    FileIdentity m_identity;
    bool m_open = false;
};

// Little-endian fields of a byte array.
inline std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// "0x1F" style, upper-case digits, at least `digits` of them.
std::string hex(std::uint64_t value, int digits = 1);

} // namespace bw::sis
