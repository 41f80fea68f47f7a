// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/install/installer.h"

#include "fileio/fileio.h"
#include "packager/install/plan.h"
#include "packager/install/textlines.h"
#include "text/encoding.h"
#include "text/phonename.h"
#include "text/printable.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <tuple>

namespace bw::install {

namespace fs = std::filesystem;

namespace {

// The phone's own words, as its installer shows them.
constexpr const char* kUpdateError = "Update error";
constexpr const char* kUnableToInstall = "Unable to install";
constexpr const char* kBuiltIn = "Unable to install. Component is built-in.";
constexpr const char* kSecurityError = "Installation security error. Unable to install.";
constexpr const char* kCorrupted = "File corrupted";

// newPhone makes a folder for each of these, and placeFiles looks through them for executables of
// the same name.
constexpr const char* kDrives[] = {"c", "e", "z"};

// The report prints subject and text; message is what the phone itself shows, and is left empty
// when the outcome comes from the user's answer or the lack of one.
struct Refusal {
    std::string subject, text, message;
};

std::string quotedPath(const std::string& path) {
    return "\"" + sis::printable(path) + "\"";
}

// Both ends of the range are included, and a negative major leaves that end open. A negative minor
// or build counts as 0 in the lower end and as the largest value in the upper. From 1.2.* to
// 1.*.*, version 1.2.0 and 1.9.500 fit, while 1.1.9 is below (1, 2, 0) and 2.0.0 is above the
// upper end.
bool versionIn(const Entry& e, const Requirement& r) {
    const auto below = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
        if (a < 0) {
            return false;
        }
        return std::tie(e.major, e.minor, e.build) <
               std::make_tuple(a, b < 0 ? 0 : b, c < 0 ? 0 : c);
    };
    const auto above = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
        if (a < 0) {
            return false;
        }
        return std::tie(e.major, e.minor, e.build) >
               std::make_tuple(a, b < 0 ? 0x7FFFFFFF : b, c < 0 ? 0x7FFFFFFF : c);
    };
    return !below(r.fromMajor, r.fromMinor, r.fromBuild) && !above(r.toMajor, r.toMinor, r.toBuild);
}

std::string describe(const Entry& e) {
    return sis::printable(e.name) + " " + versionText(e) + " (" + hex8(e.uid) + ")";
}

// Every name in \sys\bin\ is one on the phone, whatever the drive.
std::string binName(const PhonePath& p) {
    // Just files directly in the folder count, so \sys\bin\App.exe gives its folded name and a
    // deeper path gives an empty string, which placeFiles takes as no executable to check.
    if (p.parts.size() == 3 && phone::caseKey(p.parts[0]) == "sys" &&
        phone::caseKey(p.parts[1]) == "bin") {
        return phone::caseKey(p.parts[2]);
    }
    return {};
}

// Judges a planned package against the phone's state and, once it passes, applies it there. admit
// runs the checks in order and calls itself for embedded packages; findings and placeFiles can
// refuse but change no files or entries. The object holds references, so session, state and
// questions must outlive it. Nothing here commits: installPackage does that after the outermost
// admit succeeds.
class Installer {
public:
    Installer(const Session& session, PhoneState& state, Questions& questions)
        : m_session(session), m_state(state), m_questions(questions) {}

    // Adds the package's changes to the state, or says why the phone refuses it.
    std::optional<Refusal> admit(const Candidate& c, std::vector<std::string>& lines);

private:
    std::optional<Refusal> findings(const Candidate& c, std::vector<std::string>& lines);
    // name is the entry the package will be stored under; previous is the installed entry it
    // replaces or extends, null for a first install or a patch.
    std::optional<Refusal> placeFiles(const Candidate& c, const std::string& name,
                                      const Entry* previous);

    const Session& m_session;
    PhoneState& m_state;
    Questions& m_questions;
};

// Goes through the findings twice, so that a refusal anywhere in the list comes before the user is
// asked anything.
std::optional<Refusal> Installer::findings(const Candidate& c, std::vector<std::string>& lines) {
    const auto found = phone::checkInstall(c.input, m_session.date);
    for (const phone::Finding& f : found) {
        if (f.severity == phone::Severity::Refused) {
            return Refusal{f.subject, f.text, f.message.empty() ? kUnableToInstall : f.message};
        }
    }
    for (const phone::Finding& f : found) {
        if (f.severity == phone::Severity::Asks) {
            // The same finding that is a question on other phones is a refusal on one that takes
            // signed software only.
            if (f.rule == "untrusted-supplier" && m_session.profile.signedOnly) {
                return Refusal{f.subject,
                               "self-signed, and the phone installs signed software only",
                               kSecurityError};
            }
            lines.push_back("The phone asks: " + f.text);
            // Every question looks up the one key "install", so a single answer serves for all of
            // them. An empty result means nobody answered, which is recorded and reported apart
            // from a plain no.
            const auto yes = m_questions.yesNo("install");
            if (!yes) {
                m_questions.unanswered = "install";
                return Refusal{f.subject,
                               "a question left unanswered (install); answer with "
                               "--yes or --answers FILE",
                               ""};
            }
            if (!*yes) {
                return Refusal{f.subject, "the user answered no", ""};
            }
        }
    }
    return std::nullopt;
}

// Checks each file's drive, owner, ROM counterpart and executable name in turn, and stops at the
// first that fails. admit calls it before it removes or writes any file of this package.
std::optional<Refusal> Installer::placeFiles(const Candidate& c, const std::string& name,
                                             const Entry* previous) {
    const std::uint32_t uid = c.entry.uid;
    // The earlier version's files, folded so that case does not matter; the package may take these
    // over.
    std::set<std::string> mine;
    if (previous != nullptr) {
        for (const std::string& f : previous->files) {
            mine.insert(phone::caseKey(f));
        }
    }
    // Executable names met so far in this package, without their drive: c:\sys\bin\a.exe and
    // e:\sys\bin\A.exe collide here although their paths differ.
    std::set<std::string> seen;
    for (const PlannedFile& f : c.files) {
        const PhonePath& p = f.path;
        const std::string subject = quotedPath(p.text());
        if (p.drive == 'z') {
            return Refusal{subject, "z: is the phone's ROM: nothing installs there",
                           kUnableToInstall};
        }
        if (!m_state.hasDrive(p.drive)) {
            return Refusal{subject, "drive " + std::string(1, p.drive) + ": is not on this phone",
                           kUnableToInstall};
        }
        const std::string owner = m_state.ownerOf(p);
        // An owned file may be overwritten if the owner is this same entry or if the earlier
        // version lists it. A file without an owner passes, and admit mentions it when it is
        // replaced.
        if (!owner.empty() && owner != name && mine.count(p.key()) == 0) {
            const Entry& other = m_state.entries().at(owner);
            return Refusal{subject, "belongs to another package, " + describe(other), kUpdateError};
        }
        // The same path on z:, so a file for c:\sys\bin\x.exe is refused when z:\sys\bin\x.exe
        // exists, unless the candidate is marked as a ROM upgrade.
        PhonePath rom = p;
        rom.drive = 'z';
        if (p.drive != 'z' && m_state.exists(rom) && !c.romUpgrade) {
            return Refusal{subject, "eclipses the ROM file " + quotedPath(rom.text()), kBuiltIn};
        }
        const std::string bin = binName(p);
        if (!bin.empty()) {
            if (!seen.insert(bin).second) {
                return Refusal{subject, "a second executable of this name in \\sys\\bin\\",
                               kUnableToInstall};
            }
            // Looks for the name on the other drives. The ROM is left out because the check above
            // has dealt with it, and a ROM upgrade is meant to pass there.
            for (const char* drive : kDrives) {
                PhonePath other = p;
                other.drive = drive[0];
                if (other.drive == p.drive || other.drive == 'z' || !m_state.exists(other)) {
                    continue;
                }
                const std::string otherOwner = m_state.ownerOf(other);
                // A copy on another drive is no conflict when it belongs to this entry or to the
                // version being replaced, so an upgrade can move an executable from c: to e:.
                if (otherOwner != name && mine.count(other.key()) == 0) {
                    return Refusal{subject,
                                   "the phone has " + quotedPath(other.text()) +
                                       " already: names in \\sys\\bin\\ are unique on the phone",
                                   kUnableToInstall};
                }
            }
        }
    }
    (void)uid;
    return std::nullopt;
}

// Embedded packages go first, then the package's own checks, and its files and entry change only
// after all of them pass. A refusal can still come after an embedded package has been applied to
// the state; the caller must then drop that state uncommitted.
std::optional<Refusal> Installer::admit(const Candidate& c, std::vector<std::string>& lines) {
    const Entry& e = c.entry;
    const Profile& profile = m_session.profile;
    // Done before the dependencies are looked up, so that a package can depend on one it carries:
    // by then the embedded package has its entry in the state.
    for (const Candidate& child : c.embedded) {
        const std::string base = m_state.baseOf(child.entry.uid);
        // Skipped unless the installed version is lower. With 2.0.0 installed, an embedded 1.5.0
        // or 2.0.0 is passed over and 2.1.0 is admitted.
        if (!base.empty() && !versionLower(m_state.entries().at(base), child.entry)) {
            lines.push_back("Embedded " + describe(child.entry) + ": installed already");
            continue;
        }
        // Kept apart so that the embedded package's lines reach the report just when it is
        // admitted.
        std::vector<std::string> inner;
        if (auto refused = admit(child, inner)) {
            // The inner subject must go into the text before the subject is overwritten with the
            // outer package. With deeper nesting each level wraps the one below, so the report
            // shows the whole chain.
            refused->text = "the embedded package " + describe(child.entry) + ": " +
                            refused->subject + ": " + refused->text;
            refused->subject = describe(e);
            return refused;
        }
        for (const std::string& l : inner) {
            lines.push_back(l);
        }
    }
    // Added ahead of this package's own checks, so these lines are in the report even when it is
    // refused.
    for (const std::string& l : c.lines) {
        lines.push_back(l);
    }
    if (e.symbian9 != profile.symbian9) {
        return Refusal{"the package",
                       e.symbian9 ? "a Symbian OS 9 package, and this phone runs an earlier "
                                    "Symbian OS"
                                  : "a package for a Symbian OS before 9, and this phone runs "
                                    "Symbian OS 9 or later",
                       kUnableToInstall};
    }
    if (auto refused = findings(c, lines)) {
        return refused;
    }
    // An empty list sets no limit; otherwise one platform in common with the phone is enough.
    if (!c.platforms.empty() &&
        std::none_of(c.platforms.begin(), c.platforms.end(), [&](std::uint32_t uid) {
            return std::count(profile.platforms.begin(), profile.platforms.end(), uid) != 0;
        })) {
        return Refusal{"the target devices", "names none of this phone's platforms",
                       kUnableToInstall};
    }
    for (const Requirement& r : c.needs) {
        // In a package for an earlier Symbian OS a requirement may name the phone's platform
        // itself. That is met by the profile, whatever version is asked for, and needs no
        // installed entry.
        if (!e.symbian9 && std::count(profile.platforms.begin(), profile.platforms.end(), r.uid)) {
            continue;
        }
        const std::string base = m_state.baseOf(r.uid);
        if (base.empty() || !versionIn(m_state.entries().at(base), r)) {
            return Refusal{"the dependency " + hex8(r.uid),
                           "needs " + (r.name.empty() ? hex8(r.uid) : sis::printable(r.name)) +
                               (base.empty() ? ", which is not installed"
                                             : " in another version than the one installed"),
                           kUnableToInstall};
        }
    }
    // base points into the state's entries, so it and previous are for use before putEntry stores
    // the new entry.
    const std::string baseName = m_state.baseOf(e.uid);
    const Entry* base = baseName.empty() ? nullptr : &m_state.entries().at(baseName);
    Entry entry = e;
    std::string name = entryName(e.uid);
    const Entry* previous = nullptr;
    // Decides the name of the entry and which installed files may be replaced. A patch gets a new
    // name and no previous, so it lies beside its base and may not overwrite the base's files. A
    // partial upgrade needs the base and extends it. Any other type is a first install when there
    // is no base, and a full replacement when there is one.
    switch (c.type) {
    case phone::kTypeSP:
        if (base == nullptr) {
            return Refusal{"type " + e.type,
                           "a patch, and its base " + hex8(e.uid) + " is not installed",
                           kUpdateError};
        }
        name = m_state.newPatchName(e.uid);
        break;
    case phone::kTypePU:
        if (base == nullptr) {
            return Refusal{"type " + e.type,
                           "an upgrade of part of " + hex8(e.uid) + ", which is not installed",
                           kUpdateError};
        }
        if (e.symbian9 && base->uniqueVendor != e.uniqueVendor) {
            return Refusal{"type " + e.type, "the installed package is of another vendor",
                           kUpdateError};
        }
        previous = base;
        break;
    default:
        if (base != nullptr) {
            // Vendors are compared for Symbian OS 9 packages alone; an earlier package can replace
            // one of the same UID whatever its vendor.
            if (e.symbian9 && base->uniqueVendor != e.uniqueVendor) {
                return Refusal{"the package",
                               "the installed " + describe(*base) + " is of another vendor (" +
                                   sis::printable(base->uniqueVendor) + ")",
                               kUpdateError};
            }
            // The same version may be installed again: over 1.2.3, 1.2.3 and 1.3.0 pass and 1.2.2
            // is refused.
            if (versionLower(e, *base)) {
                return Refusal{"the package",
                               "a lower version than the installed " + describe(*base),
                               kUpdateError};
            }
            previous = base;
        }
        break;
    }
    if (auto refused = placeFiles(c, name, previous)) {
        return refused;
    }
    // These files are expected on the phone beforehand and are not written here. They are checked
    // before the removals below, which could otherwise take one away.
    for (const PhonePath& p : c.preinstalled) {
        if (!m_state.exists(p)) {
            return Refusal{quotedPath(p.text()),
                           "pre-installed, and the file does not lie on the phone",
                           kUnableToInstall};
        }
    }
    if (c.type == phone::kTypePU && previous != nullptr) {
        // The upgrade's files join the base's; the base keeps its name and the rest.
        Entry merged = *previous;
        merged.major = e.major;
        merged.minor = e.minor;
        merged.build = e.build;
        for (const std::string& f : e.files) {
            // Compared without case, so that a file the upgrade overwrites is not listed twice.
            if (std::none_of(merged.files.begin(), merged.files.end(), [&](const std::string& g) {
                    return phone::caseKey(g) == phone::caseKey(f);
                })) {
                merged.files.push_back(f);
            }
        }
        // Repeats are not filtered here; uninstallPackage checks that a file exists before it
        // removes it, so a path listed twice is removed once.
        for (const std::string& f : e.removedAtUninstall) {
            merged.removedAtUninstall.push_back(f);
        }
        entry = merged;
    } else if (previous != nullptr) {
        // An upgrade takes away what the earlier version had and this one has not.
        std::set<std::string> kept;
        // Compares the two versions by path. If the old one had a and b and the new one has b and
        // c, a is removed here, and the loop further down overwrites b and adds c.
        for (const PlannedFile& f : c.files) {
            kept.insert(f.path.key());
        }
        for (const std::string& f : previous->files) {
            const auto p = phonePath(f, 'c');
            // Skips entries that do not parse as a phone path, and those on z:, which is ROM.
            if (p && kept.count(p->key()) == 0 && p->drive != 'z') {
                m_state.remove(*p);
            }
        }
        lines.push_back("Replaces " + describe(*previous));
    }
    for (const PlannedFile& f : c.files) {
        // Asked before the write, after which the file would exist in any case.
        if (m_state.ownerOf(f.path).empty() && m_state.exists(f.path)) {
            lines.push_back("Replaces a file no package installed: " + f.path.text());
        }
        m_state.write(f.path, f.bytes);
    }
    m_state.putEntry(name, entry);
    // Describes the package as it came: after a partial upgrade the stored entry still bears the
    // base's name.
    lines.push_back("Installed " + describe(e) + " on " + std::string(1, e.drive) + ":");
    return std::nullopt;
}

// Takes yes, y, no and n in any case. Anything else is empty, which parseAnswers reports as an
// error and yesNo passes on as unanswered.
std::optional<bool> yesNoText(const std::string& v) {
    const std::string w = phone::caseKey(v);
    if (w == "yes" || w == "y") {
        return true;
    }
    if (w == "no" || w == "n") {
        return false;
    }
    return std::nullopt;
}

} // namespace

// Splits the text at line feeds and drops a carriage return before each. Blank lines inside the
// text stay and those at its end go: "A\r\n\r\nB\r\n\r\n" shows A, a blank line and B.
void showText(const std::vector<std::uint8_t>& bytes, std::vector<std::string>& lines) {
    const std::string text = sis::toUtf8(sis::decodeText(bytes));
    lines.push_back("Text shown:");
    std::vector<std::string> shown;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find('\n', at);
        // For a last line with no line feed, end is npos and the count is larger than what
        // remains, so substr takes the rest.
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        shown.push_back(line);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    while (!shown.empty() && shown.back().empty()) {
        shown.pop_back();
    }
    for (const std::string& line : shown) {
        lines.push_back("  " + sis::printable(line));
    }
}

// An answer given for the key wins over the general yes, so install answered with no refuses even
// under --yes. An answer that is neither yes nor no also leaves the question unanswered rather
// than falling back.
std::optional<bool> Questions::yesNo(const std::string& key) const {
    const auto it = m_session.answers.values.find(key);
    if (it != m_session.answers.values.end()) {
        return yesNoText(it->second);
    }
    if (m_session.answers.yes) {
        return true;
    }
    return std::nullopt;
}

// The general yes has no part here, since it cannot name a drive or a language.
std::optional<std::string> Questions::value(const std::string& key) const {
    const auto it = m_session.answers.values.find(key);
    return it == m_session.answers.values.end() ? std::nullopt
                                                : std::optional<std::string>(it->second);
}

// Returns an index into offered, not a language code. An answer that is no number or is not
// offered is passed over in favour of the phone's own languages. An empty list also gives 0, so
// the caller must not index with it unchecked.
std::size_t chooseLanguage(const std::vector<std::uint32_t>& offered, Context& context) {
    if (const auto given = context.questions.value("language")) {
        const auto n = parseNumber(*given);
        for (std::size_t i = 0; n && i < offered.size(); ++i) {
            if (offered[i] == *n) {
                return i;
            }
        }
    }
    // The phone's order decides, not the package's: with own languages 1, 2 and offered 5, 2, 1
    // the result is index 2.
    for (const std::uint32_t own : context.session.profile.languages) {
        for (std::size_t i = 0; i < offered.size(); ++i) {
            if (offered[i] == own) {
                return i;
            }
        }
    }
    return 0; // the phone asks; the package's first language is the first offered
}

// Takes one letter from a to y in either case; z is left out as the ROM. Any other answer, "e:"
// included, gives c. Whether the phone has the drive is for placeFiles to find out.
char chooseDrive(Context& context) {
    const auto given = context.questions.value("drive");
    if (given && given->size() == 1) {
        const char d = phone::caseKey(*given)[0];
        if (d >= 'a' && d <= 'y') {
            return d;
        }
    }
    return 'c';
}

// Stops at the first bad line. The answers are gathered in a local and moved into the result at
// the end, so an error comes without a partial set.
AnswersResult parseAnswers(const std::string& text) {
    AnswersResult result;
    Answers a;
    for (const KeyLine& l : keyLines(text)) {
        const std::vector<std::string> key = words(l.key);
        const std::string k = key.empty() ? std::string() : phone::caseKey(key[0]);
        // option and text need a number after them, as in "option 2"; the other keys stand alone.
        const bool numbered =
            (k == "option" || k == "text") && key.size() == 2 && parseNumber(key[1]).has_value();
        const bool single = (k == "drive" || k == "language" || k == "install") && key.size() == 1;
        if (!numbered && !single) {
            result.error = "line " + std::to_string(l.line) + ": not an answer: \"" +
                           sis::printable(l.key.empty() ? l.value : l.key) + "\"";
            return result;
        }
        // Drive and language values are not checked here: chooseDrive and chooseLanguage fall back
        // when they cannot use one.
        if ((k == "option" || k == "text" || k == "install") && !yesNoText(l.value)) {
            result.error = "line " + std::to_string(l.line) + ": answer yes or no";
            return result;
        }
        // The number is rewritten from its parsed value, so that different spellings of it share
        // one key. A later line for the same key replaces the earlier.
        a.values[numbered ? k + " " + std::to_string(*parseNumber(key[1])) : k] = l.value;
    }
    result.answers = std::move(a);
    return result;
}

// Accepts a folder that does not exist yet or is empty, and leaves any other untouched.
Outcome newPhone(const fs::path& folder, const Profile& profile) {
    Outcome out;
    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_empty(folder, ec)) {
        out.status = Status::Usage;
        out.lines.push_back(sis::pathText(folder) + ": exists and is not empty");
        return out;
    }
    fs::create_directories(folder, ec);
    for (const char* d : kDrives) {
        fs::create_directory(folder / d, ec);
    }
    fs::create_directory(folder / kRegistryFolder, ec);
    const std::string text = profileText(profile);
    // Written under another name and renamed, so that the profile appears under its real name only
    // after the text is written. phoneProfile takes a folder without it as no phone.
    const fs::path temporary = folder / (std::string(kProfileFile) + ".new");
    {
        // The surrounding block closes the file, and so flushes it, before the rename.
        const fileio::File file(fileio::open(temporary, fileio::Mode::Write));
        if (ec || !file || std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) {
            out.status = Status::Damaged;
            out.lines.push_back(sis::pathText(folder) + ": cannot lay out a phone there");
            return out;
        }
    }
    fs::rename(temporary, folder / kProfileFile, ec);
    out.lines.push_back("Made a phone (" + profile.name + ") in " + sis::pathText(folder));
    return out;
}

// Needs both the registry folder and a readable profile file. On failure the result is empty and
// error says why.
std::optional<Profile> phoneProfile(const fs::path& folder, std::string& error) {
    std::string text;
    std::error_code ec;
    if (!fs::is_directory(folder / kRegistryFolder, ec) ||
        !readWholeFile(folder / kProfileFile, text)) {
        error = sis::pathText(folder) + ": not a phone folder (make one with --new)";
        return std::nullopt;
    }
    ProfileResult read = parseProfile(text);
    if (!read.profile) {
        error = sis::pathText(folder / kProfileFile) + ": " + read.error;
    }
    return read.profile;
}

// Opens the phone's state and the package, turns the package into a plan by the reader for its
// format, and has Installer apply the plan to the state. The commit comes last, and every earlier
// return skips it.
Outcome installPackage(const Session& session, const fs::path& package) {
    Outcome out;
    const std::string shown = sis::pathText(package);
    const auto damaged = [&](const std::string& why) {
        out.status = Status::Damaged;
        out.lines.push_back(shown + ": " + why);
        out.lines.push_back("The phone says: \"" + std::string(kCorrupted) + "\"");
        return out;
    };
    std::string error;
    PhoneState state(session.phone, error);
    if (!error.empty()) {
        out.status = Status::Usage;
        out.lines.push_back(error);
        return out;
    }
    sis::FileByteSource source(package, error);
    if (!source.isOpen()) {
        out.status = Status::Damaged;
        out.lines.push_back(error);
        return out;
    }
    Questions questions(session);
    Context context{session, state, questions};
    Candidate plan;
    if (sis9::isSis9(source)) {
        sis9::ReadResult read = sis9::readPackage(source);
        // Runs on any decoded package, even one whose read failed, and before read.ok is tested,
        // so that test sees the result as verify leaves it.
        if (read.decoded && session.verify) {
            session.verify(read);
        }
        if (!read.ok) {
            return damaged(read.error);
        }
        plan = planSis9(read.package, read.package.controller, source, context);
    } else {
        const sis::ReadResult read = sis::readPackage(source, 1);
        if (!read.ok) {
            return damaged(read.error);
        }
        plan = planRelease6(read.package, source, context);
    }
    // An embedded package's damage or cancel is the whole install's.
    std::vector<const Candidate*> all{&plan};
    // Walks the tree of embedded packages with the list as its own queue. It goes by index because
    // push_back may move the elements; the pointers stay good as long as plan is not changed.
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (const Candidate& child : all[i]->embedded) {
            all.push_back(&child);
        }
    }
    // A loop of its own before the one for cancels, so that damage in any embedded package is
    // reported ahead of a cancel in an outer one.
    for (const Candidate* c : all) {
        if (!c->damage.empty()) {
            return damaged(c->damage);
        }
    }
    for (const Candidate* c : all) {
        if (!c->cancel.empty()) {
            out.status = Status::Refused;
            out.lines.push_back(shown + ": not installed: " + c->cancel +
                                (questions.unanswered.empty()
                                     ? std::string()
                                     : "; answer with --yes or --answers FILE"));
            return out;
        }
    }
    Installer installer(session, state, questions);
    std::vector<std::string> lines;
    if (auto refused = installer.admit(plan, lines)) {
        out.status = Status::Refused;
        // The lines so far are kept on a refusal, so the report shows the questions asked and the
        // embedded packages dealt with before it.
        out.lines = lines;
        out.lines.push_back(shown + ": refused: " + refused->subject + ": " + refused->text);
        if (!refused->message.empty()) {
            out.lines.push_back("The phone says: \"" + refused->message + "\"");
        }
        return out;
    }
    if (!state.commit(error)) {
        out.status = Status::Damaged;
        out.lines.push_back(error);
        return out;
    }
    out.lines = lines;
    return out;
}

// Removes the package and its patches together and commits once at the end. An unknown UID or a
// package marked as not removable ends it before anything changes.
Outcome uninstallPackage(const Session& session, std::uint32_t uid) {
    Outcome out;
    std::string error;
    PhoneState state(session.phone, error);
    if (!error.empty()) {
        out.status = Status::Usage;
        out.lines.push_back(error);
        return out;
    }
    const std::string base = state.baseOf(uid);
    if (base.empty()) {
        out.status = Status::Usage;
        out.lines.push_back("no package " + hex8(uid) + " is installed");
        return out;
    }
    // A copy, as are the entries read in the loop below.
    const Entry entry = state.entries().at(base);
    if (!entry.removable) {
        out.status = Status::Refused;
        out.lines.push_back(describe(entry) + ": refused: the package cannot be removed");
        out.lines.push_back("The phone says: \"" + std::string(kUnableToInstall) + "\"");
        return out;
    }
    // Patches first and the base last, so that no patch is left in the state without its base.
    std::vector<std::string> names = state.patchesOf(uid);
    names.push_back(base);
    for (const std::string& name : names) {
        // Must be a copy: it is still described after dropEntry has taken the entry out of the
        // state.
        const Entry e = state.entries().at(name);
        // These are named in the report and not run.
        for (const std::string& f : e.runAtUninstall) {
            out.lines.push_back("Runs on removal: " + f);
        }
        for (const auto* list : {&e.files, &e.removedAtUninstall}) {
            for (const std::string& f : *list) {
                const auto p = phonePath(f, e.drive);
                // The existence test lets a path that appears in both lists, or that is gone
                // already, pass without a second removal.
                if (p && p->drive != 'z' && state.exists(*p)) {
                    state.remove(*p);
                }
            }
        }
        state.dropEntry(name);
        out.lines.push_back("Removed " + describe(e));
    }
    if (!state.commit(error)) {
        out.status = Status::Damaged;
        // Replaces the lines gathered so far, since a failed commit would make their "Removed"
        // untrue.
        out.lines = {error};
    }
    return out;
}

// Prints one line for each entry in the state, so a patch has its own line beside its base.
Outcome listPackages(const fs::path& folder) {
    Outcome out;
    std::string error;
    const PhoneState state(folder, error);
    if (!error.empty()) {
        out.status = Status::Usage;
        out.lines.push_back(error);
        return out;
    }
    for (const auto& [name, e] : state.entries()) {
        out.lines.push_back(hex8(e.uid) + " " + versionText(e) + " " + e.type + " " +
                            std::string(1, e.drive) + ": " + sis::printable(e.name));
    }
    return out;
}

} // namespace bw::install
