// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fileio/readfile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A folder that files are written into from names a package gives. Nothing below it is followed as
// a symbolic link, so a link planted inside it (or a dangling one at a temporary name) cannot send
// a write elsewhere; files appear whole, through a temporary file created exclusively beside them.
namespace bw::fileio {

// Takes the next bytes of a file; false when they could not be written.
using ByteSink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

// Fills a new file through the sink; returns a problem, or an empty string.
using FileFiller = std::function<std::string(const ByteSink& sink)>;

struct ReplaceRules {
    bool overwrite = false; // replace an existing file (never a folder)
    // A file that is never replaced: the package being read, by identity (POSIX) or by path.
    FileIdentity keep;
    std::filesystem::path keepPath;
};

class TargetFolder {
public:
    // Makes the folder (and its parents) when missing and opens it; on failure `error` gets
    // "PATH: reason". The folder itself may be reached through a link: the user named it.
    // Temporary files start with `temporaryPrefix` (a dot and the program's name).
    TargetFolder(const std::filesystem::path& folder, const std::string& temporaryPrefix,
                 std::string& error);
    ~TargetFolder();
    TargetFolder(const TargetFolder&) = delete;
    TargetFolder& operator=(const TargetFolder&) = delete;

    // Writes the file at `relative` ('/'-separated components, none of them "." or "..").
    // Folders on the way are made as needed. Returns an empty string, or the problem with the
    // path shown and the reason of the call that failed.
    std::string write(const std::string& relative, const FileFiller& fill,
                      const ReplaceRules& rules);

    // Removes the folders this object made (the extraction folder and its parents included)
    // that are empty, the last made first: a failed extraction leaves no empty folder of ours
    // behind, and never removes anything it did not make.
    void removeMadeFolders();

private:
    struct System; // the open folder, in the file of each system
    std::unique_ptr<System> m_system;
    std::filesystem::path m_path;
    std::string m_temporaryPrefix;
    std::vector<std::filesystem::path> m_made; // in the order they were made
};

} // namespace bw::fileio
