// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/phone/installcheck.h"
#include "packager/sis6/model.h"
#include "packager/sis9/model.h"

#include <filesystem>
#include <optional>

// The install check's description of a package about to be written, from the parsed script
// and the files it names: what makesis checks after a build without reading the package back.
namespace bw::phone {

// The header facts of the executable image at `path`; nothing when the file is not one or
// cannot be read.
std::optional<ImageFacts> readImageFile(const std::filesystem::path& path);

// A Symbian OS 9 script's package as built: unsigned, with the destinations of its own files,
// the condition arms they lie in, the header facts of the executables among them, and the
// packages it embeds as read from their files.
InstallInput describeScript(const sis9::Package& package);

// A release-6 script's package: its UID and every file's destination, with the header facts
// of the executables among them.
InstallInput describeScript(const sis::Package& package);

} // namespace bw::phone
