// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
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

// What the builder needs of an embedded package: its UID1, and the maximum installed space
// when it is a release-6 package whose header is complete.
struct ComponentHead {
    bool readable = false; // at least the UID1 could be read
    std::uint32_t uid = 0;
    std::uint32_t maxInstalledSpace = 0;
};
ComponentHead readComponentHead(const std::filesystem::path& path);

} // namespace bw::sis
