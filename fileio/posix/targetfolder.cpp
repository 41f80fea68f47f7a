// SPDX-License-Identifier: GPL-3.0-or-later
// The extraction folder on POSIX: every step relative to a folder descriptor, no link followed.
#include "fileio/targetfolder.h"

#include "fileio/targetfolder_parts.h"
#include "fileio/trust.h"
#include "text/encoding.h"
#include "text/printable.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace bw::fileio {

using namespace folder;
using sis::pathText;
using sis::printable;

namespace {

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // Closes the descriptor held so far, then owns `fd`, which must therefore not be the one
    // already held.
    void reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }
    int get() const { return m_fd; }
    // Gives up ownership without closing, for a caller that has to see the result of close itself.
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

} // namespace

struct TargetFolder::System {
    // Stays -1 when the constructor fails, which write() checks before anything else.
    Descriptor folder;
};

namespace {

// Why `name` in `dir` could not be opened as a folder without following links.
std::string notAFolder(int dir, const std::string& name, int error) {
    struct stat st {};
    // Systems differ in the error they give for a link refused by O_NOFOLLOW, so the entry itself
    // is looked at. If that fails as well, the caller's `error` is reported, not the newer errno.
    if ((error == ELOOP || error == ENOTDIR || error == EMLINK) &&
        ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return S_ISLNK(st.st_mode) ? "is a symbolic link, not followed" : "is not a folder";
    }
    return reason(error);
}

// Writes all of `size` bytes; false with errno set on failure.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // May take fewer bytes than asked: if 4 of 10 are taken, `data` moves on by 4 and the loop
        // writes the other 6.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A return of 0 sets no errno, and the caller builds its message from errno.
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
        if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) {
            return 0;
        }
        // EINVAL and ENOSYS mean that the file system or the kernel lacks this kind of rename; any
        // other error, EEXIST among them, is the answer.
        if (errno != EINVAL && errno != ENOSYS) {
            return errno;
        }
        // The file system cannot refuse atomically: look first.
    }
#endif
    struct stat st {};
    // The link itself is examined, so a dangling link at `to` also counts as existing.
    if (!overwrite && ::fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return EEXIST;
    }
    // Both names are in one folder, so the rename swaps the finished file in as a single step.
    return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
}

} // namespace

TargetFolder::TargetFolder(const std::filesystem::path& folder, const std::string& temporaryPrefix,
                           std::string& error)
    : m_system(std::make_unique<System>()), m_path(folder), m_temporaryPrefix(temporaryPrefix) {
    // The user named the folder, but not a link that another user planted on the way to it.
    error = printable(refusedLink(folder));
    // Folders are made only after the link check has passed, so none is created through a refused
    // link.
    if (error.empty()) {
        error = makeFolder(folder, m_made);
    }
    if (!error.empty()) {
        return;
    }
    // No O_NOFOLLOW here, unlike in write(): links that refusedLink let pass may be part of the
    // user's own path.
    m_system->folder.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (m_system->folder.get() < 0) {
        error = printable(pathText(folder)) + ": " + reason(errno);
    }
}

TargetFolder::~TargetFolder() = default;

// Returns an empty string on success, otherwise the message. The data goes to a temporary file in
// the target's own folder and gets its real name only when complete, so a failure leaves an
// existing target as it was. Folders made on the way stay.
std::string TargetFolder::write(const std::string& relative, const FileFiller& fill,
                                const ReplaceRules& rules) {
    const std::vector<std::string> parts = components(relative);
    if (m_system->folder.get() < 0 || !validParts(parts)) {
        return shown(m_path, parts, parts.size()) + ": not a path below the folder";
    }
    Descriptor owned;
    int dir = m_system->folder.get();
    // Stops before the last part: for a, b, c.txt it enters a and b.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const char* name = parts[i].c_str();
        // EEXIST may also stand for a file or a link; the openat below tells them apart.
        if (::mkdirat(dir, name, 0777) == 0) {
            std::filesystem::path made = m_path;
            for (std::size_t j = 0; j <= i; ++j) {
                made /= parts[j];
            }
            m_made.push_back(made);
        } else if (errno != EEXIST) {
            return shown(m_path, parts, i + 1) + ": " + reason(errno);
        }
        const int next = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Kept at once, because the calls that build the message may change errno.
            const int error = errno;
            return shown(m_path, parts, i + 1) + ": " + notAFolder(dir, parts[i], error);
        }
        // Closes the level above only now that the next one is open. The top folder is never in
        // `owned`, so it stays open for later calls.
        owned.reset(next);
        dir = next;
    }
    const std::string& name = parts.back();
    const std::string target = shown(m_path, parts, parts.size());
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Tested before `overwrite`, so it holds even when replacing is allowed. Device and inode
        // also recognise the package under another hard-linked name. Inode 0 means there is
        // nothing to keep.
        if (rules.keep.inode != 0 && static_cast<std::uint64_t>(st.st_dev) == rules.keep.device &&
            static_cast<std::uint64_t>(st.st_ino) == rules.keep.inode) {
            return target + ": is the package being read; not replaced";
        }
        if (!rules.overwrite) {
            return target + ": already exists; not replaced";
        }
    }

    // O_EXCL refuses any name that exists, a dangling link included.
    std::string temp;
    Descriptor out;
    // A name that is taken leads to the next: with process 812, "812-0.part" after the prefix,
    // then "812-1.part". Any other error ends the search.
    for (int k = 0; k < kTemporaryNames && out.get() < 0; ++k) {
        temp = m_temporaryPrefix + std::to_string(::getpid()) + "-" + std::to_string(k) + ".part";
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
    // `fill` produces the data and hands it over in pieces. The reason for a failed write is kept
    // in `writeError`, since `fill` returns only its own problem.
    const std::string problem = fill([&](const std::uint8_t* data, std::size_t size) {
        if (!writeAll(out.get(), data, size)) {
            writeError = target + ": " + reason(errno);
            return false;
        }
        return true;
    });
    // Some write errors appear only at close, so its result counts. release() comes first, or the
    // destructor would close the same number again.
    const int closeError = ::close(out.release()) == 0 ? 0 : errno;
    if (problem.empty() && writeError.empty() && closeError != 0) {
        writeError = target + ": " + reason(closeError);
    }
    if (!problem.empty() || !writeError.empty()) {
        ::unlinkat(dir, temp.c_str(), 0);
        // A failed write takes precedence, as the problem from `fill` may be just its consequence.
        return writeError.empty() ? problem : writeError;
    }
    // The error is kept before the clean-up, whose own errno would hide it.
    const int moveError = moveInto(dir, temp, name, rules.overwrite);
    if (moveError != 0) {
        ::unlinkat(dir, temp.c_str(), 0);
        // The target can appear while the data is being written; the message is then the same as
        // from the early check.
        return target + ": " +
               (moveError == EEXIST && !rules.overwrite ? "already exists; not replaced"
                                                        : reason(moveError));
    }
    return {};
}

} // namespace bw::fileio
