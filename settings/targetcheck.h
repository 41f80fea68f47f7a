// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The check of the place where the package is to go, before the build starts.
namespace bw::checks {

// What stands at the target (the destination folder, the name, ".sis"), as the rename of the
// finishing script would meet it: nothing, or a file it may replace (a link to a file included,
// since the rename replaces the link itself), or something it must not take the place of.
enum class TargetKind { Free, File, Folder, LinkToFolder, Fifo, Device, Socket };

// Followed by what stands there, ": " and the target's path.
inline constexpr std::string_view kTargetTaken =
    "The package's name in the destination is taken by ";

// Nothing when the package may go to `target`; else the failed check naming it.
std::optional<std::string> checkTarget(const std::string& target, TargetKind kind);

} // namespace bw::checks
