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
// Followed by the path, its stray bytes written as \xNN.
inline constexpr std::string_view kNotUtf8 = "A name in this path is not valid UTF-8: ";
inline constexpr std::string_view kBadProgramFolder =
    "The program folder can't contain a double quote or a control character: ";
inline constexpr std::string_view kBadWorkFolder =
    "The work folder can't contain a double quote or a control character: ";

// The destination is not empty.
std::optional<std::string> checkDestination(const ProjectSettings& s);
// The name is given and holds no character that a file name cannot; the UID is given and has
// eight characters. In this order, so the first that fails is reported.
std::optional<std::string> checkNameAndUid(const ProjectSettings& s);
// The project folder is given; the project and the destination path can be written into a
// package script (no double quote, no control character, valid UTF-8).
std::optional<std::string> checkSource(const ProjectSettings& s);
// The program folder (the builder's) and the work folder (the popup file's, named in the
// package script) can be written into the scripts.
std::optional<std::string> checkFolders(const std::string& programFolder,
                                        const std::string& workFolder);
// A file of the project, by its host path and its name: whether a package script can name it.
// `nameHoldsBackslash` is set by the scan for a POSIX name that holds a backslash.
std::optional<std::string> checkFile(const std::string& hostPath, bool nameHoldsBackslash);

// Whether `text` is well-formed UTF-8 (no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view text);
// The text with every byte that is not part of a well-formed UTF-8 sequence written as \xNN,
// so that a message can show it.
std::string shownBytes(std::string_view text);

} // namespace bw::checks
