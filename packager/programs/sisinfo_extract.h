// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/format/reader.h"

#include <filesystem>
#include <string>
#include <vector>

// Extraction of a package's file bodies into a folder.
namespace bw::sis {

// Where below the extraction folder a file with this phone destination goes: the path without
// its drive, components joined by '/'. Returns an empty string and sets `why` when the
// destination cannot stay safely below the folder ("..", another drive, characters or names a
// host file system treats specially) or names no file.
std::string extractionPath(const std::string& destination, std::string& why);

struct ExtractResult {
    std::vector<std::string> written;  // relative paths ('/'-separated), in install order
    std::vector<std::string> skipped;  // files left out: their body was tried for another one
    std::vector<std::string> problems; // files not extracted, with the reason
};

struct ExtractOptions {
    bool overwrite = false; // replace files that exist (never the package, never a folder)
    // The package being read, which is never replaced: by identity, and by path where the
    // system gives no identity.
    FileIdentity keep;
    std::filesystem::path keepPath;
};

// Writes the body of every file line below `folder`, in install order, streaming (bounded
// memory). FN lines have no body. A line with an empty destination (texts shown during
// installation, components) is named after its source's base name. Language variants get the
// language code before the extension ("a.FR.rsc"); names already written get "~2", "~3", ....
// Each file is written to a temporary name first, so a failure leaves no partial file; no
// symbolic link below `folder` is followed, and a file that exists is replaced only when
// `options` say so. A body whose stored bytes were already tried for another line (many
// lines may point at one body) is tried once, whether or not it could be written, and the
// other lines are listed in `skipped`, so that the output stays bounded by the package.
ExtractResult extractFiles(ByteSource& source, const decoded::Package& package,
                           const std::filesystem::path& folder, const ExtractOptions& options = {});

} // namespace bw::sis
