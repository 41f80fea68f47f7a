// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/clock.h"
#include "platform/direnum.h"
#include "platform/process.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The Windows implementations of the platform interfaces, over the wide-character API.
namespace bw {

// FindFirstFileExW. A link or junction is delivered as what it points to: a file, or a folder
// to enter (the scan tells a folder it has entered before by its identity).
class Win32DirectoryEnumerator final : public DirectoryEnumerator {
public:
    std::unique_ptr<DirectoryEnumeration> open(const std::string& searchText) override;
};

// The user's short date and long time formats (GetDateFormatEx / GetTimeFormatEx).
class Win32Clock final : public Clock {
public:
    ClockReading now() const override;
};

// cmd.exe /d /s /c, no window, standard streams on NUL, not tied to the program's life; each
// in a job of its own, which terminate() ends.
class Win32ProcessLauncher final : public ProcessLauncher {
public:
    std::unique_ptr<Process> startScript(const std::string& scriptPath,
                                         const std::string& workingFolder, std::string& error,
                                         const platform::FileLock* lock = nullptr,
                                         std::string_view input = {}) override;
};

namespace win32 {

// UTF-8 and UTF-16 both ways; an invalid UTF-8 sequence becomes U+FFFD.
std::wstring toWide(std::string_view utf8);
std::string fromWide(std::wstring_view wide);

// The text in code page `codePage`. `lossless` tells whether every character had its own
// byte form there: no default character and no best-fit look-alike was used.
std::string toCodePage(std::string_view utf8, unsigned codePage, bool& lossless);
std::string fromCodePage(std::string_view bytes, unsigned codePage);

// A path for the wide file API: with the \\?\ prefix (or \\?\UNC\) when an absolute path
// passes MAX_PATH, since the API refuses longer ones without it. Separators become '\'.
std::wstring longPath(std::wstring_view path);
// The path without a \\?\ or \\?\UNC\ prefix.
std::wstring withoutLongPrefix(std::wstring_view path);

// What the file at `path` is, links followed: a folder or not, and its identity. Nothing when
// it cannot be reached.
struct FileFacts {
    bool folder = false;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
};
std::optional<FileFacts> factsOf(const std::wstring& path);

// The system's text for an error number of GetLastError, in UTF-8, without a trailing line end.
std::string errorText(unsigned long error);

// Empties the title that the system holds for the window with handle `window` (an HWND, as the
// window toolkit gives it). Returns whether it did.
bool clearWindowTitle(std::uintptr_t window);

} // namespace win32

} // namespace bw
