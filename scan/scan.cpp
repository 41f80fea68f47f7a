// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/scan.h"

#include "platform/system.h"

#include <algorithm>

namespace bw {

namespace {

// The phone path of a file: a backslash, then the relative part with backslashes between the
// components.
std::string phonePath(const std::string& relative) {
    std::string entry;
    entry.reserve(relative.size() + 1);
    entry += '\\';
    entry += relative;
    const char sep = platform::separator();
    if (sep != '\\') {
        std::replace(entry.begin(), entry.end(), sep, '\\');
    }
    return entry;
}

} // namespace

FileList ListFiles(const std::string& projectPath, DirectoryEnumerator& dirs) {
    FileList out;
    // Both would name the root of the file system once AddSlash has run.
    if (projectPath.empty() ||
        (projectPath.size() == 1 && projectPath[0] == platform::separator())) {
        return out;
    }
    ScanParams params; // recursing, pattern "*"
    params.Root = projectPath;
    ScanFolder(params, projectPath, dirs, out);
    return out;
}

void ScanFolder(ScanParams& params, const std::string& projectPath, DirectoryEnumerator& dirs,
                FileList& out) {
    // Root is overwritten by every descent below; this level keeps its own copy.
    const std::string folder = AddSlash(params.Root);
    const std::unique_ptr<DirectoryEnumeration> enumeration = dirs.open(folder + params.Pattern);
    if (!enumeration) {
        return;
    }
    if (const auto identity = enumeration->folderIdentity();
        identity && !params.Entered.insert(*identity).second) {
        return;
    }
    const bool posixNames = platform::separator() != '\\';
    while (const std::optional<DirEntry> entry = enumeration->next()) {
        if (!entry->name.empty() && entry->name.front() == '.') {
            continue;
        }
        const std::string name = TrimNull(entry->name);
        if (name.empty()) {
            continue; // would name the folder itself and descend into it for ever
        }
        const std::string fullPath = folder + name;
        if (!entry->isFolder) {
            // Only the length of the project path counts, as the list has always been built.
            const std::string relative =
                fullPath.substr(std::min(projectPath.size(), fullPath.size()));
            if (posixNames && relative.find('\\') != std::string::npos) {
                out.backslashNames.push_back(fullPath);
            }
            out.entries.push_back(phonePath(relative));
        }
        if (params.Recurse) {
            // Tried for files too: their open fails and adds nothing.
            params.Root = fullPath;
            ScanFolder(params, projectPath, dirs, out);
        }
    }
}

std::string TrimNull(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

std::string AddSlash(const std::string& path) {
    const char sep = platform::separator();
    if (!path.empty() && path.back() == sep) {
        return path;
    }
    return path + sep;
}

std::int32_t FolderValue(std::int16_t index) {
    if (index < 2) {
        return 0;
    }
    if (index < 12) {
        return index;
    }
    return std::int32_t{index} + 4;
}

std::optional<std::string> folderText(const std::optional<std::string>& chosen) {
    if (!chosen) {
        return std::nullopt;
    }
    const std::string path = TrimNull(*chosen);
    if (path.empty()) {
        return std::nullopt; // a lone separator would name the root of the current drive
    }
    return path + platform::separator();
}

std::string hostPathOf(const std::string& projectPath, const std::string& entry, char separator) {
    std::string relative = entry.empty() ? std::string() : entry.substr(1);
    if (separator != '\\') {
        std::replace(relative.begin(), relative.end(), '\\', separator);
    }
    return projectPath + relative;
}

} // namespace bw
