// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/encoding.h"

#include <optional>

namespace bw::sis {
namespace {

// Windows-1252 0x80..0x9F; the five undefined bytes map to the C1 control of the same value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Gives one unit for each byte and cannot fail, which is why decodeText and fromUtf8 can fall back
// on it for input of any kind.
std::u16string fromCp1252(const std::uint8_t* data, std::size_t size) {
    std::u16string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        // Only 0x80 to 0x9F differ from Latin-1: 0x80 becomes U+20AC through the table, while 0xE9
        // is U+00E9 as it stands.
        out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t{b});
    }
    return out;
}

void appendCodePoint(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        // A surrogate pair carries the 20 bits left after this subtraction, ten in each half.
        // U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
std::optional<std::u16string> fromStrictUtf8(const std::uint8_t* data, std::size_t size) {
    std::u16string out;
    out.reserve(size);
    std::size_t i = 0;
    while (i < size) {
        char32_t cp = 0;
        const std::size_t length = utf8Sequence(data + i, size - i, cp);
        // One bad sequence rejects the whole text, so a result never mixes UTF-8 with another
        // encoding.
        if (length == 0)
            return std::nullopt;
        appendCodePoint(out, cp);
        i += length;
    }
    return out;
}

} // namespace

// The lead byte sets the number of following bytes and the smallest code point that needs this
// length. On failure `cp` may already hold a partial value, so callers must look at the returned
// length first.
std::size_t utf8Sequence(const std::uint8_t* data, std::size_t size, char32_t& cp) {
    if (size == 0)
        return 0;
    const std::uint8_t b = data[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    std::size_t extra = 0;
    char32_t least = 0;
    if ((b & 0xE0) == 0xC0) {
        extra = 1, cp = b & 0x1Fu, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, cp = b & 0x0Fu, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, cp = b & 0x07u, least = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
        return 0;
    }
    // Checked before the loop, which would otherwise read past the end of a sequence cut short.
    if (size <= extra)
        return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const std::uint8_t c = data[k];
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3Fu);
    }
    // The range is tested after assembly: C0 AF yields 0x2F, below the least value 0x80 for two
    // bytes, and so is refused as overlong.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
        return 0;
    return extra + 1;
}

std::u16string decodeText(const std::vector<std::uint8_t>& bytes) {
    const std::size_t n = bytes.size();
    // The mark must be tested first: FF and FE never occur in UTF-8, so such a file would end up
    // as Windows-1252.
    if (n >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        const bool little = bytes[0] == 0xFF;
        std::u16string out;
        out.reserve(n / 2);
        // Starts at 0, so the mark itself is decoded to U+FEFF; the bound i + 1 < n leaves out an
        // odd last byte.
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            const unsigned lo = little ? bytes[i] : bytes[i + 1];
            const unsigned hi = little ? bytes[i + 1] : bytes[i];
            out.push_back(static_cast<char16_t>(lo | (hi << 8)));
        }
        return out;
    }
    if (auto utf8 = fromStrictUtf8(bytes.data(), n))
        return std::move(*utf8);
    return fromCp1252(bytes.data(), n);
}

std::vector<std::uint8_t> textPayload(const std::vector<std::uint8_t>& bytes) {
    // Returned untouched, so even an odd last byte stays, unlike in decoded input.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return bytes;
    // Big-endian input keeps its mark as U+FEFF, which is written below as FF FE. Input without a
    // mark gets none.
    const std::u16string text = decodeText(bytes);
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 2);
    for (const char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // Looks ahead only when another unit exists, and takes both units as one character only if
        // a low surrogate follows the high one.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            // Skips the low surrogate, which would otherwise be seen again as an unpaired one.
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string fromUtf8(std::string_view text) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    if (auto utf8 = fromStrictUtf8(data, text.size()))
        return std::move(*utf8);
    return fromCp1252(data, text.size());
}

std::string pathText(const std::filesystem::path& path) {
#ifdef _WIN32
    std::u16string text;
    for (const wchar_t c : path.native())
        text.push_back(static_cast<char16_t>(c));
    // Windows wchar_t has 16 bits, so the units are copied without loss and toUtf8 deals with any
    // unpaired surrogate.
    return toUtf8(text);
#else
    return path.native();
#endif
}

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::filesystem::path pathFromText(std::u16string_view text) {
#ifdef _WIN32
    // Units go over one by one without a check, so an unpaired surrogate is kept here.
    std::wstring native;
    for (const char16_t c : text)
        native.push_back(static_cast<wchar_t>(c));
    return std::filesystem::path(native);
#else
    return std::filesystem::path(toUtf8(text));
#endif
}

} // namespace bw::sis
