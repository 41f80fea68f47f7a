// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/defaults.h"

#include <string>
#include <string_view>
#include <vector>

namespace bw {

// The entry that the list always holds, whatever the file gives: the default settings' language.
inline constexpr std::string_view kBuiltInLanguage = defaults::kDefaultLanguage;

inline constexpr std::string_view kLanguageListName = "languages.bwl";

// bin/languages.bwl of the program folder, with `separator` between the parts.
std::string languageListPath(const std::string& programFolder, char separator);

// The entries of a language file's text: CR ends a line, CR LF is one line end, a lone LF is
// an ordinary character, the first line (the heading) is dropped, and the end-of-file test
// comes before each read. Entries are taken whole, in file order.
std::vector<std::string> languageEntries(std::string_view content);

// The built-in entry and `entries`, sorted case-insensitively (stable, duplicates kept), as
// the language box shows them.
std::vector<std::string> sortedLanguageList(const std::vector<std::string>& entries);

struct LanguageList {
    std::vector<std::string> entries; // sorted, the built-in entry included
    std::string error;                // empty on success; otherwise the file and the reason
};

// Reads the language file at `path` (bytes as they stand). A missing, unreadable or empty
// file gives the built-in entry alone and an error naming the file and the reason.
LanguageList readLanguageList(const std::string& path);

} // namespace bw
