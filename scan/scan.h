// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/direnum.h"
#include "platform/system.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bw {

// What one scan hands down every level.
struct ScanParams {
    bool Recurse = true;
    std::string Root; // the folder that the next level enumerates
    std::string Pattern = "*";
    // The folders on the path from the project folder down to the level being scanned, by
    // identity: a link back to one of them is a loop and is not entered. Any other folder is,
    // however many paths reach it.
    std::vector<platform::FileIdentity> Path;
};

// The result of a scan: the file list entries (phone paths: a backslash, then the path below
// the project folder with backslashes between components) in delivery order, depth first.
struct FileList {
    std::vector<std::string> entries;
    // Host paths of listed files whose name holds a backslash (POSIX only): such a name cannot
    // become a phone path, and the build run refuses it.
    std::vector<std::string> backslashNames;
    // Host paths of folders (or links to folders) below the project folder that could not be
    // enumerated: unreadable, or a path too long for the system. They add nothing to
    // `entries`, and the build run refuses to package a project that lacks them.
    std::vector<std::string> unreadable;
};

// Scans the project folder text `projectPath` (a host path ending with the native separator).
// An empty path or a lone separator lists nothing and enumerates nothing. A folder that cannot
// be opened contributes nothing.
FileList ListFiles(const std::string& projectPath, DirectoryEnumerator& dirs);

// One level of the scan, as ListFiles runs it; `projectPath` gives the length of the part that
// is cut off each full path. False when the folder could not be opened.
bool ScanFolder(ScanParams& params, const std::string& projectPath, DirectoryEnumerator& dirs,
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
