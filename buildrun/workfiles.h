// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "buildrun/scripts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Where a run works and what it makes of the files its scripts leave behind.
namespace bw {

// The lock file of a work folder, held by the run that uses the folder.
inline constexpr std::string_view kLockFileName = "build.lock";

// In the program folder's bin/ of an installed copy (laid down by `cmake --install`, the
// Debian package and the Windows installer): such a copy never works in its program folder.
inline constexpr std::string_view kInstalledMarkerName = "installed.txt";

struct WorkFolderChoice {
    std::string folder; // no trailing separator; empty when `error` is set
    std::string error;
};

// The program folder when it is not an installed copy, it and its bin/ (which holds the
// builder) are the user's own (fileio::foreignFolderProblem: no folder on the way to them lets
// anyone else replace them either) and files can be created in both; else `stateFolder`
// (empty: the platform's), created for the user alone with its bin/ when missing, and used
// only when both are the user's own. An error names the folder and what is wrong with it.
WorkFolderChoice chooseWorkFolder(const std::string& programFolder, std::string stateFolder,
                                  Dialect dialect);

// Makes `folder` and the folders on the way that are missing, each for its owner alone, and
// says why it is not the user's own (as a work folder must be), or an empty string when it is:
// for the state folder that keeps the certificate made for the user.
std::string makeOwnFolder(const std::string& folder);

// Whether `name` is one of the temporary files that the package builder writes beside
// temp.sis before it renames it (".temp.sis.<anything>.tmp"): a builder that was killed
// leaves it behind.
bool isBuilderTemporary(std::string_view name);

// What the destination holds under the package's name once a run has ended.
enum class PackageState { New, Earlier, None };

// The line that says so, naming the target: "The destination has the new package: /o/G.sis".
std::string packageStateText(PackageState state, const std::string& target);

// What a package's bytes are, to tell a copy that holds them from one that does not.
struct Fingerprint {
    std::uintmax_t size = 0;
    std::uint32_t crc = 0; // CRC-32
    bool operator==(const Fingerprint&) const = default;
};

// The fingerprint of the regular file at `path`; nothing when it is missing or unreadable.
std::optional<Fingerprint> fingerprintOf(const std::string& path);

// The system's reason in what the copy and the rename said: the first line that is not blank,
// without the command's own words in front ("cp: cannot create regular file 'X': Permission
// denied" gives "Permission denied"). Empty when they said nothing.
std::string systemReason(const std::string& output);

} // namespace bw
