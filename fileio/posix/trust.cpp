// SPDX-License-Identifier: GPL-3.0-or-later
// Owners, modes and links on POSIX systems: a walk along a path as the kernel resolves it.
#include "fileio/trust.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace bw::fileio {

namespace {

// An entry met on the way along a path, and the folder it stands in.
struct Met {
    std::string folder; // no link in it
    struct stat folderInfo {};
    std::string path;
    struct stat info {}; // of the entry itself, a link's own
};

using Judge = std::function<std::string(const Met&)>;

// The kernel gives up after as many links on one path.
constexpr int kMaxLinks = 40;

std::deque<std::string> partsOf(const std::string& path) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            parts.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

struct Walk {
    std::string problem; // from the judge, or why the walk stopped
    bool judged = false; // the judge's
};

// Walks `path` part by part, following links where the system would, and hands every entry met
// to `judge` before it is entered or followed. Stops at the first problem.
Walk walk(const std::string& path, const Judge& judge) {
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(path, ec).string();
    if (ec) {
        return {path + ": " + ec.message()};
    }
    std::deque<std::string> rest = partsOf(absolute);
    std::string current; // "" is the root
    int links = 0;
    while (!rest.empty()) {
        const std::string part = rest.front();
        rest.pop_front();
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            current.resize(current.empty() ? 0 : current.rfind('/'));
            continue;
        }
        Met met;
        met.folder = current.empty() ? "/" : current;
        met.path = current + "/" + part;
        if (lstat(met.path.c_str(), &met.info) != 0) {
            return {met.path + ": " + std::generic_category().message(errno)};
        }
        if (lstat(met.folder.c_str(), &met.folderInfo) != 0) {
            return {met.folder + ": " + std::generic_category().message(errno)};
        }
        if (std::string problem = judge(met); !problem.empty()) {
            return {problem, true};
        }
        if (!S_ISLNK(met.info.st_mode)) {
            current = met.path;
            continue;
        }
        if (++links > kMaxLinks) {
            return {path + ": " + std::generic_category().message(ELOOP)};
        }
        const std::filesystem::path target = std::filesystem::read_symlink(met.path, ec);
        if (ec) {
            return {met.path + ": " + ec.message()};
        }
        if (target.is_absolute()) {
            current.clear();
        }
        std::deque<std::string> more = partsOf(target.string());
        rest.insert(rest.begin(), more.begin(), more.end());
    }
    return {};
}

bool userOrRoot(uid_t owner) {
    return owner == geteuid() || owner == 0;
}

// "may be written by other users", "... by its group", or nothing.
std::string writers(mode_t mode) {
    if ((mode & S_IWOTH) != 0) {
        return "may be written by other users";
    }
    if ((mode & S_IWGRP) != 0) {
        return "may be written by its group";
    }
    return {};
}

} // namespace

std::string foreignFolderProblem(const std::string& folder) {
    const Walk way = walk(folder, [](const Met& met) -> std::string {
        if (!userOrRoot(met.folderInfo.st_uid)) {
            return met.folder + " belongs to another user";
        }
        std::string open = writers(met.folderInfo.st_mode);
        if (open.empty() || (met.folderInfo.st_mode & S_ISVTX) == 0) {
            return open.empty() ? open : met.folder + " " + open;
        }
        // Sticky: only the owner of what stands there may remove or rename it.
        return userOrRoot(met.info.st_uid) ? std::string() : met.path + " belongs to another user";
    });
    if (!way.problem.empty()) {
        return way.problem;
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        return folder + ": " + std::generic_category().message(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return folder + " is not a folder";
    }
    if (info.st_uid != geteuid()) {
        return folder + " belongs to another user";
    }
    const std::string open = writers(info.st_mode);
    return open.empty() ? open : folder + " " + open;
}

std::string refusedLink(const std::filesystem::path& path) {
    const Walk way = walk(path.string(), [](const Met& met) -> std::string {
        const mode_t shared = S_ISVTX | S_IWOTH;
        if (!S_ISLNK(met.info.st_mode) || (met.folderInfo.st_mode & shared) != shared ||
            met.info.st_uid == geteuid() || met.info.st_uid == met.folderInfo.st_uid) {
            return {};
        }
        return met.path + " is a link that another user made in " + met.folder +
               ", a folder every user may write: not followed";
    });
    // Only the judge's word counts: a path that cannot be walked is the opening's to report.
    return way.judged ? way.problem : std::string();
}

std::FILE* createReplacement(const std::filesystem::path& path,
                             const std::filesystem::path& replaced) {
    struct stat old {};
    const bool keep = lstat(replaced.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = keep ? (old.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO))
                             : (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        return nullptr;
    }
    // The umask narrowed the kept mode as it narrows any new file's: give its bits back.
    std::FILE* file = keep && fchmod(fd, mode) != 0 ? nullptr : fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        unlink(path.c_str());
        errno = error;
    }
    return file;
}

} // namespace bw::fileio
