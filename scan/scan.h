// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/direnum.h"
#include "platform/system.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace bw {

// What one scan hands down every level.
struct ScanParams {
    bool Recurse = true;
    std::string Root; // the folder that the next level enumerates
    std::string Pattern = "*";
    // The folders entered so far, by identity: a folder reached again through a link is not
    // entered twice, so that a loop of links ends.
    std::set<platform::FileIdentity> Entered;
};

// The result of a scan: the file list entries (phone paths: a backslash, then the path below
// the project folder with backslashes between components) in delivery order, depth first.
struct FileList {
    std::vector<std::string> entries;
    // Host paths of listed files whose name holds a backslash (POSIX only): such a name cannot
    // become a phone path, and the build run refuses it.
    std::vector<std::string> backslashNames;
};

// Scans the project folder text `projectPath` (a host path ending with the native separator).
// An empty path or a lone separator lists nothing and enumerates nothing. A folder that cannot
// be opened contributes nothing.
FileList ListFiles(const std::string& projectPath, DirectoryEnumerator& dirs);

// One level of the scan, as ListFiles runs it; `projectPath` gives the length of the part that
// is cut off each full path.
void ScanFolder(ScanParams& params, const std::string& projectPath, DirectoryEnumerator& dirs,
                FileList& out);

// The text before the first NUL, or the whole text when it holds none.
std::string TrimNull(const std::string& text);

// The path unchanged when it ends with the native separator, otherwise followed by one.
std::string AddSlash(const std::string& path);

// A folder index to a special-folder id: below 2 gives 0, 2 to 11 themselves, 12 and above
// the index plus 4.
std::int32_t FolderValue(std::int16_t index);

// The folder text of a folder picker's answer: the path followed by one native separator,
// appended without looking at the path's last character; nothing for a cancel or for a choice
// that gives no path.
std::optional<std::string> folderText(const std::optional<std::string>& chosen);

// The host path of a file list entry below `projectPath`: the entry without its leading
// backslash, with backslashes turned into `separator` (by default the native one).
std::string hostPathOf(const std::string& projectPath, const std::string& entry,
                       char separator = platform::separator());

} // namespace bw
