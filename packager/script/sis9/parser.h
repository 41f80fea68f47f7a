// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/script/pkgsources.h"
#include "packager/sis9/model.h"

#include <string>
#include <string_view>
#include <vector>

// The Symbian OS 9 package script: which generation a script is for, and its parser.
namespace bw::sis9 {

enum class Generation { Release6, Symbian9 };

struct Detection {
    Generation generation = Generation::Release6;
    int line = 0; // the first line only one generation has; 0 when there is none
};

// The generation of the first line that only one generation has; release 6 when no line says.
Detection detectGeneration(std::u16string_view text);

struct ParseResult {
    bool ok = false;
    Package package;
    // On failure: "PKGNAME(LINE) : error: MESSAGE", sometimes followed by a line of help.
    std::vector<std::string> errors;
    // "PKGNAME(LINE) : warning: MESSAGE": what the format holds but a phone will refuse.
    std::vector<std::string> warnings;
};

// Parses a decoded Symbian OS 9 script. Source files and embedded packages are looked up while
// parsing (in the settings' folders, as for release 6); the first fault ends the parse. The
// creation time is left for the caller to set.
ParseResult parsePackage(std::u16string_view text, const bw::sis::ParseSettings& settings);

} // namespace bw::sis9
