// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/projectsettings.h"

#include <string>
#include <vector>

namespace bw {

// The generation of a project from its file list (entries below `projectPath`): Symbian OS 9
// when an entry lies below \sys\, \private\ or \resource\, or a file is an executable with the
// header of Symbian OS 9; the earlier one otherwise. A file that cannot be read counts as no
// executable.
Generation generationOf(const std::vector<std::string>& entries, const std::string& projectPath);

} // namespace bw
