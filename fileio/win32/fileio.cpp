// SPDX-License-Identifier: GPL-3.0-or-later
// The file helpers on Windows: wide names, so that a path the ANSI code page cannot hold opens.
#include "fileio/fileio.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <thread>
#include <vector>
#include <windows.h>

namespace bw::fileio {

namespace {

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

// A security descriptor whose access list lets the user running the program alone at the file,
// protected from the entries the folder would pass on.
class OwnerOnly {
public:
    bool make() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            return false;
        }
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        m_user.resize(size / sizeof(DWORD) + 1);
        const bool got =
            size > 0 && GetTokenInformation(token, TokenUser, m_user.data(), size, &size);
        CloseHandle(token);
        if (!got) {
            return false;
        }
        const PSID user = reinterpret_cast<TOKEN_USER*>(m_user.data())->User.Sid;
        const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(user);
        m_acl.resize(aclSize / sizeof(DWORD) + 1);
        const PACL acl = reinterpret_cast<PACL>(m_acl.data());
        return InitializeAcl(acl, aclSize, ACL_REVISION) &&
               AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user) &&
               InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) &&
               SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE) &&
               SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    }
    SECURITY_DESCRIPTOR* descriptor() { return &m_descriptor; }

private:
    std::vector<DWORD> m_user; // a TOKEN_USER, aligned
    std::vector<DWORD> m_acl;
    SECURITY_DESCRIPTOR m_descriptor{};
};

} // namespace

std::FILE* open(const std::string& path, Mode mode) {
    return open(std::filesystem::path(std::u8string(path.begin(), path.end())), mode);
}

std::FILE* open(const std::filesystem::path& path, Mode mode) {
    if (mode == Mode::CreateNew) {
        return createNew(path, false);
    }
    // "N": not inherited by processes started while the file is open.
    return _wfopen(path.c_str(), mode == Mode::Write ? L"wbN" : L"rbN");
}

std::FILE* createNew(const std::filesystem::path& path, bool ownerOnly) {
    OwnerOnly owner;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (ownerOnly) {
        if (!owner.make()) {
            errno = EACCES;
            return nullptr;
        }
        attributes.lpSecurityDescriptor = owner.descriptor();
    }
    // CREATE_NEW fails on anything at the name, a link included; the reparse flag keeps a link
    // that appears meanwhile from being followed.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &attributes, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = errnoOf(GetLastError());
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
    std::FILE* stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (stream == nullptr) {
        if (fd < 0) {
            CloseHandle(file);
        } else {
            _close(fd);
        }
        DeleteFileW(path.c_str());
        errno = EIO;
    }
    return stream;
}

bool seek(std::FILE* file, std::uint64_t offset) {
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

void startWriteOut(std::FILE*, std::uint64_t, std::uint64_t) {
    // No such hint here; the file is written out as the system sees fit.
}

unsigned usableCores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace bw::fileio
