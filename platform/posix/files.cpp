// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace bw::platform {

namespace {

// Inode numbers repeat across file systems, so only the pair of device and inode tells two files
// apart. It is built as folderIdentity() in the directory enumeration builds it.
FileIdentity identityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// New files get what fopen would give them: every read and write bit the umask leaves.
constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

} // namespace

EntryKind entryKind(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        // ENOTDIR means that a parent in the path is no folder, so nothing can stand there. Other
        // errors, such as EACCES, leave the question open and give Unknown.
        return errno == ENOENT || errno == ENOTDIR ? EntryKind::Nothing : EntryKind::Unknown;
    }
    if (S_ISLNK(info.st_mode)) {
        struct stat target {};
        // stat follows the link. It fails for a dangling one, which therefore counts as File, as
        // does a link to a device.
        return stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode) ? EntryKind::LinkToFolder
                                                                           : EntryKind::File;
    }
    if (S_ISREG(info.st_mode)) {
        return EntryKind::File;
    }
    if (S_ISDIR(info.st_mode)) {
        return EntryKind::Folder;
    }
    if (S_ISFIFO(info.st_mode)) {
        return EntryKind::Fifo;
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return EntryKind::Device;
    }
    if (S_ISSOCK(info.st_mode)) {
        return EntryKind::Socket;
    }
    return EntryKind::Unknown;
}

std::optional<FileIdentity> entryIdentity(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return identityOf(info);
}

std::optional<std::uintmax_t> entrySize(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // For a link this is the length of its target text: a link to "a/b" gives 3.
    return static_cast<std::uintmax_t>(info.st_size);
}

std::optional<FileIdentity> createExclusive(const std::string& path, std::string& error) {
    // O_EXCL makes the look and the creation one step, so nothing can slip in between. With a
    // umask of 022 the file gets mode 0644.
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        error = std::generic_category().message(errno);
        return std::nullopt;
    }
    struct stat info {};
    // Asked of the descriptor, not the path, so the identity is the created file's even if the
    // name has since been given to another.
    const bool known = fstat(fd, &info) == 0;
    // Kept now, since close and unlink may overwrite errno.
    const int statError = errno;
    close(fd);
    if (!known) {
        unlink(path.c_str());
        error = std::generic_category().message(statError);
        return std::nullopt;
    }
    return identityOf(info);
}

std::FILE* createAnew(const std::string& path) {
    // unlink removes a link itself and fails on a folder, which the exclusive open then
    // reports.
    if (unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) {
        return nullptr;
    }
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        struct stat info {};
        if (errno == EEXIST && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            errno = EISDIR; // what stands there, rather than that something does
        }
        return nullptr;
    }
    // On success the stream owns the descriptor, and fclose closes both.
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        // A failed fdopen leaves the descriptor open; closing it must not disturb the errno
        // promised to the caller.
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

bool removeIfSame(const std::string& path, const FileIdentity& identity) {
    const std::optional<FileIdentity> now = entryIdentity(path);
    if (!now || *now != identity) {
        return false;
    }
    return unlink(path.c_str()) == 0;
}

} // namespace bw::platform
