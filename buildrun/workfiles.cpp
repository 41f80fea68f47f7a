// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/workfiles.h"

#include "buildrun/textfile.h"
#include "fileio/fileio.h"
#include "platform/files.h"
#include "platform/system.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <zlib.h>

namespace bw {

// Settles which folder a build works in and interprets what its scripts leave there. Packages are
// compared by size and CRC-32, read in chunks so that a large one never has to fit in memory. The
// choice of folder and the fingerprint consult the file system, while the other functions work
// only on the text or state they are given. Nothing is kept between calls, and failures come back
// as an empty optional or an error text.
std::optional<Fingerprint> fingerprintOf(const std::string& path) {
    std::error_code ec;
    // Tested before the open, since opening a pipe could block; links are followed, so one to a
    // regular file counts.
    if (!std::filesystem::is_regular_file(platform::toPath(path), ec)) {
        return std::nullopt;
    }
    const fileio::File file(fileio::open(path, fileio::Mode::Read));
    if (!file) {
        return std::nullopt;
    }
    Fingerprint print;
    // zlib's starting value; passing each result into the next call gives the same CRC as one pass
    // over the whole file.
    uLong crc = crc32(0L, Z_NULL, 0);
    unsigned char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        crc = crc32(crc, buffer, static_cast<uInt>(got));
        print.size += got;
    }
    // Without this, a read that broke off would give the fingerprint of only the first part.
    if (std::ferror(file.get()) != 0) {
        return std::nullopt;
    }
    print.crc = static_cast<std::uint32_t>(crc);
    return print;
}

std::string systemReason(const std::string& output) {
    for (const std::string& line : splitLines(output)) {
        if (line.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        // The last ": " counts, as a line can hold several; a colon without a space, as in "C:\x",
        // does not split, and a line without ": " is returned whole.
        const std::size_t colon = line.rfind(": ");
        return colon == std::string::npos ? line : line.substr(colon + 2);
    }
    return {};
}

namespace {

// Where no one else can plant a link or take the lock, and files can be made.
bool ownFolder(const std::string& folder) {
    return platform::isPrivateFolder(folder) && platform::canCreateFilesIn(folder);
}

} // namespace

WorkFolderChoice chooseWorkFolder(const std::string& programFolder, std::string stateFolder,
                                  Dialect dialect) {
    const std::string bin = binFolderOf(programFolder, dialect);
    // An entry of whatever kind counts as the marker, not just a regular file.
    const bool installed = platform::entryKind(bin + std::string(kInstalledMarkerName)) !=
                           platform::EntryKind::Nothing;
    if (!installed && ownFolder(programFolder) && ownFolder(bin)) {
        return {programFolder, {}};
    }
    if (stateFolder.empty()) {
        stateFolder = platform::stateFolder();
    }
    if (stateFolder.empty()) {
        return {{},
                "The program folder " + programFolder +
                    " is not the user's own, and the system names no folder for the user's files."};
    }
    std::error_code ec;
    std::filesystem::create_directories(platform::toPath(binFolderOf(stateFolder, dialect)), ec);
    // ec is tested rather than the return value, which is also false when the folders already
    // exist.
    if (ec) {
        return {{}, "Cannot create the work folder " + stateFolder + ": " + ec.message()};
    }
    return {stateFolder, {}};
}

bool isBuilderTemporary(std::string_view name) {
    const std::string prefix = "." + std::string(kBuiltPackageName) + ".";
    constexpr std::string_view suffix = ".tmp";
    // The strict comparison demands at least one character between the parts: ".temp.sis..tmp" has
    // 10 + 4 = 14 and is refused, ".temp.sis.a.tmp" has 15 and passes. It also keeps the
    // subtraction below from wrapping on short names.
    return name.size() > prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
           name.substr(name.size() - suffix.size()) == suffix;
}

std::string packageStateText(PackageState state, const std::string& target) {
    switch (state) {
    case PackageState::New:
        return "The destination has the new package: " + target;
    case PackageState::Earlier:
        return "The destination still has the earlier package: " + target;
    case PackageState::None:
        break;
    }
    return "The destination has no package: " + target;
}

} // namespace bw
