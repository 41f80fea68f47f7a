#pragma once

#include <filesystem>
#include <string>

// What the platform gives besides the interfaces of the other headers. Strings inside the
// program are UTF-8; these functions convert at the edge.
namespace bw::platform {

// The native path separator: '\\' on Windows, '/' elsewhere.
char separator();

// The folder of the running executable, without a trailing separator. Empty if the system
// cannot tell.
std::string programFolder();

// The text in the system's narrow encoding (the ANSI code page on Windows, UTF-8 elsewhere).
// Characters that the encoding lacks become '?'.
std::string toNarrow(const std::string& utf8);
std::string fromNarrow(const std::string& narrow);

// A line that another program wrote, such as the package builder's output: UTF-8 stays as
// it is (our builder writes UTF-8 when its output is no console), anything else is taken as
// the narrow encoding.
std::string fromToolOutput(const std::string& bytes);

// The text in the encoding in which the command interpreter reads its scripts (the OEM code
// page on Windows, whose cmd.exe reads batch files in it; UTF-8 elsewhere). Characters that
// the encoding lacks become '?'.
std::string toScriptText(const std::string& utf8);

// Whether every character of the text has its own form in the narrow encoding, or in the
// scripts' encoding: a path that does not would name another file, or none, once written.
bool narrowHolds(const std::string& utf8);
bool scriptTextHolds(const std::string& utf8);

// A path object for a UTF-8 path text, for opening files.
std::filesystem::path toPath(const std::string& utf8);
std::string fromPath(const std::filesystem::path& path);

} // namespace bw::platform
