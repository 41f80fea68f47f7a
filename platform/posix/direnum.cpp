// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/posix.h"

#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace bw {

namespace {

// The path of the entry that an enumeration of this thread delivered last, when it was not a
// folder. A scan tries to descend into every entry right after it is delivered; for a file that
// open must fail, and answering it from here spares the system a lookup of the whole path per
// file (most of a scan's time). Only the open that follows at once is answered, so a stale
// answer cannot outlive the delivery.
thread_local std::string t_lastFile;

class PosixDirectoryEnumeration final : public DirectoryEnumeration {
public:
    PosixDirectoryEnumeration(DIR* dir, std::string folder, std::string pattern)
        : m_dir(dir), m_folder(std::move(folder)), m_pattern(std::move(pattern)),
          m_matchAll(m_pattern == "*") {}
    ~PosixDirectoryEnumeration() override { closedir(m_dir); }
    PosixDirectoryEnumeration(const PosixDirectoryEnumeration&) = delete;
    PosixDirectoryEnumeration& operator=(const PosixDirectoryEnumeration&) = delete;

    std::optional<DirEntry> next() override {
        while (const dirent* entry = readdir(m_dir)) {
            if (!m_matchAll && fnmatch(m_pattern.c_str(), entry->d_name, 0) != 0) {
                continue;
            }
            const Kind kind = kindOf(*entry);
            if (kind == Kind::File) {
                t_lastFile.assign(m_folder).append(entry->d_name);
            } else {
                t_lastFile.clear();
            }
            return DirEntry{entry->d_name, kind == Kind::Folder};
        }
        return std::nullopt;
    }

    std::optional<platform::FileIdentity> folderIdentity() const override {
        struct stat info {};
        if (fstat(dirfd(m_dir), &info) != 0) {
            return std::nullopt;
        }
        return platform::FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                      static_cast<std::uint64_t>(info.st_ino)};
    }

private:
    enum class Kind { File, Folder };

    // Symbolic links stand for what they point to: a link to a folder is entered like the
    // folder (a scan cuts only a link back to a folder it is inside of), a link to a file is a
    // file. A dangling link is delivered as a file, so that the build reports it instead of quietly
    // dropping it.
    Kind kindOf(const dirent& entry) const {
        switch (entry.d_type) {
        case DT_DIR:
            return Kind::Folder;
        case DT_LNK:
            return linkTargetIsFolder(entry.d_name) ? Kind::Folder : Kind::File;
        case DT_UNKNOWN:
            break; // some file systems do not fill d_type
        default:
            return Kind::File;
        }
        struct stat info {};
        if (fstatat(dirfd(m_dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return Kind::File;
        }
        if (S_ISDIR(info.st_mode)) {
            return Kind::Folder;
        }
        if (S_ISLNK(info.st_mode)) {
            return linkTargetIsFolder(entry.d_name) ? Kind::Folder : Kind::File;
        }
        return Kind::File;
    }

    bool linkTargetIsFolder(const char* name) const {
        struct stat info {};
        return fstatat(dirfd(m_dir), name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }

    DIR* m_dir;
    std::string m_folder; // ends with '/'
    std::string m_pattern;
    bool m_matchAll;
};

} // namespace

std::unique_ptr<DirectoryEnumeration>
PosixDirectoryEnumerator::open(const std::string& searchText) {
    const std::size_t slash = searchText.rfind('/');
    if (slash == std::string::npos) {
        return nullptr; // no folder part: not a search text
    }
    // A root's folder text is "//", and POSIX leaves the meaning of a path that starts with
    // exactly two separators to the system: doubled separators are collapsed, not passed on.
    std::string folder;
    folder.reserve(slash + 1);
    for (std::size_t i = 0; i <= slash; ++i) {
        if (searchText[i] == '/' && !folder.empty() && folder.back() == '/') {
            continue;
        }
        folder += searchText[i];
    }
    const bool justDeliveredAsFile = !t_lastFile.empty() &&
                                     folder.size() == t_lastFile.size() + 1 &&
                                     folder.compare(0, t_lastFile.size(), t_lastFile) == 0;
    t_lastFile.clear();
    if (justDeliveredAsFile) {
        return nullptr;
    }
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return nullptr;
    }
    return std::make_unique<PosixDirectoryEnumeration>(dir, std::move(folder),
                                                       searchText.substr(slash + 1));
}

} // namespace bw
