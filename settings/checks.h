// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/projectsettings.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// Followed by the text at fault in double quotes. A package header holds the UID as eight
// hexadecimal digits and each version number in 16 bits.
inline constexpr std::string_view kUidNotHex =
    "The UID must be eight hexadecimal digits (0 to 9 and A to F), for example 01000ABC, not ";
inline constexpr std::string_view kBadVersion =
    "Ver. must be a number from 0 to 65535, for example 1, not ";
inline constexpr std::string_view kBadMinor =
    "Min. must be a number from 0 to 65535, for example 0, not ";
// Followed by the path at fault.
inline constexpr std::string_view kBadSourcePath =
    "The source path can't contain a double quote or a control character: ";
inline constexpr std::string_view kBadDestPath =
    "The destination path can't contain a double quote or a control character: ";
inline constexpr std::string_view kBadFileName =
    "A file name can't contain a double quote, a backslash or a control character: ";
// A path or name with a letter that the file it is written into cannot hold (on Windows the
// package script is in the ANSI code page, the batch files in the OEM one).
inline constexpr std::string_view kUnwritableProgramFolder =
    "The program folder has a letter that the system's code page cannot hold: ";
inline constexpr std::string_view kUnwritableSourcePath =
    "The source path has a letter that the system's code page cannot hold: ";
inline constexpr std::string_view kUnwritableDestPath =
    "The destination path has a letter that the system's code page cannot hold: ";
inline constexpr std::string_view kUnwritableName =
    "The name has a letter that the system's code page cannot hold: ";
inline constexpr std::string_view kUnwritableFileName =
    "A file name has a letter that the system's code page cannot hold: ";

// Followed by the folder's host path.
inline constexpr std::string_view kUnreadableFolder =
    "A folder of the project can't be read, so its files would be missing: ";
// Followed by the file's host path and why it cannot be read.
inline constexpr std::string_view kUnreadableFile =
    "A file of the project can't be read, so it would be missing: ";
// Followed by the reason in brackets and the file's host path.
inline constexpr std::string_view kPhoneCantHold = "The phone can't hold this file";
// Followed by the reason in brackets and the file's host path: a rule of the computer that
// unpacks the package rather than of the phone.
inline constexpr std::string_view kUnpackerCantHold = "Windows can't unpack this file";
// The head of the message that lists several refused files, after their count.
inline constexpr std::string_view kRefusedFiles = " files can't be packaged:";
// The most that the message lists; the run log has them all.
inline constexpr std::size_t kRefusedFilesShown = 20;
// Followed by both host paths.
inline constexpr std::string_view kSamePhonePath =
    "Two files differ only in letter case, and the phone would keep only one: ";

// Whether a text can be written, unchanged, into the package script and into the scripts.
struct CodePages {
    std::function<bool(const std::string&)> packageHolds;
    std::function<bool(const std::string&)> scriptsHold;
};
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
// After the name and UID checks: the UID is eight hexadecimal digits, Ver. and Min. are
// numbers from 0 to 65535, so that the package script's header holds what the user typed.
std::optional<std::string> checkUidAndVersion(const ProjectSettings& s);

// The box of the form that a failed check's message is about, for the window to put the
// cursor there; None for a message about anything else.
enum class Box { None, ProjectPath, DestPath, Name, Uid, Version, Minor, Vendor };
Box boxOf(std::string_view message);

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

// A folder below the project that the scan could not enumerate.
std::string unreadableFolder(const std::string& hostPath);
// A file of the project, by its host path and its full phone path (drive, ':' and entry):
// whether the phone can hold it (characters, device names, endings, length).
std::optional<std::string> checkPhonePath(const std::string& hostPath,
                                          const std::string& phonePath);
// One message for the files that the checks above refused, in list order: a single one as
// its check gives it; several counted, the first kRefusedFilesShown of them one a line, then
// how many more the run log lists.
std::string refusedFiles(const std::vector<std::string>& refusals);

// The files by host path and phone path, in list order: the first two whose phone paths differ
// only in letter case, named by their host paths.
std::optional<std::string> checkSamePhonePath(const std::vector<std::string>& hostPaths,
                                              const std::vector<std::string>& phonePaths);

// After the source and folder checks: the folder of the generated files (`binFolder`, named in
// the package script and in both scripts), the project path (package script), the destination
// (finishing script) and the name (both), so that none is written as another file's name.
std::optional<std::string> checkCodePages(const ProjectSettings& s, const std::string& binFolder,
                                          const CodePages& pages);
// A file of the project, by its host path, which the package script names.
std::optional<std::string> checkFileCodePage(const std::string& hostPath, const CodePages& pages);
// Whether `text` is well-formed UTF-8 (no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view text);
// The text with every byte that is not part of a well-formed UTF-8 sequence written as \xNN,
// so that a message can show it.
std::string shownBytes(std::string_view text);

} // namespace bw::checks
