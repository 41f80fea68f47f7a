// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/script/pkgsources.h"

#include "packager/script/pkglexer.h"
#include "text/encoding.h"

#include <array>
#include <fstream>
#include <system_error>
#include <vector>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;

// The error_code overload makes a missing or unreachable path count as "no" instead of throwing,
// so the search simply moves on to the next candidate.
bool isRegularFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The first candidate, in findSource's order, that `fits`.
template <typename Fits>
fs::path findCandidate(std::u16string_view written, const fs::path& searchDir,
                       const fs::path& pkgDir, const Fits& fits) {
    // The spelling as written is tried in every folder before the slashed one, so on POSIX a file
    // whose name really contains '\' wins over a path split at that character.
    std::vector<std::u16string> candidates{std::u16string(written)};
    if (fs::path::preferred_separator != '\\' && written.find(u'\\') != std::u16string::npos) {
        std::u16string slashed(written);
        for (char16_t& c : slashed)
            if (c == '\\')
                c = '/';
        candidates.push_back(std::move(slashed));
    }
    for (const std::u16string& c : candidates) {
        fs::path p = pathFromText(c);
        // An absolute path is tested once, as no base folder could change where it points.
        if (p.is_absolute()) {
            if (fits(p))
                return p;
            continue;
        }
        // The empty path stands for the current folder: it leaves p relative, for the system to
        // resolve.
        std::vector<fs::path> bases{fs::path()};
        if (!searchDir.empty())
            bases.push_back(searchDir);
        bases.push_back(pkgDir);
        for (const fs::path& base : bases) {
            const fs::path q = base.empty() ? p : base / p;
            if (fits(q)) {
                // When the absolute form can't be worked out, the relative path that did fit is
                // returned, so a found file is never reported as missing.
                std::error_code ec;
                const fs::path full = fs::absolute(q, ec);
                return ec ? q : full;
            }
        }
    }
    return {};
}

} // namespace

fs::path findSource(std::u16string_view written, const fs::path& searchDir,
                    const fs::path& pkgDir) {
    return findCandidate(written, searchDir, pkgDir, isRegularFile);
}

fs::path findNonRegularSource(std::u16string_view written, const fs::path& searchDir,
                              const fs::path& pkgDir) {
    return findCandidate(written, searchDir, pkgDir, [](const fs::path& p) {
        std::error_code ec;
        // A path whose status can't be read is passed over, like one that doesn't exist.
        const fs::file_status st = fs::status(p, ec);
        return !ec && fs::exists(st) && !fs::is_regular_file(st);
    });
}

std::string missingSourceMessage(std::u16string_view written, const fs::path& searchDir,
                                 const fs::path& pkgDir) {
    if (!written.empty() && !findNonRegularSource(written, searchDir, pkgDir).empty())
        return "not a regular file: " + toUtf8(written);
    return "file not found: " + toUtf8(written);
}

std::u16string baseName(std::u16string_view path) {
    // Both separators count on every platform: "dir\a.txt" and "dir/a.txt" give "a.txt", and a
    // path that ends in a separator gives an empty name.
    const std::size_t cut = path.find_last_of(u"\\/");
    return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

bool endsWithSis(std::u16string_view path) {
    // The length is tested first because substr would throw when the subtraction wraps on a
    // shorter path.
    return path.size() >= 4 && equalsIgnoreCase(path.substr(path.size() - 4), ".sis");
}

fs::path resolveSource(std::u16string_view written, const ParseSettings& settings) {
    return findSource(written, settings.searchDir, settings.pkgDir);
}

} // namespace bw::sis
