// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/phonename.h"

#include "text/encoding.h"

#include <array>

namespace bw::phone {

namespace {

// Finds out whether the phone can hold a path and gives the reason as text, empty when the path is
// taken. refusal hands each part between backslashes to componentRefusal and checks the length of
// the whole path last, so only the first reason found is told. caseKey is separate: it gives paths
// that differ only in ASCII case the same key.
bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string componentRefusal(std::string_view part) {
    static constexpr std::string_view kRefused = ":*?\"<>|";
    for (const char c : part) {
        if (isControl(static_cast<unsigned char>(c))) {
            return "it holds a control character";
        }
        if (kRefused.find(c) != std::string_view::npos) {
            return std::string("it holds the character ") + c;
        }
    }
    if (!part.empty() && (part.back() == '.' || part.back() == ' ')) {
        return "a component ends in a dot or a space";
    }
    if (reservedDeviceName(part)) {
        return "\"" + std::string(part) + "\" is a reserved device name";
    }
    return {};
}

bool reservedDeviceName(std::string_view component) {
    // Without a dot, find gives npos and the whole component is the stem; "Nul.tar.gz" gives
    // "Nul".
    const std::string_view stem = component.substr(0, component.find('.'));
    std::string name;
    for (const char c : stem) {
        name += upper(c);
    }
    static constexpr std::array<std::string_view, 4> kNames = {"CON", "PRN", "AUX", "NUL"};
    for (const std::string_view n : kNames) {
        if (name == n) {
            return true;
        }
    }
    // The size test comes first, so name[3] exists and "LPT10" does not match.
    return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) &&
           name[3] >= '1' && name[3] <= '9';
}

std::string refusal(std::string_view path) {
    std::string_view rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        rest.remove_prefix(2); // the drive
    }
    std::size_t start = 0;
    // An empty part, as before a leading backslash, passes componentRefusal. After the last part,
    // start is one past the size and the loop ends.
    while (start <= rest.size()) {
        std::size_t end = rest.find('\\', start);
        if (end == std::string_view::npos) {
            end = rest.size();
        }
        if (std::string why = componentRefusal(rest.substr(start, end - start)); !why.empty()) {
            return why;
        }
        start = end + 1;
    }
    return lengthRefusal(path);
}

std::string lengthRefusal(std::string_view path) {
    // Counts UTF-16 units, drive included, so a character beyond U+FFFF counts as two.
    if (const std::size_t units = sis::fromUtf8(path).size(); units > kLongestPath) {
        return "it is " + std::to_string(units) + " characters long, and the phone takes at most " +
               std::to_string(kLongestPath);
    }
    return {};
}

std::string caseKey(std::string_view path) {
    std::string key(path);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

} // namespace bw::phone
