// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/install/textlines.h"

#include <cstdio>

namespace bw::install {

namespace {

// Cutting '\r' as well lets files with CR LF line ends read like those with LF alone. The result
// is a view into the caller's text, so it lives only as long as that text does.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

} // namespace

std::vector<KeyLine> keyLines(std::string_view text) {
    std::vector<KeyLine> out;
    int number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        // Without a further '\n' the view becomes empty and ends the loop, so a last line needs no
        // line break, and a final line break adds no extra line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before blank lines and comments are skipped, so the number matches the line in
        // the file.
        ++number;
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            out.push_back({number, {}, std::string(line)});
        } else {
            out.push_back({number, std::string(trim(line.substr(0, eq))),
                           std::string(trim(line.substr(eq + 1)))});
        }
    }
    return out;
}

std::optional<std::uint32_t> parseNumber(std::string_view text) {
    unsigned base = 10;
    // A bare "0x" is too short for the prefix, so it is read as decimal and refused at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char ch : text) {
        unsigned digit = 0;
        if (ch >= '0' && ch <= '9') {
            digit = static_cast<unsigned>(ch - '0');
        } else if (base == 16 && ch >= 'a' && ch <= 'f') {
            digit = static_cast<unsigned>(ch - 'a' + 10);
        } else if (base == 16 && ch >= 'A' && ch <= 'F') {
            digit = static_cast<unsigned>(ch - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * base + digit;
        // Checked after each digit: value is then at most 0xFFFFFFFF before the next step, so the
        // multiplication cannot overflow 64 bits, however long the text is.
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::int32_t> parseSigned(std::string_view text) {
    // The sign is cut before parseNumber looks for a prefix, so "-0x10" gives -16. A second '-' or
    // a '+' is refused there as no digit.
    const bool negative = !text.empty() && text.front() == '-';
    const auto magnitude = parseNumber(negative ? text.substr(1) : text);
    // The negative side reaches one further: "-2147483648" is accepted and "2147483648" is not.
    if (!magnitude || *magnitude > (negative ? 0x80000000u : 0x7FFFFFFFu)) {
        return std::nullopt;
    }
    // Negated in 64 bits, because 0x80000000 has no positive int32 counterpart to negate.
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(*magnitude))
                    : static_cast<std::int32_t>(*magnitude);
}

std::string hex8(std::uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", value);
    return buffer;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            break;
        }
        const auto end = text.find_first_of(" \t", start);
        // When no blank follows, end is npos and the count is huge; substr cuts it to the rest of
        // the text.
        out.emplace_back(text.substr(start, end - start));
        at = end == std::string_view::npos ? text.size() : end;
    }
    return out;
}

} // namespace bw::install
