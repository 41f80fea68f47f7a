// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/phone/scriptfacts.h"
#include "packager/phone/verdict.h"
#include "packager/programs/makesis.h"
#include "packager/programs/ownsources.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bw::sis {

// What a build of either generation does once its script is parsed: it refuses an output over
// what the package is built from, writes the package with `write` (which gives the writer's
// result: ok, the script line at fault, the error), and adds the install check's refusals as
// warnings. False, with the error in `diagnostics`, when nothing was written.
template <typename Package, typename Write>
bool writeCheckedPackage(const Package& package, const std::filesystem::path& sisPath,
                         const std::filesystem::path& script, const std::string& pkgName,
                         std::vector<std::string>& diagnostics, Write write) {
    const std::string overSource = outputOverSource(sisPath, script, sourcesOf(package), pkgName);
    if (!overSource.empty()) {
        diagnostics.push_back(overSource);
        return false;
    }
    const auto written = write();
    if (!written.ok) {
        diagnostics.push_back(writeFault(pkgName, written.line, written.error));
        return false;
    }
    const std::vector<std::string> refusals =
        phone::refusalLines(phone::checkInstall(phone::describeScript(package), phone::today()),
                            pkgName + " : warning: ");
    diagnostics.insert(diagnostics.end(), refusals.begin(), refusals.end());
    return true;
}

} // namespace bw::sis
