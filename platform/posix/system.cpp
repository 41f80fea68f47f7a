// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <vector>

#ifdef __APPLE__
#include <climits>
#include <cstdlib>
#include <mach-o/dyld.h>
#endif
#include <unistd.h>

namespace bw::platform {

namespace {

std::string executablePath() {
#ifdef __APPLE__
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
        return {};
    }
    // The path may hold symlinks or "..": the program folder is the real one.
    char resolved[PATH_MAX];
    if (realpath(buffer.data(), resolved) == nullptr) {
        return std::string(buffer.data());
    }
    return std::string(resolved);
#else
    // The link's length is not known beforehand; grow until the text fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        }
        buffer.resize(buffer.size() * 2);
    }
#endif
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    // A service or a login without HOME: the password database still knows it.
    if (const passwd* entry = getpwuid(getuid());
        entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
        return entry->pw_dir;
    }
    return {};
}

} // namespace

char separator() {
    return '/';
}

std::string programFolder() {
    const std::string exe = executablePath();
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    if (slash == 0) {
        return "/"; // an executable in the root: the root is the folder
    }
    return exe.substr(0, slash);
}

// The narrow encoding is UTF-8 here. Bytes pass unchanged, also where they are not valid
// UTF-8, so that a name the system delivered still names the same file when handed back.
std::string toNarrow(const std::string& utf8) {
    return utf8;
}

std::string fromNarrow(const std::string& narrow) {
    return narrow;
}

std::string fromToolOutput(const std::string& bytes) {
    return bytes;
}

std::string fromScriptOutput(const std::string& bytes) {
    return bytes;
}

std::string toScriptText(const std::string& utf8) {
    return utf8;
}

bool narrowHolds(const std::string&) {
    return true;
}

bool scriptTextHolds(const std::string&) {
    return true;
}

std::filesystem::path toPath(const std::string& utf8) {
    return std::filesystem::path(utf8);
}

std::string fromPath(const std::filesystem::path& path) {
    return path.native();
}

std::string stateFolder() {
#ifdef __APPLE__
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/Library/Application Support/Boxwright";
#else
    // The base directory rules: a relative value is to be ignored.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        return std::string(state) + "/boxwright";
    }
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.local/state/boxwright";
#endif
}

bool canCreateFilesIn(const std::string& folder) {
    std::string probe = folder;
    if (probe.empty() || probe.back() != '/') {
        probe += '/';
    }
    probe += ".boxwright-probe-XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) {
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

std::optional<FileIdentity> fileIdentity(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<SystemFont> messageFont() {
    return std::nullopt;
}

} // namespace bw::platform
