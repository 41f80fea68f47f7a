// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/programs/sis6/makesis.h"

#include "packager/programs/checkedwrite.h"
#include "packager/script/sis6/parser.h"
#include "packager/sis6/writer.h"
#include "text/encoding.h"

namespace bw::sis {

// Turns release-6 script text into a package in two steps, parse and then checked write. Warnings
// are passed on whether or not the parse succeeds, and a failed parse returns before the output
// path is used. The writing itself is handed to writeCheckedPackage as a callback.
bool buildRelease6Package(std::u16string text, const ParseSettings& settings, bool stub,
                          const std::filesystem::path& sisPath, const std::string& pkgName,
                          std::vector<std::string>& diagnostics, std::ostream* progress) {
    ParseResult parsed = parsePackage(text, settings);
    // Assigning a fresh string gives up the buffer, which clear() need not do; nothing below may
    // use the script text.
    text = std::u16string();
    diagnostics.insert(diagnostics.end(), parsed.warnings.begin(), parsed.warnings.end());
    if (!parsed.ok) {
        diagnostics.insert(diagnostics.end(), parsed.errors.begin(), parsed.errors.end());
        return false;
    }
    return writeCheckedPackage(
        parsed.package, sisPath, pathFromUtf8(settings.pkgName), pkgName, diagnostics,
        [&] { return writePackage(parsed.package, sisPath, stub, progress); });
}

} // namespace bw::sis
