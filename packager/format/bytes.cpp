// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/format/bytes.h"

#include <cstring>

namespace bw::sis {

bool MemoryByteSource::read(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    // With 10 bytes, offset 8 and count 3 are refused, since 3 exceeds the 2 that remain; offset
    // 10 with count 0 succeeds.
    if (offset > m_bytes.size() || count > m_bytes.size() - offset) {
        return false;
    }
    if (count > 0) {
        std::memcpy(into, m_bytes.data() + offset, count);
    }
    return true;
}

bool FileByteSource::read(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    if (!m_file.isOpen() || offset > m_file.size() || count > m_file.size() - offset) {
        return false;
    }
    return m_file.readAt(offset, into, count);
}

std::string hex(std::uint64_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // The body runs before the test, so zero still gives "0x0". Digits are put in front, lowest
    // first: 0x1F with four digits gives "0x001F".
    do {
        out.insert(out.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0 || static_cast<int>(out.size()) < digits);
    return "0x" + out;
}

} // namespace bw::sis
