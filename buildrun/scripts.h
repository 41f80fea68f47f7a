#pragma once

#include <string>
#include <string_view>

// The build script and the finishing script, as texts. Both dialects can be produced on every
// platform; the build run writes the native one.
namespace bw {

enum class Dialect { Windows, Posix };

#ifdef _WIN32
inline constexpr Dialect kNativeDialect = Dialect::Windows;
#else
inline constexpr Dialect kNativeDialect = Dialect::Posix;
#endif

char separatorOf(Dialect dialect);

// "go.bat" / "go.sh" and "del.bat" / "del.sh".
std::string buildScriptName(Dialect dialect);
std::string finishScriptName(Dialect dialect);

// The bin folder of the program folder `appPath`, with a trailing separator.
std::string binFolderOf(const std::string& appPath, Dialect dialect);

// The build script: enter the bin folder, run the package builder on temp.pkg with all of
// its output in res.txt. Windows: CR LF line ends; POSIX: LF.
std::string buildScript(const std::string& appPath, Dialect dialect);

// The finishing script: replace `destPath` + `programName` + ".sis" with the built package,
// then delete the temporary files of the bin folder, the script itself last.
std::string finishScript(const std::string& appPath, const std::string& destPath,
                         const std::string& programName, Dialect dialect);

} // namespace bw
