// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/printable.h"

#include "text/encoding.h"

#include <cstdint>
#include <cstdio>

namespace bw::sis {
namespace {

// Tab and newline fall under 0x20 too, so multi-line text comes out as one line.
bool hidden(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

void appendEscape(std::string& out, char32_t value, bool byte) {
    // The longest escape is six characters plus the terminator, since hidden() accepts nothing
    // above U+2069.
    char buffer[8];
    if (byte)
        std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(value));
    else
        std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(value));
    out += buffer;
}

} // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const std::size_t length = utf8Sequence(
            reinterpret_cast<const std::uint8_t*>(text.data()) + i, text.size() - i, cp);
        if (length == 0) {
            // Without the cast to an unsigned byte, a negative char would widen to a value like
            // FFFFFF9B. Stepping one byte lets decoding resume at the next.
            appendEscape(out, static_cast<std::uint8_t>(text[i]), true);
            ++i;
            continue;
        }
        if (hidden(cp))
            appendEscape(out, cp, cp < 0x80);
        else
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

} // namespace bw::sis
