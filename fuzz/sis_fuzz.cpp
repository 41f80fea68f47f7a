// SPDX-License-Identifier: GPL-3.0-or-later
// The package reader on any bytes: decoding, the checks, the listing, the install check, the
// comparison, the extraction paths, and extraction itself when the package is sound and small.
#include "fuzz/fuzz_support.h"
#include "packager/phone/packagefacts.h"
#include "packager/programs/sis6/sisinfo.h"
#include "packager/programs/sisinfo_extract.h"
#include "packager/sis6/reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

namespace {

using namespace bw::sis;

// Extraction writes files: only for packages whose bodies are small in all.
constexpr std::uint64_t kExtractBytes = 1 << 20;

// Holds extractionPath to its promise for one destination: either a plain relative path or a
// reason for refusing it, never both and never neither.
void checkPath(const std::string& destination) {
    std::string why;
    const std::string path = extractionPath(destination, why);
    // Equal emptiness covers both faults: two empty strings mean no answer, two filled ones a path
    // that is also refused.
    if (path.empty() == why.empty()) {
        bw::fuzz::broken("a path and a reason, or neither, for " + destination);
    }
    if (path.empty()) {
        return;
    }
    // front() needs a non-empty string, which the return above ensures.
    if (path.front() == '/' || path.find("//") != std::string::npos ||
        path.find('\\') != std::string::npos) {
        bw::fuzz::broken("not a plain relative path: " + path);
    }
    // The <= lets a trailing slash show up as an empty last part. For "a/" the first part is "a",
    // start becomes 2, equal to the size, and the second pass finds "". For "a/b" start ends at 4,
    // past the size of 3.
    std::size_t start = 0;
    while (start <= path.size()) {
        // Without a further slash find gives npos, which min turns into the end of the path.
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == ".." || part == "." || part.empty()) {
            bw::fuzz::broken("component " + part + " in " + path);
        }
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    MemoryByteSource source(bytes);
    const ReadResult result = readPackage(source, 1);
    if (result.ok != (result.decoded && result.problems.empty())) {
        bw::fuzz::broken("ok does not follow from decoded and the problems");
    }
    if (!result.decoded) {
        // rfind with position 0 matches only at the start, so the message must begin with the
        // offset.
        if (result.error.rfind("offset 0x", 0) != 0) {
            bw::fuzz::broken("an error without its offset: " + result.error);
        }
        return 0;
    }
    const decoded::Package& package = result.package;
    std::ostringstream listing;
    printPackage(package, listing);
    if (result.ok) {
        bw::fuzz::checkPhone(bw::phone::describePackage(source, package));
    }
    if (!comparePackages(package, package).empty()) {
        bw::fuzz::broken("a package differs from itself");
    }
    // Paths are checked even for a decoded package that has problems, and the same loop adds up
    // the declared body lengths that decide on extraction. The sum is 64 bits wide.
    std::uint64_t bodies = 0;
    for (const decoded::Record& r : package.records) {
        checkPath(r.destination.utf8);
        for (const decoded::FileData& d : r.data) {
            bodies += d.originalLength;
        }
    }
    // The limit is inclusive: bodies of 1048576 bytes in all are still extracted, one byte more is
    // not.
    if (result.ok && !package.stub && bodies <= kExtractBytes) {
        const auto folder = bw::fuzz::workFolder("sis") / "out";
        const ExtractResult extracted = extractFiles(source, package, folder);
        std::error_code ec;
        // The output folder goes first, so that anything still in the work folder was written
        // beside it.
        std::filesystem::remove_all(folder, ec);
        (void)extracted;
        // Nothing may have been written beside the folder.
        if (!std::filesystem::is_empty(bw::fuzz::workFolder("sis"), ec)) {
            bw::fuzz::broken("extraction wrote outside its folder");
        }
    }
    return 0;
}
