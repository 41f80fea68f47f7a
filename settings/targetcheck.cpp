// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/targetcheck.h"

namespace bw::checks {

// Turns the kind of thing found at the target into a pass or a message; it doesn't look at the
// disk itself, so the kind must be found out beforehand.
std::optional<std::string> checkTarget(const std::string& target, TargetKind kind) {
    std::string_view what;
    switch (kind) {
    case TargetKind::Free:
    case TargetKind::File:
        // Free and File share this exit; the other kinds only choose their words.
        return std::nullopt;
    case TargetKind::Folder:
        what = "a folder";
        break;
    case TargetKind::LinkToFolder:
        what = "a link to a folder";
        break;
    case TargetKind::Fifo:
        what = "a FIFO";
        break;
    case TargetKind::Device:
        what = "a device";
        break;
    case TargetKind::Socket:
        what = "a socket";
        break;
    }
    return std::string(kTargetTaken) + std::string(what) + ": " + target;
}

} // namespace bw::checks
