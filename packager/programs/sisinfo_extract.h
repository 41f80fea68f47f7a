// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/sis6/reader.h"

#include <cstdint>
#include <filesystem>
#include <functional>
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

// One file that extraction writes: its path below the folder and its body (a release-6 one;
// other plans keep their bodies beside the plan).
struct PlannedFile {
    std::string name;
    const decoded::FileData* data = nullptr;
};
// A line whose body is that of an earlier planned file, which is not written again.
struct RepeatedBody {
    std::string name;
    std::size_t first = 0; // index into ExtractPlan::files
};
struct ExtractPlan {
    std::vector<PlannedFile> files;
    std::vector<RepeatedBody> repeats;
    std::vector<std::string> problems; // lines not extracted, with the reason
    std::uint64_t bytes = 0;           // what the files take on disk together
};

// What extractFiles writes, before anything is written (see there). The plan points into
// `package`, which must outlive it.
ExtractPlan planExtraction(const decoded::Package& package);

// The room left on the file system that holds `folder` (or would hold it, when it does not
// exist yet); the largest value when the system cannot tell.
std::uintmax_t availableRoom(const std::filesystem::path& folder);

// Why `bytes` do not fit in `available`, with both figures; empty when they do.
std::string roomProblem(const std::filesystem::path& folder, std::uint64_t bytes,
                        std::uintmax_t available);

// "1 byte", "0 bytes", "2 bytes".
std::string byteCount(std::uint64_t bytes);

// Fills the body of the plan's file `index` into `sink`: empty, or the problem.
using PlannedBody = std::function<std::string(std::size_t index, const DataSink& sink)>;

// Writes a plan below `folder`, each file's body from `body`, whatever the package's
// generation. When anything fails, the folders it made and left empty are removed again.
ExtractResult writePlan(const ExtractPlan& plan, const PlannedBody& body,
                        const std::filesystem::path& folder, const ExtractOptions& options = {});

// writePlan with the bodies of a release-6 package.
ExtractResult extractPlanned(ByteSource& source, const decoded::Package& package,
                             const ExtractPlan& plan, const std::filesystem::path& folder,
                             const ExtractOptions& options = {});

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
