// SPDX-License-Identifier: GPL-3.0-or-later
// The Symbian OS 9 reader on any bytes: decoding, the checks, the signatures, the listing, the
// install check, and extraction when the package is sound and small.
#include "fuzz/fuzz_support.h"
#include "packager/phone/packagefacts.h"
#include "packager/programs/sis9/sisinfo.h"
#include "packager/sis9/reader.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

namespace {

using namespace bw::sis;
namespace sis9 = bw::sis9;

// Extraction writes files: only for packages whose files are small in all.
constexpr std::uint64_t kExtractBytes = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    MemoryByteSource source(bytes);
    sis9::ReadResult result = sis9::readPackage(source);
    sis9::verifySignatures(result);
    if (result.ok != (result.decoded && result.problems.empty())) {
        bw::fuzz::broken("ok does not follow from decoded and the problems");
    }
    if (!result.ok && result.error.empty()) {
        bw::fuzz::broken("a fault without its message");
    }
    if (!result.decoded) {
        if (result.error.rfind("offset 0x", 0) != 0) {
            bw::fuzz::broken("an error without its offset: " + result.error);
        }
        return 0;
    }
    std::ostringstream listing;
    sis9::printPackage(result.package, listing);
    sis9::printVerdict(result, listing);
    if (result.ok) {
        bw::fuzz::checkPhone(bw::phone::describePackage(source, result.package));
    }
    std::uint64_t total = 0;
    for (const auto& unit : result.package.dataUnits) {
        for (const sis9::StoredFile& f : unit) {
            total += f.uncompressed;
        }
    }
    if (result.ok && total <= kExtractBytes) {
        const auto folder = bw::fuzz::workFolder("sis9") / "out";
        const ExtractResult extracted = sis9::extractFiles(source, result.package, folder, {});
        (void)extracted;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        if (!std::filesystem::is_empty(bw::fuzz::workFolder("sis9"), ec)) {
            bw::fuzz::broken("extraction wrote outside its folder");
        }
    }
    return 0;
}
