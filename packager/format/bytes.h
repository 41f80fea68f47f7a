// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fileio/readfile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bw::sis {

using Bytes = std::vector<std::uint8_t>;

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

using FileIdentity = fileio::FileIdentity;

// Receives a file body piece by piece; returns false to stop.
using DataSink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

// A regular file read on demand. Anything else (a folder, a FIFO, a device) is refused when it
// is opened, so that reading never blocks on a pipe or runs on without end.
class FileByteSource final : public ByteSource {
public:
    // Opens the file; on failure `error` gets "PATH: reason" and the source is not open.
    FileByteSource(const std::filesystem::path& path, std::string& error) : m_file(path, error) {}

    bool isOpen() const { return m_file.isOpen(); }
    std::uint64_t size() const override { return m_file.size(); }
    bool read(std::uint64_t offset, std::uint8_t* into, std::size_t count) override;
    // The file that was opened (on Windows the identity stays zero).
    const FileIdentity& identity() const { return m_file.identity(); }

private:
    fileio::ReadFile m_file;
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
