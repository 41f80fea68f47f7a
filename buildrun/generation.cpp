// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/generation.h"

#include "buildrun/phonecheck.h"
#include "scan/scan.h"
#include "settings/symbian9checks.h"

namespace bw {

Generation generationOf(const std::vector<std::string>& entries, const std::string& projectPath) {
    for (const std::string& entry : entries) {
        if (checks::inSymbian9Folder(entry)) {
            return Generation::Symbian9;
        }
    }
    for (const std::string& entry : entries) {
        const auto facts = imageFactsOf(hostPathOf(projectPath, entry));
        // An executable (0x1000007A) or a library (0x10000079) in the newer header.
        if (facts && facts->uidChecksumMatches && facts->sis9Form &&
            (facts->uid1 == 0x1000007Au || facts->uid1 == 0x10000079u)) {
            return Generation::Symbian9;
        }
    }
    return Generation::Pre9;
}

} // namespace bw
