// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileio/targetfolder.h"

#include "fileio/targetfolder_parts.h"
#include "text/encoding.h"
#include "text/printable.h"

#include <system_error>

namespace bw::fileio::folder {

// Splits and checks '/'-separated names, words them for messages, and makes and removes the
// folders of a target folder. components keeps empty parts, so "a//b" gives "a", "", "b" and
// validParts can refuse it. makeFolder appends parents before children to its list, and
// removeMadeFolders walks such a list backwards, so that a child is gone before its parent is
// tested for being empty.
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

std::string makeFolder(const std::filesystem::path& folder,
                       std::vector<std::filesystem::path>& made) {
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    for (std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(p, ec);
         p = p.parent_path()) {
        missing.push_back(p);
        // A root is its own parent, so a missing one would keep the loop running without this
        // stop.
        if (p == p.parent_path()) {
            break;
        }
    }
    // The list runs from the deepest folder up, so it is made in reverse: with only /a present,
    // /a/b/c collects /a/b/c and /a/b, and /a/b is made first.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (std::filesystem::create_directory(*it, ec)) {
            made.push_back(*it);
        } else if (ec) {
            return sis::printable(sis::pathText(folder)) + ": " + ec.message();
        }
    }
    if (!std::filesystem::is_directory(folder, ec)) {
        return sis::printable(sis::pathText(folder)) + ": " +
               (ec ? ec.message() : std::string("is not a folder"));
    }
    return {};
}

} // namespace bw::fileio::folder

namespace bw::fileio {

void TargetFolder::removeMadeFolders() {
    for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
        std::error_code ec;
        if (std::filesystem::is_empty(*it, ec) && !ec) {
            std::filesystem::remove(*it, ec);
        }
    }
    m_made.clear();
}

} // namespace bw::fileio
