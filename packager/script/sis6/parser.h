// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/script/names.h"
#include "packager/script/pkgsources.h"
#include "packager/sis6/model.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The package script parser: statements, their order, and the files they name.
namespace bw::sis {

struct ParseResult {
    bool ok = false;
    Package package;
    // On failure: "PKGNAME(LINE) : error: MESSAGE", sometimes followed by a line of help.
    std::vector<std::string> errors;
    // "PKGNAME(LINE) : warning: MESSAGE", for what is read but left out of the package.
    std::vector<std::string> warnings;
};

// Parses a decoded script. Source files and components are looked up (and components opened
// to check their UID) while parsing; the first fault ends the parse. Every count the package
// format limits is checked as it grows, and a script without a header line is refused.
ParseResult parsePackage(std::u16string_view text, const ParseSettings& settings);

} // namespace bw::sis
