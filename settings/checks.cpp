// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/checks.h"

#include "settings/symbian9checks.h"
#include "text/encoding.h"
#include "text/phonename.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace bw::checks {

namespace {

// Tests the settings, folders and files of a build run one group at a time and words each refusal
// for the user. A check returns nothing when it passes, otherwise a message that begins with a
// fixed lead and mostly ends with the text at fault; it stops at its first failure. The lead is
// more than wording, because boxOf recognises it to find the box of the form. No state is kept
// between calls, so the later checks lean on the caller having run the earlier ones.
bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// A package script has no way to quote a double quote, and a control character would break
// its line.
bool unquotable(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](unsigned char c) { return c == '"' || isControl(c); });
}

// Characters that no file name can hold on the phone or on the host.
bool badNameCharacter(unsigned char c) {
    static constexpr std::string_view kReserved = "\\/:*?\"<>|";
    return isControl(c) || kReserved.find(static_cast<char>(c)) != std::string_view::npos;
}

// Characters, not bytes: every byte that does not continue a UTF-8 sequence starts one.
std::size_t codePoints(const std::string& text) {
    // The top two bits of a continuation byte are 10, so "é" (C3 A9) counts once: C3 masks to C0
    // and is counted, A9 masks to 80 and is not.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

std::string failed(std::string_view message) {
    return std::string(message);
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there starts none.
std::size_t sequenceAt(std::string_view text, std::size_t at) {
    // The decoded character is not needed, only its length. Passing the bytes left from `at` keeps
    // a sequence cut off by the end of the view from being read past it.
    char32_t ignored = 0;
    return sis::utf8Sequence(reinterpret_cast<const std::uint8_t*>(text.data()) + at,
                             text.size() - at, ignored);
}

std::optional<std::string> notUtf8(const std::string& path) {
    if (isValidUtf8(path)) {
        return std::nullopt;
    }
    return failed(kNotUtf8) + shownBytes(path);
}

} // namespace

std::optional<std::string> checkDestination(const ProjectSettings& s) {
    if (s.DestPath.empty()) {
        return failed(kNoDestination);
    }
    return std::nullopt;
}

std::optional<std::string> checkNameAndUid(const ProjectSettings& s) {
    if (s.ProgramName.empty()) {
        return failed(kNoName);
    }
    if (std::any_of(s.ProgramName.begin(), s.ProgramName.end(),
                    [](unsigned char c) { return badNameCharacter(c); })) {
        return failed(kBadName);
    }
    if (s.Uid.empty()) {
        return failed(kNoUid);
    }
    // Only a lower limit: seven characters fail here, while nine pass and are refused by
    // checkUidAndVersion, which wants exactly eight hexadecimal digits.
    if (codePoints(s.Uid) < 8) {
        return failed(kShortUid);
    }
    return std::nullopt;
}

namespace {

bool isHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Decimal digits only, no sign, at most 65535; leading zeros are fine.
bool isVersionNumber(const std::string& text) {
    // The length limit comes before the conversion: with one to five digits std::stoul gets at
    // most 99999, so it can neither throw nor overflow. Leading zeros count towards the five, so
    // "00001" passes and "000001" does not.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return std::stoul(text) <= 65535;
}

std::string quoted(const std::string& text) {
    return "\"" + shownBytes(text) + "\"";
}

} // namespace

std::optional<std::string> checkUidAndVersion(const ProjectSettings& s) {
    // The size is in bytes, which is enough here because a hexadecimal digit takes one byte.
    if (s.Uid.size() != 8 ||
        !std::all_of(s.Uid.begin(), s.Uid.end(), [](unsigned char c) { return isHexDigit(c); })) {
        return failed(kUidNotHex) + quoted(s.Uid);
    }
    if (!isVersionNumber(s.Version)) {
        return failed(kBadVersion) + quoted(s.Version);
    }
    if (!isVersionNumber(s.Minor)) {
        return failed(kBadMinor) + quoted(s.Minor);
    }
    return std::nullopt;
}

Box boxOf(std::string_view message) {
    struct Lead {
        std::string_view text;
        Box box;
    };
    static constexpr Lead kLeads[] = {
        {kNoDestination, Box::DestPath},
        {kBadDestPath, Box::DestPath},
        {kUnwritableDestPath, Box::DestPath},
        {kNoName, Box::Name},
        {kBadName, Box::Name},
        {kUnwritableName, Box::Name},
        {kNoUid, Box::Uid},
        {kShortUid, Box::Uid},
        {kUidNotHex, Box::Uid},
        {kBadVersion, Box::Version},
        {kBadMinor, Box::Minor},
        {kNoSource, Box::ProjectPath},
        {kBadSourcePath, Box::ProjectPath},
        {kUnwritableSourcePath, Box::ProjectPath},
        {kNoVendor, Box::Vendor},
        {kBadVendor, Box::Vendor},
        {kUnwritableVendor, Box::Vendor},
        {kPhoneRefusesUid, Box::Uid},
    };
    // Compared by prefix because most messages carry the value at fault after the lead. A message
    // whose lead is not in the table gives None, even one about a path in a box, such as kNotUtf8
    // from checkSource. A new check that should move the cursor needs its lead added above.
    for (const Lead& lead : kLeads) {
        if (message.starts_with(lead.text)) {
            return lead.box;
        }
    }
    return Box::None;
}

std::optional<std::string> checkSource(const ProjectSettings& s) {
    if (s.ProjectPath.empty()) {
        return failed(kNoSource);
    }
    if (unquotable(s.ProjectPath)) {
        return failed(kBadSourcePath) + shownBytes(s.ProjectPath);
    }
    // An empty destination passes this and the UTF-8 test below; checkDestination is the one that
    // refuses it.
    if (unquotable(s.DestPath)) {
        return failed(kBadDestPath) + shownBytes(s.DestPath);
    }
    if (auto refused = notUtf8(s.ProjectPath)) {
        return refused;
    }
    return notUtf8(s.DestPath);
}

std::optional<std::string> checkFolders(const std::string& programFolder,
                                        const std::string& workFolder) {
    // Both folders are tested for quotes and control characters before either is tested for UTF-8,
    // so a quote in the work folder is reported ahead of a stray byte in the program folder.
    if (unquotable(programFolder)) {
        return failed(kBadProgramFolder) + shownBytes(programFolder);
    }
    if (unquotable(workFolder)) {
        return failed(kBadWorkFolder) + shownBytes(workFolder);
    }
    if (auto refused = notUtf8(programFolder)) {
        return refused;
    }
    return notUtf8(workFolder);
}

std::optional<std::string> checkFile(const std::string& hostPath, bool nameHoldsBackslash) {
    // The backslash comes as a flag because the full host path can't tell: on Windows it holds
    // backslashes as separators.
    if (nameHoldsBackslash || unquotable(hostPath)) {
        return failed(kBadFileName) + shownBytes(hostPath);
    }
    return notUtf8(hostPath);
}

std::string unreadableFolder(const std::string& hostPath) {
    return failed(kUnreadableFolder) + shownBytes(hostPath);
}

std::optional<std::string> checkPhonePath(const std::string& hostPath,
                                          const std::string& phonePath) {
    // An empty reason means that the phone can hold the path. The wording of the reason matters
    // too: its ending alone picks between the two messages below, so a change to that phrase in
    // phone::refusal has to be made here as well.
    const std::string why = phone::refusal(phonePath);
    if (why.empty()) {
        return std::nullopt;
    }
    // Device names are Windows's: the phone has no such rule, but a package that cannot be
    // unpacked on the computers that sign and inspect it is no use either.
    if (why.ends_with(" is a reserved device name")) {
        return failed(kUnpackerCantHold) + " (" + why +
               " there: a rule of the computer, not of the phone): " + shownBytes(hostPath);
    }
    return failed(kPhoneCantHold) + " (" + why + "): " + shownBytes(hostPath);
}

// Meant for at least one refusal, since an empty list would still give the heading, with a count
// of 0.
std::string refusedFiles(const std::vector<std::string>& refusals) {
    if (refusals.size() == 1) {
        return refusals.front();
    }
    std::string text = std::to_string(refusals.size()) + std::string(kRefusedFiles);
    // With 23 refusals the heading says 23, twenty lines follow and the last line says "and 3
    // more"; with exactly 20 there is no last line.
    const std::size_t shown = std::min(refusals.size(), kRefusedFilesShown);
    for (std::size_t i = 0; i < shown; ++i) {
        text += "\r\n" + refusals[i];
    }
    if (refusals.size() > shown) {
        text +=
            "\r\nand " + std::to_string(refusals.size() - shown) + " more, which the run log lists";
    }
    return text;
}

std::optional<std::string> checkSamePhonePath(const std::vector<std::string>& hostPaths,
                                              const std::vector<std::string>& phonePaths) {
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < phonePaths.size() && i < hostPaths.size(); ++i) {
        // The map keeps the index of the first file for each case-folded phone path. emplace
        // leaves an existing entry alone, so on a clash `at->second` is the earlier file and `i`
        // the later one. The two lists run in parallel, which is why one index serves both.
        const auto [at, fresh] = seen.emplace(phone::caseKey(phonePaths[i]), i);
        if (!fresh) {
            return failed(kSamePhonePath) + shownBytes(hostPaths[at->second]) + " and " +
                   shownBytes(hostPaths[i]);
        }
    }
    return std::nullopt;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // A length of 0 must end the loop, as `i` would not move on otherwise. An empty text has
        // nothing to refuse and is valid.
        const std::size_t length = sequenceAt(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string shownBytes(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceAt(text, i);
        if (length != 0) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        // Only this one byte is escaped, its high half first, and decoding is tried again at the
        // next: 'a', E9, 'b' becomes a\xE9b. A backslash already in the text is not doubled, so
        // the result is for reading, not for turning back into bytes.
        const auto byte = static_cast<unsigned char>(text[i]);
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
        ++i;
    }
    return out;
}

std::optional<std::string> checkCodePages(const ProjectSettings& s, const std::string& binFolder,
                                          const CodePages& pages) {
    // The package script and the other scripts may use different code pages, so a text that goes
    // into both has to pass both tests, while the source and destination paths are each tested
    // only for the file that names them. Both functions in `pages` must be set, since calling an
    // empty std::function throws.
    if (!pages.packageHolds(binFolder) || !pages.scriptsHold(binFolder)) {
        return failed(kUnwritableProgramFolder) + binFolder;
    }
    if (!pages.packageHolds(s.ProjectPath)) {
        return failed(kUnwritableSourcePath) + s.ProjectPath;
    }
    if (!pages.scriptsHold(s.DestPath)) {
        return failed(kUnwritableDestPath) + s.DestPath;
    }
    if (!pages.packageHolds(s.ProgramName) || !pages.scriptsHold(s.ProgramName)) {
        return failed(kUnwritableName) + s.ProgramName;
    }
    return std::nullopt;
}

std::optional<std::string> checkFileCodePage(const std::string& hostPath, const CodePages& pages) {
    if (!pages.packageHolds(hostPath)) {
        return failed(kUnwritableFileName) + hostPath;
    }
    return std::nullopt;
}

} // namespace bw::checks
