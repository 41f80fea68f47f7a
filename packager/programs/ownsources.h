// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// No build writes its package over what it is built from: the script, a file it packages, an
// embedded package, a logo.
#include "packager/sis6/model.h"
#include "packager/sis9/model.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bw::sis {

struct NamedSource {
    std::filesystem::path path;
    int line = 0; // of the script, from 1
};

// Every file of this computer that the package is built from, in script order.
std::vector<NamedSource> sourcesOf(const Package& package);
std::vector<NamedSource> sourcesOf(const sis9::Package& package);

// The error when `output` is the script or one of `sources`, by identity (links, hard links
// and other spellings of the path included): "PKG(LINE) : error: ..."; else empty.
std::string outputOverSource(const std::filesystem::path& output,
                             const std::filesystem::path& script,
                             const std::vector<NamedSource>& sources, const std::string& pkgName);

} // namespace bw::sis
