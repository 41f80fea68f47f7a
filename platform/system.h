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

// A path object for a UTF-8 path text, for opening files.
std::filesystem::path toPath(const std::string& utf8);
std::string fromPath(const std::filesystem::path& path);

} // namespace bw::platform
