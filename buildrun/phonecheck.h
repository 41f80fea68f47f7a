// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/phone/installcheck.h"
#include "settings/projectsettings.h"
#include "settings/symbian9checks.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The install check applied to a Symbian OS 9 project before it is built, and its verdict on
// the project once it is: what a phone would refuse, ask or note.
namespace bw {

// The header facts of the executable at `hostPath`; nothing when it is none or cannot be read.
std::optional<phone::ImageFacts> imageFactsOf(const std::string& hostPath);

// The project's files by their host paths and file list entries, in list order.
struct ProjectFile {
    std::string hostPath;
    std::string entry;
};

// What the checks know of the signature: the certificate made for the user is self-signed;
// the user's own may be trusted by phones, which the run cannot tell, so it counts as such.
struct PhoneVerdict {
    // The first refusal as a failed check's message (checks::kPhoneRefuses...), naming the file
    // (by its host path) or the box to change; nothing when the phone refuses nothing.
    std::optional<std::string> refusal;
    // What the phone asks and notes, one progress line each.
    std::vector<std::string> lines;
};

PhoneVerdict phoneVerdict(const ProjectSettings& s, const std::vector<ProjectFile>& files);

} // namespace bw
