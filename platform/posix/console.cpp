// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/console.h"

namespace bw::platform {

// A POSIX program keeps the standard streams it was started with, window or not.
void attachParentConsole() {}

} // namespace bw::platform
