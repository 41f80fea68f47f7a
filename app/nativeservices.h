// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "buildrun/host.h"
#include "platform/native.h"

#include <string>

namespace bw {

// The platform services of the build run on this system.
struct NativeServices {
    NativeClock clock;
    NativeProcessLauncher launcher;
    NativeDirectoryEnumerator dirs;

    BuildServices forRun(const std::string& programFolder) {
        return BuildServices{clock, launcher, dirs, programFolder};
    }
};

} // namespace bw
