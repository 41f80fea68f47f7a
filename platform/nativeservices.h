// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/native.h"

#include <string>

namespace bw {

struct BuildServices;

// The platform services of a build run on this system, held by the front end for as long as
// its run lives.
struct NativeServices {
    NativeClock clock;
    NativeProcessLauncher launcher;
    NativeDirectoryEnumerator dirs;

    // The run's view of the services. A template so that the platform names nothing of the
    // build run above it: the services type is complete where a front end calls this.
    template <class Services = BuildServices>
    Services forRun(const std::string& programFolder) {
        return Services{clock, launcher, dirs, programFolder};
    }
};

} // namespace bw
