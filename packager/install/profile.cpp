// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/install/profile.h"

#include "packager/install/textlines.h"
#include "packager/sis6/format.h"
#include "text/phonename.h"

namespace bw::install {

namespace {

constexpr std::uint32_t kMachineUid = 0x05;
constexpr std::uint32_t kDisplayX = 0x1F, kDisplayY = 0x20;

// Joins the values with single spaces, so {1, 2} becomes "1 2" in decimal; an empty list gives an
// empty string.
std::string numbers(const std::vector<std::uint32_t>& values, bool asHex) {
    std::string out;
    for (const std::uint32_t v : values) {
        out += (out.empty() ? "" : " ") + (asHex ? hex8(v) : std::to_string(v));
    }
    return out;
}

// One bad word rejects the whole list. A text without words is a valid empty list, so callers that
// need an entry must check for it.
std::optional<std::vector<std::uint32_t>> numberList(const std::string& text) {
    std::vector<std::uint32_t> out;
    for (const std::string& w : words(text)) {
        const auto n = parseNumber(w);
        if (!n) {
            return std::nullopt;
        }
        out.push_back(*n);
    }
    return out;
}

std::optional<bool> yesNo(const std::string& text) {
    const std::string w = phone::caseKey(text);
    if (w == "yes") {
        return true;
    }
    if (w == "no") {
        return false;
    }
    return std::nullopt;
}

// Gives null for an unknown number and for ids from kAttrLanguage up, even if the table names
// them; profileText() then writes the number instead.
const char* halName(std::uint32_t id) {
    for (const sis::AttributeName& a : sis::kAttributeNames) {
        if (a.id == id && id < sis::kAttrLanguage) {
            return a.name;
        }
    }
    return nullptr;
}

} // namespace

// Both profiles share language 1 and the defaults of Profile: all software allowed and no trusted
// roots. Names are matched exactly, including case.
std::optional<Profile> builtinProfile(const std::string& name) {
    Profile p;
    p.name = name;
    p.languages = {1}; // English
    if (name == "s60-3rd") {
        p.symbian9 = true;
        p.platforms = {0x101F7961};                                              // S60 3rd edition
        p.hal = {{kMachineUid, 0x2000060B}, {kDisplayX, 240}, {kDisplayY, 320}}; // a Nokia N95
        return p;
    }
    if (name == "s60-2nd") {
        p.symbian9 = false;
        p.platforms = {0x101F6F88}; // the Series 60 line
        p.hal = {{kMachineUid, 0x101FB3DD}, {kDisplayX, 176}, {kDisplayY, 208}}; // a Nokia 6600
        return p;
    }
    return std::nullopt;
}

// A number is tried first and returned without a range check, which parseProfile() does itself.
// Names match only below kAttrLanguage.
std::optional<std::uint32_t> halAttribute(const std::string& nameOrNumber) {
    if (const auto n = parseNumber(nameOrNumber)) {
        return n;
    }
    const std::string wanted = phone::caseKey(nameOrNumber);
    for (const sis::AttributeName& a : sis::kAttributeNames) {
        if (a.id < sis::kAttrLanguage && phone::caseKey(a.name) == wanted) {
            return a.id;
        }
    }
    return std::nullopt;
}

// Starts from the s60-3rd values under the name "custom" and lets each line change them, so a key
// left out keeps its starting value. The first bad line ends the parse with an error and no
// profile.
ProfileResult parseProfile(const std::string& text) {
    ProfileResult result;
    Profile p = *builtinProfile("s60-3rd");
    p.name = "custom";
    const auto fail = [&](int line, const std::string& what) {
        result.error = "line " + std::to_string(line) + ": " + what;
        return result;
    };
    bool first = true;
    for (const KeyLine& l : keyLines(text)) {
        const std::vector<std::string> key = words(l.key);
        if (key.empty()) {
            return fail(l.line, "not \"key = value\"");
        }
        const std::string k = phone::caseKey(key[0]);
        if (k == "based-on") {
            const auto base = builtinProfile(l.value);
            // based-on replaces the whole profile, name included, and would wipe out the lines
            // before it; hence it must come first.
            if (!first || !base) {
                return fail(l.line, !first ? "based-on must come first"
                                           : "no built-in profile \"" + l.value + "\"");
            }
            p = *base;
        } else if (k == "name") {
            p.name = l.value;
        } else if (k == "symbian9") {
            const auto v = yesNo(l.value);
            if (!v) {
                return fail(l.line, "symbian9 takes yes or no");
            }
            p.symbian9 = *v;
        } else if (k == "platforms" || k == "languages") {
            const auto v = numberList(l.value);
            // An empty platforms list is accepted, but languages needs an entry because the first
            // is the one in use.
            if (!v || (k == "languages" && v->empty())) {
                return fail(l.line, k + " takes numbers");
            }
            (k == "platforms" ? p.platforms : p.languages) = *v;
        } else if (k == "machine-uid") {
            const auto v = parseNumber(l.value);
            if (!v) {
                return fail(l.line, "machine-uid takes a number");
            }
            // Shorthand for the hal entry of the same number. The map holds signed values, so a
            // UID from 0x80000000 up is stored as a negative one and cast back when written.
            p.hal[kMachineUid] = static_cast<std::int32_t>(*v);
        } else if (k == "hal") {
            // The key must be exactly two words, such as "hal DisplayXPixels".
            const auto id = key.size() == 2 ? halAttribute(key[1]) : std::nullopt;
            const auto v = parseSigned(l.value);
            // Ids from kAttrLanguage up are refused: the release 6 conditions take the language
            // from the chosen one, not from this map.
            if (!id || *id >= sis::kAttrLanguage || !v) {
                return fail(l.line, "not \"hal NAME = NUMBER\" of a known attribute");
            }
            p.hal[*id] = *v;
        } else if (k == "policy") {
            const std::string v = phone::caseKey(l.value);
            if (v != "all" && v != "signed") {
                return fail(l.line, "policy takes all or signed");
            }
            p.signedOnly = v == "signed";
        } else if (k == "trusted-root") {
            // Repeated lines add roots, while other keys overwrite the earlier value. The whole
            // value is one subject, spaces included.
            p.trustedRoots.push_back(l.value);
        } else {
            return fail(l.line, "unknown key \"" + l.key + "\"");
        }
        // Reached after every accepted line, so a second based-on is refused as well.
        first = false;
    }
    result.profile = std::move(p);
    return result;
}

// Writes the values in full, without a based-on line.
std::string profileText(const Profile& p) {
    std::string out = "name = " + p.name + "\n";
    out += std::string("symbian9 = ") + (p.symbian9 ? "yes" : "no") + "\n";
    out += "platforms = " + numbers(p.platforms, true) + "\n";
    out += "languages = " + numbers(p.languages, false) + "\n";
    for (const auto& [id, value] : p.hal) {
        const char* name = halName(id);
        // An attribute without a name is written as its number, which halAttribute() also accepts.
        // The machine UID is shown in hex, the other values in signed decimal.
        out +=
            "hal " + (name != nullptr ? std::string(name) : hex8(id)) + " = " +
            (id == kMachineUid ? hex8(static_cast<std::uint32_t>(value)) : std::to_string(value)) +
            "\n";
    }
    out += std::string("policy = ") + (p.signedOnly ? "signed" : "all") + "\n";
    for (const std::string& root : p.trustedRoots) {
        out += "trusted-root = " + root + "\n";
    }
    return out;
}

} // namespace bw::install
