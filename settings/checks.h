#pragma once

#include "settings/projectsettings.h"

#include <optional>
#include <string>
#include <string_view>

// The checks of a build run, each giving its failed-check message or nothing when it passes.
// The build run calls them at fixed points of its steps; their order is the build run's.
namespace bw::checks {

inline constexpr std::string_view kNoDestination = "Insert a Path for the destination";
inline constexpr std::string_view kNoName = "Insert a name";
inline constexpr std::string_view kBadName =
    "The name can't contain any of these characters: \\ / : * ? \" < > |";
inline constexpr std::string_view kNoUid = "Insert a UID";
inline constexpr std::string_view kShortUid = "UID must be 8 char lenght";
inline constexpr std::string_view kNoSource = "Insert a Path for the source";
// Followed by the path at fault.
inline constexpr std::string_view kBadSourcePath =
    "The source path can't contain a double quote or a control character: ";
inline constexpr std::string_view kBadDestPath =
    "The destination path can't contain a double quote or a control character: ";
inline constexpr std::string_view kBadFileName =
    "A file name can't contain a double quote, a backslash or a control character: ";

// Check 1: the destination is not empty.
std::optional<std::string> checkDestination(const ProjectSettings& s);
// Checks 2 to 4 in order, with the name's characters checked right after check 2.
std::optional<std::string> checkNameAndUid(const ProjectSettings& s);
// Check 5, then the characters of the project and the destination path.
std::optional<std::string> checkSource(const ProjectSettings& s);
// A file of the project, by its host path and its name: whether a package script can name it.
// `nameHoldsBackslash` is set by the scan for a POSIX name that holds a backslash.
std::optional<std::string> checkFile(const std::string& hostPath, bool nameHoldsBackslash);

} // namespace bw::checks
