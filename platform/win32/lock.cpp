// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/lock.h"

#include "platform/win32/win32.h"

#include <windows.h>

namespace bw::platform {

namespace {

// The handle is not inheritable, so the scripts that a build starts never hold the lock.
class Win32FileLock final : public FileLock {
public:
    explicit Win32FileLock(HANDLE file) : m_file(file) {}
    ~Win32FileLock() override {
        OVERLAPPED whole{};
        UnlockFileEx(m_file, 0, MAXDWORD, MAXDWORD, &whole);
        CloseHandle(m_file);
    }
    Win32FileLock(const Win32FileLock&) = delete;
    Win32FileLock& operator=(const Win32FileLock&) = delete;

private:
    HANDLE m_file;
};

} // namespace

LockAttempt tryLockFile(const std::string& path) {
    LockAttempt attempt;
    const std::wstring name = win32::longPath(win32::toWide(path));
    // A link planted at the name goes itself, never its target, and a fresh file takes its
    // place; the reparse flag keeps a link that comes later from being followed.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileW(name.c_str());
    }
    const HANDLE file =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        attempt.error =
            "Cannot open the lock file " + path + ": " + win32::errorText(GetLastError());
        return attempt;
    }
    // A byte-range lock belongs to the handle: a second handle of this process is refused too.
    OVERLAPPED whole{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &whole) == 0) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
            attempt.outcome = LockOutcome::Busy;
        } else {
            attempt.error = "Cannot lock " + path + ": " + win32::errorText(error);
        }
        return attempt;
    }
    attempt.outcome = LockOutcome::Held;
    attempt.lock = std::make_unique<Win32FileLock>(file);
    return attempt;
}

} // namespace bw::platform
