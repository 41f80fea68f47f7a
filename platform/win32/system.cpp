// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system.h"

#include "platform/win32/win32.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>
#include <windows.h>

namespace bw {

namespace win32 {

// Moves text between the program's UTF-8 strings and the encodings Windows uses, and answers
// questions about paths, files and folders on top of that. UTF-16 is the hub: code page
// conversions pass through it in both directions, and toWide and fromWide do the UTF-8 half. Names
// headed for a file call go through longPath, and paths handed back drop the prefix through
// withoutLongPrefix. The functions keep no state between calls. A system failure comes back in the
// return value, for example as an empty string, nullopt or false.
std::wstring toWide(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
    return wide;
}

std::string fromWide(std::wstring_view wide) {
    if (wide.empty() || wide.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    // The first call only measures. The length is passed explicitly, so no terminating zero is
    // counted and zeros inside the text survive.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// Sets `lossless` to true first, so empty text counts as representable.
std::string toCodePage(std::string_view utf8, unsigned codePage, bool& lossless) {
    lossless = true;
    const std::wstring wide = toWide(utf8);
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    if (codePage == CP_UTF8) {
        // The flags and the default character are not allowed for UTF-8, which holds everything.
        return fromWide(wide);
    }
    // Without WC_NO_BEST_FIT_CHARS a letter the code page lacks may become a look-alike
    // ("ł" as "l"), which names another file without telling anyone.
    const DWORD flags = WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    const int n =
        WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, "?", &usedDefault);
    if (n <= 0) {
        lossless = false;
        return std::string(utf8.size(), '?');
    }
    std::string bytes(static_cast<std::size_t>(n), '\0');
    // Cleared again so that the answer comes from the call that really writes the bytes, not from
    // the measuring one.
    usedDefault = FALSE;
    WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), n, "?", &usedDefault);
    lossless = usedDefault == FALSE;
    return bytes;
}

std::string fromCodePage(std::string_view bytes, unsigned codePage) {
    if (bytes.empty() || bytes.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(bytes.size());
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), n);
    return fromWide(wide);
}

std::wstring withoutLongPrefix(std::wstring_view path) {
    // Tested before the shorter prefix, which it also starts with. \\?\UNC\srv\share loses 8
    // characters and regains two backslashes: \\srv\share.
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        return L"\\\\" + std::wstring(path.substr(8));
    }
    if (path.rfind(L"\\\\?\\", 0) == 0) {
        return std::wstring(path.substr(4));
    }
    return std::wstring(path);
}

std::wstring longPath(std::wstring_view path) {
    std::wstring p(path);
    if (p.rfind(L"\\\\?\\", 0) == 0) {
        return p; // already in the long form, which must not be touched
    }
    for (wchar_t& c : p) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    // MAX_PATH is 260, so a path of 247 characters is returned here and one of 248 goes on to get
    // the prefix.
    if (p.size() < MAX_PATH - 12) {
        return p; // 12: the room CreateDirectoryW wants for an 8.3 name
    }
    // The separator after the colon is required: "C:name" is relative to the drive's current
    // folder and must stay without a prefix.
    const bool drive = p.size() >= 3 && p[1] == L':' && p[2] == L'\\';
    const bool unc = p.rfind(L"\\\\", 0) == 0;
    if (!drive && !unc) {
        return p; // relative: the prefix would make it mean another file
    }
    // The long form is taken literally: "." and ".." are not resolved any more, and a
    // doubled separator names an empty component.
    std::wstring tidy;
    tidy.reserve(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        // Index 0 and 1 are exempt, which keeps the two backslashes that open a UNC path:
        // \\srv\\share becomes \\srv\share.
        if (p[i] == L'\\' && i > 1 && !tidy.empty() && tidy.back() == L'\\') {
            continue;
        }
        tidy += p[i];
    }
    // Resolves "." and ".." while the path is still in ordinary form. With no buffer the call
    // returns the size including the terminating zero; on success the second returns the length
    // without it, hence the test for less than n. If either call fails, the unresolved text is
    // used.
    const DWORD n = GetFullPathNameW(tidy.c_str(), 0, nullptr, nullptr);
    if (n > 0) {
        std::wstring full(n, L'\0');
        const DWORD got = GetFullPathNameW(tidy.c_str(), n, full.data(), nullptr);
        if (got > 0 && got < n) {
            full.resize(got);
            tidy = full;
        }
    }
    if (unc) {
        // Drops the two leading backslashes, since the prefix brings its own: \\srv\share becomes
        // \\?\UNC\srv\share.
        return L"\\\\?\\UNC\\" + tidy.substr(2);
    }
    return L"\\\\?\\" + tidy;
}

std::optional<FileFacts> factsOf(const std::wstring& path) {
    // No access rights asked: reading the facts needs none, and a folder opens only with
    // backup semantics. Links are followed, since no FILE_FLAG_OPEN_REPARSE_POINT is given.
    const HANDLE file = CreateFileW(longPath(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL got = GetFileInformationByHandle(file, &info);
    // Closed before the result is looked at, so that both outcomes release the handle.
    CloseHandle(file);
    if (got == 0) {
        return std::nullopt;
    }
    FileFacts facts;
    facts.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.volume = info.dwVolumeSerialNumber;
    // Widened before the shift, because shifting a 32-bit value by 32 is undefined. High 1 and low
    // 5 give 4294967301. The index identifies a file only together with its volume.
    facts.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return facts;
}

std::string errorText(unsigned long error) {
    wchar_t* buffer = nullptr;
    // The system allocates the text and stores its address in `buffer`, hence the cast; LocalFree
    // must release it. Inserts are ignored because no arguments are passed for placeholders such
    // as %1.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    // System messages usually end in a full stop and a line break, which would spoil a message
    // built around them: "Access is denied.\r\n" becomes "Access is denied".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "system error " + std::to_string(error);
    }
    return fromWide(text);
}

bool clearWindowTitle(std::uintptr_t window) {
    return SetWindowTextW(reinterpret_cast<HWND>(window), L"") != 0;
}

} // namespace win32

namespace platform {

char separator() {
    return '\\';
}

std::string programFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return {};
        }
        // A path that fits returns its length without the terminating zero, so it is less than the
        // buffer size. A return equal to the size means truncation, and the buffer doubles: 260,
        // 520, 1040.
        if (n < buffer.size()) {
            std::wstring exe = win32::withoutLongPrefix(std::wstring_view(buffer.data(), n));
            const std::size_t slash = exe.find_last_of(L"\\/");
            if (slash == std::wstring::npos) {
                return {};
            }
            // A program in a drive's root: "C:" would mean the drive's current folder.
            if (slash == 2 && exe[1] == L':') {
                return win32::fromWide(exe.substr(0, 3));
            }
            return win32::fromWide(exe.substr(0, slash));
        }
        buffer.resize(buffer.size() * 2); // truncated: grow until the path fits
    }
}

// Characters that the ANSI code page lacks come out as "?"; narrowHolds tells beforehand whether
// that would happen.
std::string toNarrow(const std::string& utf8) {
    bool lossless = true;
    return win32::toCodePage(utf8, GetACP(), lossless);
}

std::string fromNarrow(const std::string& narrow) {
    return win32::fromCodePage(narrow, GetACP());
}

// Accepts the bytes as UTF-8 if they pass a strict check, and otherwise reads them in the ANSI
// code page. Plain ASCII passes the check. Empty input yields 0 there and comes back empty through
// fromNarrow.
std::string fromToolOutput(const std::string& bytes) {
    if (bytes.size() <= INT_MAX &&
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                            static_cast<int>(bytes.size()), nullptr, 0) > 0) {
        return bytes;
    }
    return fromNarrow(bytes);
}

// Uses the OEM code page, which can differ from the ANSI one of fromNarrow, so the two are not
// interchangeable beyond ASCII.
std::string fromScriptOutput(const std::string& bytes) {
    return win32::fromCodePage(bytes, GetOEMCP());
}

std::string toScriptText(const std::string& utf8) {
    bool lossless = true;
    return win32::toCodePage(utf8, GetOEMCP(), lossless);
}

// Runs the same conversion as toNarrow and keeps only the verdict, so the two cannot disagree.
bool narrowHolds(const std::string& utf8) {
    bool lossless = true;
    win32::toCodePage(utf8, GetACP(), lossless);
    return lossless;
}

bool scriptTextHolds(const std::string& utf8) {
    bool lossless = true;
    win32::toCodePage(utf8, GetOEMCP(), lossless);
    return lossless;
}

std::string stateFolder() {
    // LOCALAPPDATA, or the profile's AppData\Local for a program started without it.
    std::wstring base;
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
    // The call returns 0 for an unset variable and the needed size for one that does not fit; both
    // lead to the fallback.
    if (n > 0 && n < MAX_PATH) {
        base.assign(buffer, n);
    } else {
        const DWORD m = GetEnvironmentVariableW(L"USERPROFILE", buffer, MAX_PATH);
        if (m == 0 || m >= MAX_PATH) {
            return {};
        }
        base.assign(buffer, m);
        base += L"\\AppData\\Local";
    }
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) {
        base.pop_back();
    }
    return win32::fromWide(base) + "\\Boxwright";
}

// Finds out by creating a file, since attributes alone do not show what access rights allow. An
// empty folder probes the current one.
bool canCreateFilesIn(const std::string& folder) {
    std::wstring probe = win32::toWide(folder);
    if (!probe.empty() && probe.back() != L'\\' && probe.back() != L'/') {
        probe += L'\\';
    }
    probe += L".boxwright-probe-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    // CREATE_NEW fails rather than touch an existing file, and the process id keeps concurrent
    // programs apart. Closing the handle deletes the probe.
    const HANDLE file =
        CreateFileW(win32::longPath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

// Two paths name the same file when both volume and file number match, even if one goes through a
// link.
std::optional<FileIdentity> fileIdentity(const std::string& path) {
    const auto facts = win32::factsOf(win32::toWide(path));
    if (!facts) {
        return std::nullopt;
    }
    FileIdentity identity;
    identity.volume = facts->volume;
    identity.file = facts->index;
    return identity;
}

std::filesystem::path toPath(const std::string& utf8) {
    return std::filesystem::path(win32::longPath(win32::toWide(utf8)));
}

// Undoes the prefix that toPath may have added, but separators stay as backslashes.
std::string fromPath(const std::filesystem::path& path) {
    return win32::fromWide(win32::withoutLongPrefix(path.native()));
}

namespace {

// The face that the system puts in place of a font name of its own such as "MS Shell Dlg",
// which names no font file: programs that look fonts up by their files would fall back to
// another face (a serif one, seen under Wine). The name itself when it is no such alias.
std::wstring realFontFamily(const std::wstring& name) {
    wchar_t value[LF_FACESIZE * 2] = {};
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE,
                     L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
                     name.c_str(), RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
        return name;
    }
    // An entry may name a character set after a comma ("Arial,0").
    std::wstring substitute(value);
    substitute = substitute.substr(0, substitute.find(L','));
    return substitute.empty() ? name : substitute;
}

// The face in which the system draws the font: the one asked for where the system has it, else
// the one it puts in its place. Under Wine without its own fonts "Tahoma" is drawn in a face of
// the host's, and a program that looked for "Tahoma" among the faces would take a serif one.
std::wstring drawnFace(const LOGFONTW& wanted) {
    std::wstring face(wanted.lfFaceName);
    HFONT font = CreateFontIndirectW(&wanted);
    HDC dc = font ? CreateCompatibleDC(nullptr) : nullptr;
    if (dc) {
        const HGDIOBJ before = SelectObject(dc, font);
        wchar_t drawn[LF_FACESIZE] = {};
        if (before && GetTextFaceW(dc, LF_FACESIZE, drawn) > 0 && drawn[0] != L'\0') {
            face = drawn;
        }
        if (before) {
            SelectObject(dc, before);
        }
        DeleteDC(dc);
    }
    if (font) {
        DeleteObject(font);
    }
    return face;
}

} // namespace

std::optional<SystemFont> messageFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0) ||
        metrics.lfMessageFont.lfFaceName[0] == L'\0') {
        return std::nullopt;
    }
    SystemFont font;
    LOGFONTW wanted = metrics.lfMessageFont;
    const std::wstring real = realFontFamily(wanted.lfFaceName);
    std::fill(std::begin(wanted.lfFaceName), std::end(wanted.lfFaceName), L'\0');
    real.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    font.family = win32::fromWide(drawnFace(wanted));
    // A negative height is the characters' height in pixels at the screen's resolution.
    const LONG height = metrics.lfMessageFont.lfHeight;
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    if (height < 0 && dpi > 0) {
        font.pointSize = -static_cast<double>(height) * 72.0 / dpi;
    }
    return font;
}

} // namespace platform

} // namespace bw
