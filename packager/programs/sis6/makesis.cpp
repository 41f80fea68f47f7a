// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/programs/sis6/makesis.h"

#include "packager/phone/scriptfacts.h"
#include "packager/phone/verdict.h"
#include "packager/programs/makesis.h"
#include "packager/programs/ownsources.h"
#include "packager/script/sis6/parser.h"
#include "packager/sis6/writer.h"
#include "text/encoding.h"

namespace bw::sis {

bool buildRelease6Package(std::u16string text, const ParseSettings& settings, bool stub,
                          const std::filesystem::path& sisPath, const std::string& pkgName,
                          std::vector<std::string>& diagnostics, std::ostream* progress) {
    ParseResult parsed = parsePackage(text, settings);
    text = std::u16string();
    diagnostics.insert(diagnostics.end(), parsed.warnings.begin(), parsed.warnings.end());
    if (!parsed.ok) {
        diagnostics.insert(diagnostics.end(), parsed.errors.begin(), parsed.errors.end());
        return false;
    }
    const std::string overSource = outputOverSource(sisPath, pathFromUtf8(settings.pkgName),
                                                    sourcesOf(parsed.package), pkgName);
    if (!overSource.empty()) {
        diagnostics.push_back(overSource);
        return false;
    }
    const WriteResult written = writePackage(parsed.package, sisPath, stub, progress);
    if (!written.ok) {
        diagnostics.push_back(writeFault(pkgName, written.line, written.error));
        return false;
    }
    const std::vector<std::string> refusals = phone::refusalLines(
        phone::checkInstall(phone::describeScript(parsed.package), phone::today()),
        pkgName + " : warning: ");
    diagnostics.insert(diagnostics.end(), refusals.begin(), refusals.end());
    return true;
}

} // namespace bw::sis
