// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// The build script and the finishing script, as texts, with the names of the files they work
// on. Both dialects can be produced on every platform; the build run writes the native one.
namespace bw {

enum class Dialect { Windows, Posix };

#ifdef _WIN32
inline constexpr Dialect kNativeDialect = Dialect::Windows;
#else
inline constexpr Dialect kNativeDialect = Dialect::Posix;
#endif

// The files of a build in the work folder's bin/.
inline constexpr std::string_view kPackageScriptName = "temp.pkg";
inline constexpr std::string_view kBuiltPackageName = "temp.sis";
inline constexpr std::string_view kBuilderOutputName = "res.txt";
// What the copy and the rename of the finishing script said when they failed.
inline constexpr std::string_view kCopyOutputName = "copy.txt";

char separatorOf(Dialect dialect);

// "go.bat" / "go.sh", "del.bat" / "del.sh" and "makesis.exe" / "makesis".
std::string buildScriptName(Dialect dialect);
std::string finishScriptName(Dialect dialect);
std::string builderName(Dialect dialect);

// The bin folder of the folder `folder`, with a trailing separator.
std::string binFolderOf(const std::string& folder, Dialect dialect);

// The name under which the finishing script copies the package into the destination folder
// before it renames it over the target: a hidden name, so that a scan of the folder skips it,
// with `unique` (a random text) so that no other run's copy has it.
std::string copyTemporaryName(const std::string& programName, const std::string& unique);

// The build script: enter the work folder's bin, run the package builder of the program
// folder's bin by its full path on temp.pkg, with all of its output in res.txt. Windows:
// CR LF line ends; POSIX: LF.
std::string buildScript(const std::string& workFolder, const std::string& programFolder,
                        Dialect dialect);

// One argument as the dialect's script quotes it: between double quotes with every % doubled
// (Windows), between single quotes (POSIX).
std::string scriptQuoted(std::string_view text, Dialect dialect);
// What starts a line that runs only when the line before succeeded, and the line end.
std::string_view ifLastSucceeded(Dialect dialect);
std::string_view scriptLineEnd(Dialect dialect);

// The finishing script: copy the built package onto the file `temporaryName` in `destPath`
// (which the program has created, empty, so that nothing standing there redirects the copy)
// and, only when that worked and no folder has taken the target's place, rename it over
// `destPath` + `programName` + `ending`, so that an earlier package stays whole until the new one
// is complete and the package never moves into a folder; what the copy and the rename say
// goes to copy.txt. Then delete the temporary files of the work folder's bin, the script
// itself last.
std::string finishScript(const std::string& workFolder, const std::string& destPath,
                         const std::string& programName, const std::string& temporaryName,
                         Dialect dialect, std::string_view ending = ".sis");

} // namespace bw
