// SPDX-License-Identifier: GPL-3.0-or-later
// The file helpers on POSIX systems.
#include "fileio/fileio.h"

#include <algorithm>
#include <sys/types.h>
#include <thread>

#ifdef __linux__
#include <fcntl.h>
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

bool seek(std::FILE* file, std::uint64_t offset) {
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
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace bw::fileio
