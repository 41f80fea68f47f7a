// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/format/reader_text.h"

#include "packager/format/bytes.h"

namespace bw::sis::detail {

namespace {

// Decodes UTF-16 and code page 1252 bytes to UTF-8. Both decoders work out code points and pass
// them to appendUtf8, which picks one to four bytes by size and checks nothing itself, so
// surrogates must be dealt with before the call. Input with no meaning becomes U+FFFD instead of
// an error.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string utf16ToUtf8(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    out.reserve(bytes.size());
    // An odd byte at the end is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t unit = le16(&bytes[i]);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const std::uint32_t low = le16(&bytes[i + 2]);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // Replaces this unit alone; the one after it is decoded afresh.
        if (unit >= 0xD800 && unit < 0xE000) {
            unit = 0xFFFD; // a lone surrogate
        }
        appendUtf8(out, unit);
    }
    return out;
}

std::string cp1252ToUtf8(const std::vector<std::uint8_t>& bytes) {
    static const std::uint16_t k80[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (const std::uint8_t b : bytes) {
        // Outside 0x80 to 0x9F the byte is its own code point: 0xE9 becomes U+00E9, written as C3
        // A9.
        appendUtf8(out, (b >= 0x80 && b < 0xA0) ? k80[b - 0x80] : b);
    }
    return out;
}

} // namespace bw::sis::detail
