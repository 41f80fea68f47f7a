// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/generation.h"

#include "buildrun/phonecheck.h"
#include "scan/scan.h"
#include "settings/symbian9checks.h"

namespace bw {

// Decides the generation in two passes, so that the folder test runs over the whole list first and
// no file's header is read when one entry's place already settles it.
Generation generationOf(const std::vector<std::string>& entries, const std::string& projectPath) {
    for (const std::string& entry : entries) {
        if (checks::inSymbian9Folder(entry)) {
            return Generation::Symbian9;
        }
    }
    for (const std::string& entry : entries) {
        const auto facts = imageFactsOf(hostPathOf(projectPath, entry));
        // An executable or a library in the newer header.
        if (facts && facts->isSoundCode() && facts->sis9Form) {
            return Generation::Symbian9;
        }
    }
    // An empty list ends here too.
    return Generation::Pre9;
}

} // namespace bw
