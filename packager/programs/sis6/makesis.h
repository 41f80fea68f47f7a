// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/script/pkgsources.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

// The release-6 side of makesis: the build itself.
namespace bw::sis {

// Parses the decoded script as a release-6 script and writes its package (`stub`: without
// the files' data); diagnostics as buildPackage gives them. The script's text is let go of
// once it is parsed, before the files are read.
bool buildRelease6Package(std::u16string text, const ParseSettings& settings, bool stub,
                          const std::filesystem::path& sisPath, const std::string& pkgName,
                          std::vector<std::string>& diagnostics, std::ostream* progress = nullptr);

} // namespace bw::sis
