// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Finding the files a package script names, and the head of an embedded package.
namespace bw::sis {

// Finds a source file: as written, relative ones against the current folder, then `searchDir`
// (when not empty), then `pkgDir` (scripts name files relative to where the developer builds,
// or to themselves); on POSIX a path with '\' that names no file is tried with '/', as scripts
// from Windows are written. Returns an empty path when no regular file is found.
std::filesystem::path findSource(std::u16string_view written,
                                 const std::filesystem::path& searchDir,
                                 const std::filesystem::path& pkgDir);

// Where findSource would have looked, the first that exists but is not a regular file (a
// folder, a device, a FIFO); an empty path when there is none.
std::filesystem::path findNonRegularSource(std::u16string_view written,
                                           const std::filesystem::path& searchDir,
                                           const std::filesystem::path& pkgDir);

// Why findSource found nothing for `written`: "not a regular file: NAME" when a folder, a
// device or a FIFO stands where it looked, else "file not found: NAME".
std::string missingSourceMessage(std::u16string_view written,
                                 const std::filesystem::path& searchDir,
                                 const std::filesystem::path& pkgDir);

// The file name after the last '\' or '/'.
std::u16string baseName(std::u16string_view path);

// Whether `path` ends in ".sis", in any case.
bool endsWithSis(std::u16string_view path);

// Where a script's parser looks for the files it names.
struct ParseSettings {
    std::string pkgName;             // how messages name the script
    std::filesystem::path pkgDir;    // the script's folder, the last place for sources
    std::filesystem::path searchDir; // -d, tried before the script's folder; may be empty
};

// Finds a source file as findSource does, in the settings' folders.
std::filesystem::path resolveSource(std::u16string_view written, const ParseSettings& settings);

} // namespace bw::sis
