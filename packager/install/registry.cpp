// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/install/registry.h"

#include "packager/install/textlines.h"

#include <tuple>

namespace bw::install {

namespace {

// The keys, in the order they are written.
constexpr const char* kUid = "UID";
// Each key is used by both entryText and parseEntry, so a key added here needs a line in both:
// parseEntry refuses a whole text that holds a key it does not know.
constexpr const char* kName = "Name";
constexpr const char* kVendor = "Vendor";
constexpr const char* kUnique = "Unique vendor";
constexpr const char* kVersion = "Version";
constexpr const char* kType = "Type";
constexpr const char* kGeneration = "Generation";
constexpr const char* kRemovable = "Removable";
constexpr const char* kDrive = "Drive";
constexpr const char* kLanguage = "Language";
constexpr const char* kOption = "Option";
constexpr const char* kFile = "File";
constexpr const char* kNull = "Removed at uninstall";
constexpr const char* kRan = "Ran";
constexpr const char* kRunAtUninstall = "Runs at uninstall";
constexpr const char* kEmbedded = "Embedded";

// The value goes out as it stands, with no escaping, so it must hold no line break and no blanks
// at its ends to read back unchanged. An '=' inside it is fine, because keyLines splits at the
// first one and no key contains any.
void line(std::string& out, const char* key, const std::string& value) {
    out += std::string(key) + " = " + value + "\n";
}

bool parseVersion(const std::string& text, Entry& e) {
    const auto a = text.find('.');
    const auto b = a == std::string::npos ? a : text.find('.', a + 1);
    if (b == std::string::npos) {
        return false;
    }
    const auto major = parseSigned(text.substr(0, a));
    // For "1.20.3" the dots are at 1 and 4, so this takes 4 - 1 - 1 = 2 characters from position
    // 2: "20".
    const auto minor = parseSigned(text.substr(a + 1, b - a - 1));
    const auto build = parseSigned(text.substr(b + 1));
    if (!major || !minor || !build) {
        return false;
    }
    e.major = *major;
    e.minor = *minor;
    e.build = *build;
    return true;
}

} // namespace

std::string versionText(const Entry& e) {
    return std::to_string(e.major) + "." + std::to_string(e.minor) + "." + std::to_string(e.build);
}

bool versionLower(const Entry& a, const Entry& b) {
    // The tuples compare major first, then minor, then build, as numbers: 1.9.5 is lower than
    // 1.10.0, which a comparison of the texts would get wrong.
    return std::tie(a.major, a.minor, a.build) < std::tie(b.major, b.minor, b.build);
}

std::string entryText(const Entry& e) {
    std::string out;
    line(out, kUid, hex8(e.uid));
    line(out, kName, e.name);
    if (!e.vendor.empty()) { // release-6 packages name none
        line(out, kVendor, e.vendor);
    }
    // A release-6 entry gets no such line, so parseEntry leaves its uniqueVendor empty.
    if (e.symbian9) {
        line(out, kUnique, e.uniqueVendor);
    }
    line(out, kVersion, versionText(e));
    line(out, kType, e.type);
    // parseEntry compares with exactly "Symbian OS 9" and takes any other value as release 6, so
    // the two places must change together.
    line(out, kGeneration, e.symbian9 ? "Symbian OS 9" : "release 6");
    line(out, kRemovable, e.removable ? "yes" : "no");
    line(out, kDrive, std::string(1, e.drive));
    line(out, kLanguage, std::to_string(e.language));
    // A list becomes one line per element under a repeated key, and an empty list writes nothing.
    // parseEntry appends in the order of the lines, so the order survives.
    for (const std::string& o : e.options) {
        line(out, kOption, o);
    }
    for (const std::string& f : e.files) {
        line(out, kFile, f);
    }
    for (const std::string& f : e.removedAtUninstall) {
        line(out, kNull, f);
    }
    for (const std::string& f : e.ran) {
        line(out, kRan, f);
    }
    for (const std::string& f : e.runAtUninstall) {
        line(out, kRunAtUninstall, f);
    }
    for (const std::uint32_t uid : e.embedded) {
        line(out, kEmbedded, hex8(uid));
    }
    return out;
}

// Strict about keys: an unknown one, or the empty key that keyLines gives a line without '=',
// refuses the whole text. Only UID and Version must be present; other absent keys keep Entry's
// defaults. A repeated single-valued key overwrites the earlier value.
std::optional<Entry> parseEntry(const std::string& text) {
    Entry e;
    // Presence is tracked apart from the values, since 0 is a UID or version number that can
    // really be written.
    bool uid = false, version = false;
    for (const KeyLine& l : keyLines(text)) {
        const std::string& k = l.key;
        const std::string& v = l.value;
        if (k == kUid) {
            const auto n = parseNumber(v);
            if (!n) {
                return std::nullopt;
            }
            e.uid = *n;
            uid = true;
        } else if (k == kName) {
            e.name = v;
        } else if (k == kVendor) {
            e.vendor = v;
        } else if (k == kUnique) {
            e.uniqueVendor = v;
        } else if (k == kVersion) {
            version = parseVersion(v, e);
            if (!version) {
                return std::nullopt;
            }
        } else if (k == kType) {
            e.type = v;
        } else if (k == kGeneration) {
            e.symbian9 = v == "Symbian OS 9";
        } else if (k == kRemovable) {
            e.removable = v != "no";
        } else if (k == kDrive) {
            if (v.size() != 1) {
                return std::nullopt;
            }
            e.drive = v[0];
        } else if (k == kLanguage) {
            const auto n = parseNumber(v);
            if (!n) {
                return std::nullopt;
            }
            e.language = *n;
        } else if (k == kOption) {
            e.options.push_back(v);
        } else if (k == kFile) {
            e.files.push_back(v);
        } else if (k == kNull) {
            e.removedAtUninstall.push_back(v);
        } else if (k == kRan) {
            e.ran.push_back(v);
        } else if (k == kRunAtUninstall) {
            e.runAtUninstall.push_back(v);
        } else if (k == kEmbedded) {
            const auto n = parseNumber(v);
            if (!n) {
                return std::nullopt;
            }
            e.embedded.push_back(*n);
        } else {
            return std::nullopt;
        }
    }
    if (!uid || !version) {
        return std::nullopt;
    }
    return e;
}

} // namespace bw::install
