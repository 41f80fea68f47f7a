/*
 * Serves the bytes of a package by offset, from a vector in memory or from a file stream, and
 * formats numbers as hexadecimal. Both sources check the whole range against their size before
 * they copy. The file constructor measures the size once and sets the open flag last, so a source
 * that failed at any step of opening refuses every read.
 */
#include "packager/bytes.h"

#include "packager/pkgtext.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace bw::sis {

bool MemoryByteSource::read(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    // The offset is tested first so that the subtraction cannot wrap; a sum of offset and count
    // could overflow.
    if (offset > m_bytes.size() || count > m_bytes.size() - offset) {
        return false;
    }
    if (count > 0) {
        std::memcpy(into, m_bytes.data() + offset, count);
    }
    return true;
}

FileByteSource::FileByteSource(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = pathText(path) + ": is a folder, not a package";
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

bool FileByteSource::read(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    if (!m_open || offset > m_size || count > m_size - offset) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    // A short read leaves the stream in a failed state, in which seekg would not move.
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(offset));
    m_file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
    return m_file.gcount() == static_cast<std::streamsize>(count);
}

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
