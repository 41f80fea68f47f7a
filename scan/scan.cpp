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

bool ScanFolder(ScanParams& params, const std::string& projectPath, DirectoryEnumerator& dirs,
                FileList& out) {
    // Root is overwritten by every descent below; this level keeps its own copy.
    const std::string folder = AddSlash(params.Root);
    const std::unique_ptr<DirectoryEnumeration> enumeration = dirs.open(folder + params.Pattern);
    if (!enumeration) {
        return false;
    }
    const auto identity = enumeration->folderIdentity();
    if (identity &&
        std::find(params.Path.begin(), params.Path.end(), *identity) != params.Path.end()) {
        return true; // a link back to a folder above: a loop, cut on purpose
    }
    if (identity) {
        params.Path.push_back(*identity);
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
            params.Root = fullPath;
            // Tried for files too: their open fails and adds nothing. A folder that fails is
            // kept, so that the build can refuse a package that would lack it.
            if (!ScanFolder(params, projectPath, dirs, out) && entry->isFolder) {
                out.unreadable.push_back(fullPath);
            }
        }
    }
    if (identity) {
        params.Path.pop_back();
    }
    return true;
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
