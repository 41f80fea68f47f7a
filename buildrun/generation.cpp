// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/generation.h"

#include "scan/scan.h"
#include "settings/symbian9checks.h"
#include "uid/e32image.h"

namespace bw {

Generation generationOf(const std::vector<std::string>& entries, const std::string& projectPath) {
    for (const std::string& entry : entries) {
        if (checks::inSymbian9Folder(entry)) {
            return Generation::Symbian9;
        }
    }
    for (const std::string& entry : entries) {
        const auto header = readE32File(hostPathOf(projectPath, entry));
        if (header && header->symbian9) {
            return Generation::Symbian9;
        }
    }
    return Generation::Pre9;
}

} // namespace bw
