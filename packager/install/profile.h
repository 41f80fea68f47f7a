// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What a phone is, as far as its installer asks: which packages it takes, what the script
// language's conditions read from it, and whom it trusts.
namespace bw::install {

struct Profile {
    std::string name;                     // shown by --list
    bool symbian9 = true;                 // Symbian OS 9 or later; else release 6 (S60 1st, 2nd)
    std::vector<std::uint32_t> platforms; // the product UIDs a package's target lines may name
    std::vector<std::uint32_t> languages; // the phone's languages, the one in use first
    std::map<std::uint32_t, std::int32_t> hal; // the hardware values conditions read
    bool signedOnly = false;                   // installation policy: signed software only
    std::vector<std::string> trustedRoots;     // subjects of the root certificates it trusts
};

// The built-in profiles: "s60-3rd" (the default) and "s60-2nd"; nothing for another name.
std::optional<Profile> builtinProfile(const std::string& name);

struct ProfileResult {
    std::optional<Profile> profile;
    std::string error; // "line N: what" when the text is no profile
};

// Reads a profile text: lines "key = value", '#' starts a comment. The keys: "based-on" (a
// built-in profile whose values the lines below then change; first if given), "name",
// "symbian9" (yes/no), "platforms", "languages" (numbers), "machine-uid", "hal NAME-or-NUMBER",
// "policy" (all/signed), "trusted-root" (a certificate subject, one a line).
ProfileResult parseProfile(const std::string& text);

// The profile as parseProfile reads it back.
std::string profileText(const Profile& profile);

// The HAL attribute's number for its name ("DisplayXPixels"), ignoring case, or from a number.
std::optional<std::uint32_t> halAttribute(const std::string& nameOrNumber);

} // namespace bw::install
