// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileio/targetfolder_parts.h"
#include "text/encoding.h"
#include "text/printable.h"

#include <system_error>

namespace bw::fileio::folder {

std::vector<std::string> components(const std::string& relative) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        parts.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string shown(const std::filesystem::path& folder, const std::vector<std::string>& parts,
                  std::size_t count) {
    std::string text = sis::pathText(folder);
    for (std::size_t i = 0; i < count && i < parts.size(); ++i) {
        text += "/" + parts[i];
    }
    return sis::printable(text);
}

std::string reason(int error) {
    return std::generic_category().message(error);
}

bool validParts(const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
    }
    return !parts.empty();
}

std::string makeFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return ec ? sis::printable(sis::pathText(folder)) + ": " + ec.message() : std::string();
}

} // namespace bw::fileio::folder
