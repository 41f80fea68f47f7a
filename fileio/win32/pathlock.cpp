// SPDX-License-Identifier: GPL-3.0-or-later
// The lock on a file on Windows: LockFileEx on a lock file beside it, since a file that is open
// cannot be replaced here.
#include "fileio/pathlock.h"

#include "text/encoding.h"

#include <windows.h>

namespace bw::fileio {

struct PathLock::System {
    HANDLE file = INVALID_HANDLE_VALUE;
    System() = default;
    System(const System&) = delete;
    System& operator=(const System&) = delete;
    ~System() {
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file); // drops the lock
        }
    }
};

namespace {

std::string reason(DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string message;
    for (const wchar_t* c = text; c != nullptr && *c != 0 && *c != L'\r' && *c != L'\n'; ++c) {
        message.push_back(static_cast<char16_t>(*c));
    }
    LocalFree(text);
    return message.empty() ? "error " + std::to_string(error) : sis::toUtf8(message);
}

} // namespace

PathLock::PathLock(const std::filesystem::path& path, std::string& error,
                   const std::function<void()>& waiting)
    : m_system(std::make_unique<System>()) {
    // Hidden beside the file and left there: removed, it could be taken by a second program
    // while a third still waits on the removed one.
    std::filesystem::path lockName = L".";
    lockName += path.filename();
    lockName += L".lock";
    const std::filesystem::path lockPath = path.parent_path() / lockName;
    m_system->file = CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    OVERLAPPED at{};
    bool locked = m_system->file != INVALID_HANDLE_VALUE &&
                  LockFileEx(m_system->file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                             1, 0, &at);
    if (!locked && m_system->file != INVALID_HANDLE_VALUE &&
        GetLastError() == ERROR_LOCK_VIOLATION) {
        if (waiting) {
            waiting();
        }
        locked = LockFileEx(m_system->file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
    }
    if (!locked) {
        error = sis::pathText(path) + ": cannot be locked: " + reason(GetLastError());
        return;
    }
    m_held = true;
}

PathLock::~PathLock() = default;

} // namespace bw::fileio
