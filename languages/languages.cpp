// SPDX-License-Identifier: GPL-3.0-or-later
#include "languages/languages.h"

#include "fileio/fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bw {

namespace {

// Reads one line from `pos`: up to a CR, which ends it, or to the end of the text. An LF right
// after that CR belongs to the line end; any other LF is part of the line.
std::string_view readLine(std::string_view content, std::size_t& pos) {
    const std::size_t start = pos;
    const std::size_t cr = content.find('\r', start);
    if (cr == std::string_view::npos) {
        pos = content.size();
        return content.substr(start);
    }
    pos = cr + 1;
    if (pos < content.size() && content[pos] == '\n') {
        ++pos;
    }
    return content.substr(start, cr - start);
}

unsigned char folded(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The order of a sorted list box: character by character with ASCII letters folded to one
// case, a text that is a prefix of another first.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return folded(x) < folded(y); });
}

} // namespace

std::vector<std::string> languageEntries(std::string_view content) {
    std::vector<std::string> entries;
    std::size_t pos = 0;
    readLine(content, pos); // the heading
    while (pos < content.size()) {
        entries.emplace_back(readLine(content, pos));
    }
    return entries;
}

std::vector<std::string> sortedLanguageList(const std::vector<std::string>& entries) {
    std::vector<std::string> list;
    list.reserve(entries.size() + 1);
    list.emplace_back(kBuiltInLanguage);
    list.insert(list.end(), entries.begin(), entries.end());
    std::stable_sort(list.begin(), list.end(), lessIgnoringCase);
    return list;
}

std::string languageListPath(const std::string& programFolder, char separator) {
    return programFolder + separator + "bin" + separator + std::string(kLanguageListName);
}

LanguageList readLanguageList(const std::string& path) {
    LanguageList result;
    const auto fail = [&](const std::string& reason) {
        result.entries = sortedLanguageList({});
        result.error = "Cannot read " + path + ": " + reason;
        return result;
    };
    errno = 0;
    const fileio::File file(fileio::open(path, fileio::Mode::Read));
    if (!file) {
        return fail(std::strerror(errno));
    }
    std::string content;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        content.append(buffer, n);
    }
    if (std::ferror(file.get())) {
        return fail(std::strerror(errno));
    }
    if (content.empty()) {
        return fail("the file is empty");
    }
    result.entries = sortedLanguageList(languageEntries(content));
    return result;
}

} // namespace bw
