#include "platform/system.h"

#include <cstdint>
#include <vector>

#ifdef __APPLE__
#include <climits>
#include <cstdlib>
#include <mach-o/dyld.h>
#else
#include <unistd.h>
#endif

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

} // namespace bw::platform
