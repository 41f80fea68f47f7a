// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include "platform/win32/win32.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace bw::platform {

namespace {

// Answers questions about directory entries and creates or deletes files by UTF-8 path, each path
// first widened and put through longPath. Links are looked at as entries of their own, so an
// identity taken here belongs to the link and not to its target. The identity that createExclusive
// returns can be given to removeIfSame later, which deletes only while the path still names that
// same entry.
std::wstring wide(const std::string& path) {
    return win32::longPath(win32::toWide(path));
}

// The entry itself: a link (symlink, junction) is opened as the link, never its target.
HANDLE openEntry(const std::string& path) {
    // Access 0 asks for metadata only, so a file that others hold open without sharing can still
    // be identified. Without the backup flag, folders could not be opened.
    return CreateFileW(
        wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

std::optional<FileIdentity> identityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info) == 0) {
        return std::nullopt;
    }
    // The two index halves form one number: high 1 and low 5 give 4294967301. The cast comes first
    // because a 32-bit value cannot be shifted by 32.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
}

// Callers of createAnew read errno, as after fopen; a system error without a counterpart here
// becomes EIO.
int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
        return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

} // namespace

EntryKind entryKind(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // Only these two errors prove absence. Others, such as a denied access, give Unknown, so
        // that an entry that may exist is not reported as missing.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? EntryKind::Nothing
                                                                              : EntryKind::Unknown;
    }
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // The attributes are the link's own: a junction carries both flags and gives LinkToFolder,
        // while a symlink to a file counts as File.
        return folder ? EntryKind::LinkToFolder : EntryKind::File;
    }
    return folder ? EntryKind::Folder : EntryKind::File;
}

std::optional<FileIdentity> entryIdentity(const std::string& path) {
    const HANDLE file = openEntry(path);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const std::optional<FileIdentity> identity = identityOf(file);
    CloseHandle(file);
    return identity;
}

std::optional<std::uintmax_t> entrySize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data) == 0) {
        return std::nullopt;
    }
    return (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<FileIdentity> createExclusive(const std::string& path, std::string& error) {
    // CREATE_NEW fails on anything at the name, a link included; the reparse flag keeps a
    // link from being followed should one appear.
    const HANDLE file =
        CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = win32::errorText(GetLastError());
        return std::nullopt;
    }
    const std::optional<FileIdentity> identity = identityOf(file);
    // Read before CloseHandle and DeleteFileW, either of which may replace the last error.
    const DWORD infoError = identity ? 0 : GetLastError();
    CloseHandle(file);
    if (!identity) {
        // A failed call leaves no file behind. The handle has to be closed by now, since it was
        // opened without delete sharing.
        DeleteFileW(wide(path).c_str());
        error = win32::errorText(infoError);
    }
    return identity;
}

std::FILE* createAnew(const std::string& path) {
    const std::wstring name = wide(path);
    // DeleteFileW removes a file link itself; a folder stays, and the create then fails.
    if (DeleteFileW(name.c_str()) == 0) {
        const DWORD error = GetLastError();
        // A denied delete is not final: the create below decides, and its error reaches the
        // caller.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
            error != ERROR_ACCESS_DENIED) {
            errno = errnoOf(error);
            return nullptr;
        }
    }
    // Without delete sharing, as the C runtime opens files; not inherited.
    const HANDLE file =
        CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = errnoOf(GetLastError());
        return nullptr;
    }
    // On success the descriptor owns the handle, and later the stream owns the descriptor, so
    // fclose releases all three.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(file);
        errno = EIO;
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "wb");
    if (stream == nullptr) {
        // This closes the handle too; a CloseHandle as well would close it twice.
        _close(fd);
        errno = EIO;
    }
    return stream;
}

// False also when the entry is gone or the delete fails, as it does for a folder.
bool removeIfSame(const std::string& path, const FileIdentity& identity) {
    const std::optional<FileIdentity> now = entryIdentity(path);
    if (!now || *now != identity) {
        return false;
    }
    return DeleteFileW(wide(path).c_str()) != 0;
}

} // namespace bw::platform
