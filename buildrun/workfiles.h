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

struct WorkFolderChoice {
    std::string folder; // no trailing separator; empty when `error` is set
    std::string error;
};

// The program folder when files can be created in it and in its bin/ (which holds the
// builder), else `stateFolder` (empty: the platform's), created with its bin/ when missing.
// An error names the folder and the system's reason.
WorkFolderChoice chooseWorkFolder(const std::string& programFolder, std::string stateFolder,
                                  Dialect dialect);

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
