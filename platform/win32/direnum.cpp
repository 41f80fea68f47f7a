// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/win32.h"

#include <windows.h>

namespace bw {

namespace {

class Win32DirectoryEnumeration final : public DirectoryEnumeration {
public:
    // `first` holds the entry that FindFirstFileExW delivered, unless `handle` is invalid (an
    // existing folder with nothing that matches).
    Win32DirectoryEnumeration(HANDLE handle, const WIN32_FIND_DATAW& first, std::wstring folder)
        : m_handle(handle), m_data(first), m_folder(std::move(folder)),
          m_havePending(handle != INVALID_HANDLE_VALUE) {}
    ~Win32DirectoryEnumeration() override {
        if (m_handle != INVALID_HANDLE_VALUE) {
            FindClose(m_handle);
        }
    }
    Win32DirectoryEnumeration(const Win32DirectoryEnumeration&) = delete;
    Win32DirectoryEnumeration& operator=(const Win32DirectoryEnumeration&) = delete;

    std::optional<DirEntry> next() override {
        if (!m_havePending && !advance()) {
            return std::nullopt;
        }
        m_havePending = false;
        return DirEntry{win32::fromWide(m_data.cFileName), kindOf(m_data) == Kind::Folder};
    }

    // The folder's volume and file index, a link or junction to it followed, so that the scan
    // can cut a link back to a folder it is inside of.
    std::optional<platform::FileIdentity> folderIdentity() const override {
        std::wstring folder = m_folder;
        // "C:\" stays as it is; "C:\sub\" is opened as "C:\sub".
        if (folder.size() > 3 && folder.back() == L'\\') {
            folder.pop_back();
        }
        const auto facts = win32::factsOf(folder);
        if (!facts || !facts->folder) {
            return std::nullopt;
        }
        return platform::FileIdentity{facts->volume, facts->index};
    }

private:
    enum class Kind { File, Folder };

    bool advance() {
        return m_handle != INVALID_HANDLE_VALUE && FindNextFileW(m_handle, &m_data) != 0;
    }

    // Symbolic links and junctions are delivered as what they point to: a file, or a folder
    // to enter (the scan cuts only a link back to a folder it is inside of). A dangling
    // link is delivered as a file, so that the build reports it instead of quietly dropping it.
    Kind kindOf(const WIN32_FIND_DATAW& data) const {
        const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            return folder ? Kind::Folder : Kind::File;
        }
        const std::wstring name(data.cFileName);
        if (name == L"." || name == L"..") {
            return Kind::Folder;
        }
        // The attributes found name the link itself; its target's come from opening it.
        const auto target = win32::factsOf(m_folder + name);
        if (!target) {
            return Kind::File;
        }
        return target->folder ? Kind::Folder : Kind::File;
    }

    HANDLE m_handle;
    WIN32_FIND_DATAW m_data;
    std::wstring m_folder; // ends with '\'
    bool m_havePending;
};

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

} // namespace

std::unique_ptr<DirectoryEnumeration>
Win32DirectoryEnumerator::open(const std::string& searchText) {
    const std::wstring text = win32::toWide(searchText);
    const std::size_t slash = text.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash + 1 == text.size()) {
        return nullptr; // no folder part or no pattern: not a search text
    }
    // Doubled separators are taken as one, except the two that begin a network path.
    std::wstring folder;
    folder.reserve(slash + 1);
    for (std::size_t i = 0; i <= slash; ++i) {
        const wchar_t c = isSeparator(text[i]) ? L'\\' : text[i];
        if (c == L'\\' && i > 1 && !folder.empty() && folder.back() == L'\\') {
            continue;
        }
        folder += c;
    }
    const std::wstring pattern = text.substr(slash + 1);
    WIN32_FIND_DATAW data{};
    const HANDLE handle =
        FindFirstFileExW(win32::longPath(folder + pattern).c_str(), FindExInfoBasic, &data,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (handle == INVALID_HANDLE_VALUE) {
        // Nothing matched in a folder that is there (a drive's root has no "." to match "*").
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(win32::longPath(folder).c_str());
        if (error != ERROR_FILE_NOT_FOUND || attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return nullptr;
        }
    }
    return std::make_unique<Win32DirectoryEnumeration>(handle, data, std::move(folder));
}

} // namespace bw
