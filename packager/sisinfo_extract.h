#pragma once

#include "packager/reader.h"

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
    std::vector<std::string> problems; // files not extracted, with the reason
};

// Writes the body of every file line below `folder`, in install order, streaming (bounded
// memory). FN lines have no body. A line with an empty destination (texts shown during
// installation, components) is named after its source's base name. Language variants get the
// language code before the extension ("a.FR.rsc"); names already written get "~2", "~3", ....
// Each file is written to a temporary name first, so a failure leaves no partial file.
ExtractResult extractFiles(ByteSource& source, const decoded::Package& package,
                           const std::filesystem::path& folder);

} // namespace bw::sis
