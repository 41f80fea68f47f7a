// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/symbian9checks.h"

#include <algorithm>
#include <cctype>

namespace bw::checks {

namespace {

// Holds the rules about the vendor, the signing files and the folder layout that come with Symbian
// OS 9 packages. The layout tests share one prefix comparison that ignores letter case and wants
// something after the folder, so "\SYS\a" is below "\sys\" but "\sys\" itself is not. Only
// checkVendor looks at the generation; for the others the caller decides when they apply.
bool startsWithFolder(std::string_view entry, std::string_view folder) {
    return entry.size() > folder.size() &&
           std::equal(folder.begin(), folder.end(), entry.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool unquotable(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](unsigned char c) { return c == '"' || c < 0x20 || c == 0x7F; });
}

} // namespace

bool inSymbian9Folder(std::string_view entry) {
    // The closing backslash is part of each prefix; without it "\system\" entries would match
    // "\sys".
    return startsWithFolder(entry, "\\sys\\") || startsWithFolder(entry, "\\private\\") ||
           startsWithFolder(entry, "\\resource\\");
}

std::optional<std::string> checkVendor(const ProjectSettings& s) {
    if (s.Generation != Generation::Symbian9) {
        return std::nullopt;
    }
    if (s.Vendor.empty()) {
        return std::string(kNoVendor);
    }
    if (unquotable(s.Vendor)) {
        return std::string(kBadVendor);
    }
    return std::nullopt;
}

std::optional<std::string>
checkSigning(const std::string& certificate, const std::string& key, const std::string& vendor,
             const std::function<bool(const std::string&)>& scriptsHold) {
    // The certificate is tested fully before the key. An empty path passes the quote test, which
    // suits settings that name neither file.
    for (const std::string* path : {&certificate, &key}) {
        if (unquotable(*path)) {
            return std::string(kBadSigningPath) + *path;
        }
        if (!scriptsHold(*path)) {
            return std::string(kUnwritableSigningPath) + *path;
        }
    }
    // Only the code page is tested here; an empty vendor or one with a quote is checkVendor's to
    // refuse.
    if (!scriptsHold(vendor)) {
        return std::string(kUnwritableVendor) + vendor;
    }
    return std::nullopt;
}

std::optional<std::string> checkMixedLayout(const std::vector<std::string>& entries) {
    const auto below = [&](std::string_view folder) {
        return std::find_if(entries.begin(), entries.end(), [&](const std::string& entry) {
            return startsWithFolder(entry, folder);
        });
    };
    const auto sys = below("\\sys\\");
    const auto system = below("\\system\\");
    // Both iterators must point at an entry before the message below reads them; it names the
    // first match of each kind in list order.
    if (sys == entries.end() || system == entries.end()) {
        return std::nullopt;
    }
    return std::string(kMixedLayout) + *sys + " and " + *system;
}

} // namespace bw::checks
