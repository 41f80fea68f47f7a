// SPDX-License-Identifier: GPL-3.0-or-later
// The file helpers on POSIX systems.
#include "fileio/fileio.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

#ifdef __linux__
#include <sched.h>
#endif

namespace bw::fileio {

std::FILE* open(const std::string& path, Mode mode) {
    // "x": O_EXCL, which also refuses a symbolic link at the name, dangling or not.
#ifdef __linux__
    // "e": close-on-exec, so that a script started while the file is open does not hold it.
    const char* modes[] = {"rbe", "wbe", "wbxe"};
#else
    const char* modes[] = {"rb", "wb", "wbx"};
#endif
    return std::fopen(path.c_str(), modes[static_cast<int>(mode)]);
}

std::FILE* open(const std::filesystem::path& path, Mode mode) {
    return open(path.native(), mode);
}

std::FILE* createNew(const std::filesystem::path& path, bool ownerOnly) {
    // The mode is the file's from its first byte: a later chmod would leave a moment in which
    // another user may open it.
    const mode_t mode = ownerOnly ? S_IRUSR | S_IWUSR : 0666;
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = error;
    }
    return file;
}

bool seek(std::FILE* file, std::uint64_t offset) {
    // fseeko takes an off_t, while the long of fseek may have only 32 bits.
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

void startWriteOut([[maybe_unused]] std::FILE* file, [[maybe_unused]] std::uint64_t offset,
                   [[maybe_unused]] std::uint64_t length) {
#ifdef __linux__
    (void)::sync_file_range(fileno(file), static_cast<off_t>(offset), static_cast<off_t>(length),
                            SYNC_FILE_RANGE_WRITE);
#endif
}

unsigned usableCores() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails when the kernel's CPU mask is larger than cpu_set_t; the count below then serves.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    // hardware_concurrency may return 0 for an unknown count.
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace bw::fileio
