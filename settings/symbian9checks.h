// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/projectsettings.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The checks that only a Symbian OS 9 project meets, in the manner of checks.h.
namespace bw::checks {

inline constexpr std::string_view kNoVendor = "Insert a vendor";
inline constexpr std::string_view kBadVendor =
    "The vendor can't contain a double quote or a control character";
// Followed by one entry below \sys\ and one below \system\.
inline constexpr std::string_view kMixedLayout =
    "The project holds files for Symbian OS 9 (below \\sys\\) and for earlier phones (below "
    "\\system\\); a package is for one or the other: ";
// Followed by the project path.
inline constexpr std::string_view kLayoutChanged =
    "The project's files changed since the folder was chosen, and they are now for another kind "
    "of phone; choose the project folder again: ";

// Followed by the path.
inline constexpr std::string_view kBadSigningPath =
    "The certificate or key path can't contain a double quote or a control character: ";
inline constexpr std::string_view kUnwritableSigningPath =
    "The certificate or key path has a letter that the system's code page cannot hold: ";
inline constexpr std::string_view kUnwritableVendor =
    "The vendor has a letter that the system's code page cannot hold: ";
// Followed by the project file's path.
inline constexpr std::string_view kSigningKeyInProject =
    "The project holds the key that signs the package, which must stay yours alone: ";
// Followed by the folder and the reason.
inline constexpr std::string_view kBadCertificateFolder =
    "The folder of the certificate made for you can't be used: ";

// The install check's refusals of a project, before it is built. The rest names the field or
// file (by its host path), says what the phone does, its own words where they are known, and
// what to change.
inline constexpr std::string_view kPhoneRefusesUid = "A phone would refuse this UID: ";
inline constexpr std::string_view kPhoneRefusesFile = "A phone would refuse the file ";
inline constexpr std::string_view kPhoneRefusesPackage = "A phone would refuse the package: ";

// Whether the file list entry lies below \sys\, \private\ or \resource\ (letter case does not
// count on the phone).
bool inSymbian9Folder(std::string_view entry);

// A Symbian OS 9 project names its vendor, which the package script can hold.
std::optional<std::string> checkVendor(const ProjectSettings& s);

// The certificate and key paths and the vendor, which the build script names: no double
// quote or control character, and letters that the script's code page holds.
std::optional<std::string> checkSigning(const std::string& certificate, const std::string& key,
                                        const std::string& vendor,
                                        const std::function<bool(const std::string&)>& scriptsHold);

// The entries do not lie below both \sys\ and \system\: the message names the first of each.
std::optional<std::string> checkMixedLayout(const std::vector<std::string>& entries);

} // namespace bw::checks
