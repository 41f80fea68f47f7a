// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dialogs.h"

namespace bw::platform {

// The desktops differ here, and the toolkit follows the one it runs on.
DialogResult runOpenDialog(const OpenDialog&) {
    return {};
}

} // namespace bw::platform
