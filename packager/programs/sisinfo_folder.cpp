// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/programs/sisinfo_folder.h"

#include "text/encoding.h"
#include "text/printable.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bw::sis {

namespace {

// Splits at each '/' and keeps empty pieces, because the loop also runs when `start` equals the
// size: "a//b" gives "a", "", "b", and "a/" gives "a", "". A leading, doubled or trailing slash
// therefore reaches validParts as an empty part and is refused there instead of being dropped
// unnoticed.
std::vector<std::string> components(const std::string& relative) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        parts.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The first `count` components, as the user sees them below the folder.
std::string shown(const std::filesystem::path& folder, const std::vector<std::string>& parts,
                  std::size_t count) {
    std::string text = pathText(folder);
    for (std::size_t i = 0; i < count && i < parts.size(); ++i) {
        text += "/" + parts[i];
    }
    return printable(text);
}

// Takes an errno value, so it must not be given a Windows system code.
std::string reason(int error) {
    return std::generic_category().message(error);
}

// Both versions of write rely on this before they touch the disk: ".." would climb out of the
// folder, and parts.back() needs at least one part.
bool validParts(const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
    }
    return !parts.empty();
}

// Bounds the search for a free temporary name; when every try finds its name taken, write gives up
// with the error of the last one.
constexpr int kTemporaryNames = 100;

// Makes the extraction folder and its parents; returns the problem, or an empty string.
std::string makeFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    // The return value is false for a folder that already exists, which is no failure, so only
    // `ec` decides.
    std::filesystem::create_directories(folder, ec);
    return ec ? printable(pathText(folder)) + ": " + ec.message() : std::string();
}

} // namespace

#ifndef _WIN32

namespace {

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // The new descriptor must differ from the one held, which is closed first. A new one opened
    // relative to the old is fine, since it is already open by then.
    void reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }
    int get() const { return m_fd; }
    // Gives up ownership without closing, so that the caller can close the descriptor itself and
    // see the result.
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Why `name` in `dir` could not be opened as a folder without following links.
std::string notAFolder(int dir, const std::string& name, int error) {
    struct stat st {};
    // Systems differ in the error they give for a link refused by O_NOFOLLOW, so the entry itself
    // is looked at to tell a link from a plain file. If that look fails, the original error is
    // reported.
    if ((error == ELOOP || error == ENOTDIR || error == EMLINK) &&
        ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return S_ISLNK(st.st_mode) ? "is a symbolic link, not followed" : "is not a folder";
    }
    return reason(error);
}

// Writes all of `size` bytes; false with errno set on failure.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // A write may take fewer bytes than asked, so the loop advances by what was taken and goes
        // on; an interrupted call is simply repeated.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A result of 0 sets no errno, so one is supplied here; otherwise the caller would
            // report a stale error.
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Moves `from` to `to` in `dir`; without `overwrite` it fails with EEXIST when `to` exists.
int moveInto(int dir, const std::string& from, const std::string& to, bool overwrite) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (!overwrite) {
        // Here the kernel tests and renames in one step, so a file that appears at the last moment
        // is not replaced. Only "not supported" answers fall through to the plain rename below.
        if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) {
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return errno;
        }
        // The file system cannot refuse atomically: look first.
    }
#endif
    struct stat st {};
    // The link itself is examined, so a dangling link counts as an existing name too.
    if (!overwrite && ::fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return EEXIST;
    }
    // If `to` is a symbolic link, the rename replaces the link and leaves the file it points at
    // alone.
    return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
}

} // namespace

TargetFolder::TargetFolder(const std::filesystem::path& folder, std::string& error)
    : m_path(folder) {
    error = makeFolder(folder);
    if (!error.empty()) {
        return;
    }
    // The extraction folder itself may be a link, since O_NOFOLLOW is absent here; links are
    // refused only below it. Later writes start from this descriptor, so they stay in the same
    // folder even if its path is renamed meanwhile.
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        error = printable(pathText(folder)) + ": " + reason(errno);
    }
}

TargetFolder::~TargetFolder() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// Walks from m_fd to the parent folder, fills a temporary file there and renames it to the final
// name, which keeps both names on one file system. Returns an empty string on success, otherwise
// the problem. Folders made on the way stay in place when a later step fails.
std::string TargetFolder::write(const std::string& relative, const FileFiller& fill,
                                const ReplaceRules& rules) {
    const std::vector<std::string> parts = components(relative);
    if (m_fd < 0 || !validParts(parts)) {
        return shown(m_path, parts, parts.size()) + ": not a path below the folder";
    }
    // Holds the deepest subfolder opened so far. m_fd is never handed to it, so the extraction
    // folder stays open for the next write.
    Descriptor owned;
    int dir = m_fd;
    // For "a/b/c.txt" this opens "a", then "b" through "a", and leaves "c.txt" for parts.back(). A
    // name without '/' skips the loop and uses m_fd directly.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const char* name = parts[i].c_str();
        // EEXIST is accepted without knowing what exists; the open below then decides whether it
        // is a real folder.
        if (::mkdirat(dir, name, 0777) != 0 && errno != EEXIST) {
            return shown(m_path, parts, i + 1) + ": " + reason(errno);
        }
        const int next = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Saved at once, because building the message makes further calls that may change
            // errno.
            const int error = errno;
            return shown(m_path, parts, i + 1) + ": " + notAFolder(dir, parts[i], error);
        }
        owned.reset(next);
        dir = next;
    }
    const std::string& name = parts.back();
    const std::string target = shown(m_path, parts, parts.size());
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Inode 0 stands for no known identity. Device and inode are compared together, as inode
        // numbers are unique only within one file system. A hard link to the package matches too,
        // and the test precedes the overwrite rule, so that option cannot lift it.
        if (rules.keep.inode != 0 && static_cast<std::uint64_t>(st.st_dev) == rules.keep.device &&
            static_cast<std::uint64_t>(st.st_ino) == rules.keep.inode) {
            return target + ": is the package being read; not replaced";
        }
        // Refusing here avoids producing a body in vain; moveInto tests again, because a file may
        // appear while the body is being written.
        if (!rules.overwrite) {
            return target + ": already exists; not replaced";
        }
    }

    // O_EXCL refuses any name that exists, a dangling link included.
    std::string temp;
    Descriptor out;
    // Only a taken name leads to another try, from "-0.part" up to "-99.part"; another error would
    // recur with each name, so it ends the loop.
    for (int k = 0; k < kTemporaryNames && out.get() < 0; ++k) {
        temp = ".sisinfo-" + std::to_string(::getpid()) + "-" + std::to_string(k) + ".part";
        out.reset(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0666));
        if (out.get() < 0 && errno != EEXIST) {
            break;
        }
    }
    if (out.get() < 0) {
        std::vector<std::string> tempParts(parts.begin(), parts.end() - 1);
        tempParts.push_back(temp);
        return shown(m_path, tempParts, tempParts.size()) + ": " + reason(errno);
    }
    std::string writeError;
    // The filler learns only that the write failed, not why, so the cause is recorded in
    // `writeError`, which is preferred over the filler's own message below.
    const std::string problem = fill([&](const std::uint8_t* data, std::size_t size) {
        if (!writeAll(out.get(), data, size)) {
            writeError = target + ": " + reason(errno);
            return false;
        }
        return true;
    });
    // Some file systems report a failed write only at close, so its result counts as well.
    // Releasing first keeps the destructor from closing the same number twice.
    const int closeError = ::close(out.release()) == 0 ? 0 : errno;
    if (problem.empty() && writeError.empty() && closeError != 0) {
        writeError = target + ": " + reason(closeError);
    }
    if (!problem.empty() || !writeError.empty()) {
        ::unlinkat(dir, temp.c_str(), 0);
        return writeError.empty() ? problem : writeError;
    }
    // The error is kept before the clean-up, whose own errno would hide it.
    const int moveError = moveInto(dir, temp, name, rules.overwrite);
    // EEXIST is worded as a refusal only without overwrite; with it, the system's own text is
    // given.
    if (moveError != 0) {
        ::unlinkat(dir, temp.c_str(), 0);
        return target + ": " +
               (moveError == EEXIST && !rules.overwrite ? "already exists; not replaced"
                                                        : reason(moveError));
    }
    return {};
}

#else

namespace {

// A narrow string would be read in the active code page on Windows; char8_t makes the path class
// treat the bytes as UTF-8.
std::filesystem::path hostComponent(const std::string& utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

} // namespace

// Without descriptors for folders, each folder component is looked at before it is used, so that
// a link is refused; a link made between the look and the use is not caught here. The file
// itself is created under a new name that no link can hold, and without -o moved only onto a
// name that is free.
TargetFolder::TargetFolder(const std::filesystem::path& folder, std::string& error)
    : m_path(folder) {
    error = makeFolder(folder);
    // A failed constructor still leaves an object, on which write refuses each path.
    m_open = error.empty();
}

TargetFolder::~TargetFolder() = default;

std::string TargetFolder::write(const std::string& relative, const FileFiller& fill,
                                const ReplaceRules& rules) {
    const std::vector<std::string> parts = components(relative);
    if (!m_open || !validParts(parts)) {
        return shown(m_path, parts, parts.size()) + ": not a path below the folder";
    }
    std::error_code ec;
    std::filesystem::path dir = m_path;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        dir /= hostComponent(parts[i]);
        // Looks at the entry itself, not at a link's target. A look that fails does not count as
        // existing, so create_directory is then tried and reports its own error.
        const auto status = std::filesystem::symlink_status(dir, ec);
        if (std::filesystem::is_symlink(status)) {
            return shown(m_path, parts, i + 1) + ": is a symbolic link, not followed";
        }
        if (!std::filesystem::exists(status)) {
            std::filesystem::create_directory(dir, ec);
            if (ec) {
                return shown(m_path, parts, i + 1) + ": " + ec.message();
            }
        } else if (!std::filesystem::is_directory(status)) {
            return shown(m_path, parts, i + 1) + ": is not a folder";
        }
    }
    const std::filesystem::path target = dir / hostComponent(parts.back());
    const std::string targetText = shown(m_path, parts, parts.size());
    const auto status = std::filesystem::symlink_status(target, ec);
    if (std::filesystem::exists(status)) {
        if (std::filesystem::is_symlink(status)) {
            return targetText + ": is a symbolic link, not followed";
        }
        // Compares the files themselves, so another spelling of the package's path is recognised
        // too. It comes before the overwrite rule, which therefore cannot lift it.
        if (!rules.keepPath.empty() && std::filesystem::equivalent(target, rules.keepPath, ec)) {
            return targetText + ": is the package being read; not replaced";
        }
        if (!rules.overwrite) {
            return targetText + ": already exists; not replaced";
        }
    }
    // _O_EXCL refuses any name that exists, a link included.
    std::filesystem::path temp;
    int fd = -1;
    int openError = 0;
    for (int k = 0; k < kTemporaryNames && fd < 0; ++k) {
        temp = dir / (".sisinfo-" + std::to_string(k) + ".part");
        // _O_BINARY matters: in text mode the C library would put a carriage return before each
        // line feed byte and damage the body.
        fd = ::_wopen(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                      _S_IREAD | _S_IWRITE);
        openError = errno;
        if (fd < 0 && openError != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return printable(pathText(temp)) + ": " + reason(openError);
    }
    std::string writeError;
    const std::string problem = fill([&](const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            // _write returns an int, so one call must not exceed INT_MAX: 3221225472 bytes go out
            // as 2147483647 and then 1073741825.
            const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
            const int n = ::_write(fd, data, chunk);
            if (n <= 0) {
                writeError = targetText + ": " + reason(n == 0 ? ENOSPC : errno);
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    });
    // The file must be closed before it is moved or removed, as Windows refuses both while it is
    // open this way.
    const int closeError = ::_close(fd) == 0 ? 0 : errno;
    if (problem.empty() && writeError.empty() && closeError != 0) {
        writeError = targetText + ": " + reason(closeError);
    }
    std::error_code ignored;
    if (!problem.empty() || !writeError.empty()) {
        std::filesystem::remove(temp, ignored);
        return writeError.empty() ? problem : writeError;
    }
    // Without -o the move itself refuses a name that appeared since the look above: the C
    // library's rename never replaces a file on Windows.
    int moveError = 0;
    if (rules.overwrite) {
        std::filesystem::rename(temp, target, ec);
        // This is a system code, not an errno value, which is why the message below comes from
        // `ec` and not from reason().
        moveError = ec ? ec.value() : 0;
    } else if (::_wrename(temp.c_str(), target.c_str()) != 0) {
        moveError = errno;
    }
    if (moveError != 0) {
        std::filesystem::remove(temp, ignored); // its own error must not hide the move's
        // EACCES can also have other causes, so the target is looked at again before the failure
        // is put down to an existing file.
        if (!rules.overwrite && (moveError == EEXIST || moveError == EACCES) &&
            std::filesystem::exists(std::filesystem::symlink_status(target, ignored))) {
            return targetText + ": already exists; not replaced";
        }
        return targetText + ": " + (rules.overwrite ? ec.message() : reason(moveError));
    }
    return {};
}

#endif

} // namespace bw::sis
