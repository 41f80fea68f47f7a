// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one place that chooses the native implementations of the platform interfaces, so that
// the rest of the program names none of them.
#ifdef _WIN32
#include "platform/win32/win32.h"
#else
#include "platform/posix/posix.h"
#endif

namespace bw {

#ifdef _WIN32
using NativeClock = Win32Clock;
using NativeProcessLauncher = Win32ProcessLauncher;
using NativeDirectoryEnumerator = Win32DirectoryEnumerator;
#else
using NativeClock = SystemClock;
using NativeProcessLauncher = PosixProcessLauncher;
using NativeDirectoryEnumerator = PosixDirectoryEnumerator;
#endif

} // namespace bw
