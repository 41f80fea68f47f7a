// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

// Paths in tests as the program writes them: with the native separator.
namespace bw::testsupport {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// `relative` written with '/' between its parts, with the native separator.
inline std::string native(std::string relative) {
    std::replace(relative.begin(), relative.end(), '/', kSeparator);
    return relative;
}

// A path from a UTF-8 text and back: through char8_t, since a plain string means the ANSI
// code page to a path on Windows.
inline std::filesystem::path pathOf(const std::string& utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

} // namespace bw::testsupport
