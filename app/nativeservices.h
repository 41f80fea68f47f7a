#pragma once

#include "buildrun/host.h"

#include <string>

#ifndef _WIN32
#include "platform/posix/posix.h"
#else
#error "The Windows services of the build run are not written yet."
#endif

namespace bw {

// The platform services of the build run on this system.
struct NativeServices {
    SystemClock clock;
    PosixProcessLauncher launcher;
    PosixDirectoryEnumerator dirs;

    BuildServices forRun(const std::string& programFolder) {
        return BuildServices{clock, launcher, dirs, programFolder};
    }
};

} // namespace bw
