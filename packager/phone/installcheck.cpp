// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/phone/installcheck.h"

#include "packager/format/bytes.h"
#include "packager/format/crc.h"
#include "packager/sis9/reader.h"
#include "text/printable.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace bw::phone {

namespace {

using sis::hex;
using sis::printable;

constexpr std::uint32_t kImageSignature = 0x434F5045; // "EPOC"
constexpr std::uint32_t kFormatV = 2;                 // header layout of Symbian OS 9
// Capability sets are handled as 64-bit masks, and Rules::file tests them against this one and the
// next with a bitwise and.
constexpr std::uint64_t kManufacturerCapabilities = (1u << 0) | (1u << 6) | (1u << 11);
constexpr std::uint64_t kLocation = 1u << 17;

constexpr const char* kProtectedMessage =
    "Unable to install a protected application from an untrusted supplier";
constexpr const char* kAccessMessage = "Required application access not granted";
constexpr const char* kCertificateMessage = "Certificate error. Contact the application supplier.";
constexpr const char* kUpdateMessage = "Update error";

constexpr const char* kUidAdvice = "take a test UID from 0xE0000000-0xEFFFFFFF, or one of the "
                                   "unprotected range 0xA0000000-0xAFFFFFFF for release";
constexpr const char* kSis9Advice =
    "for a Symbian OS 9 phone, write the script with the vendor lines (%{\"Vendor\"} and "
    ":\"Vendor\") so that makesis builds a Symbian OS 9 package, and sign it with signsis";

// Splits the mask into 32-bit words, the low one first, and adds the high word only when it has a
// bit set.
std::string capabilityNames(std::uint64_t caps) {
    std::vector<std::uint32_t> words{static_cast<std::uint32_t>(caps)};
    if ((caps >> 32) != 0) {
        words.push_back(static_cast<std::uint32_t>(caps >> 32));
    }
    return sis9::capabilityNames(words);
}

// The destination in lower case with backslashes, and without its drive: "sys\bin\a.exe".
struct Place {
    char drive = 0; // lower case; '!' for the drive the user chooses, 0 when none is named
    std::string path;
};

// Maps only A to Z and '/', so other bytes pass unchanged. The path tests below rely on this form,
// and the hexadecimal SIDs compared with folder names go through it too.
std::string lower(const std::string& text) {
    std::string out;
    for (char ch : text) {
        ch = ch == '/' ? '\\' : ch;
        out += ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    return out;
}

// "!:/Sys/Bin/A.exe" gives drive '!' and path "sys\bin\a.exe". Leading backslashes are all
// dropped, so a target with or without them gives the same path; one made of nothing else gives an
// empty path.
Place placeOf(const std::string& target) {
    Place p;
    std::string rest = lower(target);
    if (rest.size() >= 2 && rest[1] == ':') {
        p.drive = rest[0];
        rest.erase(0, 2);
    }
    const std::size_t start = rest.find_first_not_of('\\');
    p.path = start == std::string::npos ? std::string() : rest.substr(start);
    return p;
}

// The folder must be given in lower case, without a leading backslash and with a closing one:
// "sys\" does not match "system\a.txt", where "sys" would.
bool below(const Place& p, std::string_view folder) {
    return p.path.starts_with(folder);
}

std::string quoted(const std::string& target) {
    return "\"" + printable(target) + "\"";
}

// Two files never both install when, where their arms first differ, they lie in different arms
// of one condition.
bool exclusive(const std::vector<Branch>& a, const std::vector<Branch>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            // Two arms of the same condition exclude each other. Arms of different conditions can
            // both be taken, so such files count as able to install together.
            return a[i].condition == b[i].condition;
        }
    }
    // No difference was found: the lists are equal, or one file lies deeper inside the other's
    // arm, so both can install. Two files outside any condition end here too.
    return false;
}

bool isExecutable(const InstallFile& f, const Place& p) {
    // A file whose image was recognised counts whatever its name is, and the name decides when
    // there is no image. The path is already lower case, so ".EXE" is caught as well.
    return f.image.has_value() || p.path.ends_with(".exe") || p.path.ends_with(".dll");
}

// The phones that a target-device UID names.
const char* platformName(std::uint32_t uid) {
    static const struct {
        std::uint32_t uid;
        const char* name;
    } kPlatforms[] = {{0x101F7961, "S60 3rd edition"},
                      {0x102032BE, "S60 3rd edition, Feature Pack 1"},
                      {0x102752AE, "S60 3rd edition, Feature Pack 2"},
                      {0x1028315F, "S60 5th edition"},
                      {0x20022E6D, "Symbian^3"}};
    for (const auto& p : kPlatforms) {
        if (p.uid == uid) {
            return p.name;
        }
    }
    // An unlisted UID is no error: generation() prints its number instead.
    return nullptr;
}

// Checks one package. Each rule appends its findings to m_out through add(), without stopping the
// others, so a single pass reports everything. run() does not clear the list, so an object serves
// for one run.
class Rules {
public:
    Rules(const InstallInput& in, const Date& date)
        : m_in(in), m_day(date), m_date(dateText(date)) {}

    std::vector<Finding> run();

private:
    void add(Severity s, std::string rule, std::string subject, std::string text,
             std::string message = {}, std::string advice = {}) {
        m_out.push_back(Finding{s, std::move(rule), std::move(subject), std::move(text),
                                std::move(message), std::move(advice)});
    }
    // Goes by the form of the signature alone. Whether the phone holds the chain's root is not
    // decided here; signing() states that condition in its note.
    bool trusted() const { return m_in.signing == Signing::Chain; }
    void release6();
    void generation();
    void signing();
    void certificates();
    void packageUid();
    void type();
    void files();
    void file(const InstallFile& f, const Place& p);
    void duplicates();
    void embedded();

    // A reference, so the input must outlive this object. Embedded packages are checked with a
    // Rules object of their own on their part of the same input.
    const InstallInput& m_in;
    Date m_day;
    // The day as text, for the comparisons in certificates(); m_day is kept to be handed on to
    // embedded packages.
    std::string m_date;
    std::vector<Finding> m_out;
};

void Rules::release6() {
    add(Severity::Note, "release-6", "the package",
        "a release-6 package: it installs on S60 1st and 2nd edition phones (Symbian OS 6.1 to "
        "8.1); S60 3rd edition and later phones (Symbian OS 9 and later) refuse it",
        {}, kSis9Advice);
    // Files laid out for Symbian OS 9 share one finding, which names the first and counts the
    // others: with three such files it ends in "(and 2 more)".
    std::size_t count = 0;
    const InstallFile* first = nullptr;
    for (const InstallFile& f : m_in.files) {
        const Place p = placeOf(f.target);
        const bool caged = !f.target.empty() &&
                           (below(p, "sys\\") || below(p, "private\\") || below(p, "resource\\"));
        if (caged || (f.image && f.image->sis9Form)) {
            first = first != nullptr ? first : &f;
            ++count;
        }
    }
    if (first != nullptr) {
        // A file may be counted for its image alone and have no destination, hence the plain "a
        // file" as subject.
        add(Severity::Refused, "laid-out-for-symbian-9",
            first->target.empty() ? std::string("a file") : quoted(first->target),
            std::string(first->image && first->image->sis9Form
                            ? "an executable built for Symbian OS 9"
                            : "a destination laid out for Symbian OS 9") +
                (count > 1 ? " (and " + std::to_string(count - 1) + " more)" : "") +
                " in a release-6 package: a Symbian OS 9 phone refuses the package, and an "
                "earlier phone does not run what it installs",
            {}, kSis9Advice);
    }
}

void Rules::generation() {
    std::string text = "a Symbian OS 9 package: it installs on S60 3rd edition and later phones "
                       "(Symbian OS 9.1 and later); earlier phones refuse it";
    std::string named;
    for (const std::uint32_t uid : m_in.platforms) {
        const char* name = platformName(uid);
        named += (named.empty() ? "" : ", ") + (name != nullptr ? std::string(name) : hex(uid, 8));
    }
    text += named.empty() ? "; it names no platform" : "; it names " + named;
    add(Severity::Note, "symbian-9", "the package", text);
}

void Rules::signing() {
    // An unsigned package does not end the check: the later rules still run with trusted() false,
    // so the user sees the other obstacles in the same report.
    switch (m_in.signing) {
    case Signing::Unsigned:
        add(Severity::Refused, "unsigned", "the signature",
            "unsigned: a Symbian OS 9 phone installs only a signed package", {},
            "sign it with signsis (signsis --make-cert makes a self-signed certificate)");
        break;
    case Signing::SelfSigned:
        add(Severity::Asks, "untrusted-supplier", "the signature",
            "self-signed: the phone warns that the supplier is untrusted and asks whether to "
            "install; it installs it only where its installation setting allows all software",
            {},
            "where a phone allows signed software only, have the package signed by a "
            "certificate the phone trusts");
        break;
    case Signing::Chain:
        add(Severity::Note, "certificate-chain", "the signature",
            "signed through a certificate chain: the phone trusts it only when the chain ends "
            "in a root certificate the phone holds");
        break;
    }
}

void Rules::certificates() {
    for (const CertificateDates& c : m_in.certificates) {
        const std::string subject = "the certificate of " + printable(c.subject);
        // The first ten characters are compared as text, which follows the calendar only because
        // both sides are YYYY-MM-DD with leading zeros; dateText pads for this. The time of day is
        // ignored, so a certificate passes on its first and last day alike.
        if (c.notAfter.substr(0, 10) < m_date) {
            add(Severity::Refused, "certificate-expired", subject,
                "expired on " + c.notAfter + " UTC, before " + m_date, kCertificateMessage,
                "sign it again with a certificate valid on the phone's date");
        } else if (c.notBefore.substr(0, 10) > m_date) {
            add(Severity::Refused, "certificate-not-yet-valid", subject,
                "valid only from " + c.notBefore + " UTC, after " + m_date, kCertificateMessage,
                "sign it with a certificate valid on the phone's date, or set the phone's clock");
        }
    }
}

void Rules::packageUid() {
    const std::uint32_t uid = m_in.uid;
    const std::string subject = "UID " + hex(uid, 8);
    // The ranges are tested in an order that matters. Below 0x80000000 only the signature counts,
    // and a trusted one passes without a finding. The last branch then gets what lies in neither
    // the test nor the release range: 0xB0001234, for example, earns a note and no refusal.
    if (uid < 0x80000000u) {
        if (!trusted()) {
            add(Severity::Refused, "protected-uid", subject,
                "in the protected range 0x00000000-0x7FFFFFFF, which needs a trusted signature",
                kProtectedMessage, kUidAdvice);
        }
    } else if (uid >= 0xE0000000u && uid <= 0xEFFFFFFFu) {
        add(Severity::Note, "test-uid", subject,
            "in the test range 0xE0000000-0xEFFFFFFF: fine for development, not for release", {},
            "for release take a UID of the unprotected range 0xA0000000-0xAFFFFFFF");
    } else if (uid < 0xA0000000u || uid > 0xAFFFFFFFu) {
        add(Severity::Note, "unallocated-uid", subject,
            "outside the release range 0xA0000000-0xAFFFFFFF and the test range "
            "0xE0000000-0xEFFFFFFF",
            {}, kUidAdvice);
    }
}

void Rules::type() {
    const std::string base = "the installed package with UID " + hex(m_in.uid, 8);
    switch (m_in.type) {
    case kTypeSA:
        break;
    case kTypeSP:
        add(Severity::Note, "type-sp", "type SP",
            "a patch: it installs only over " + base + " that it adds to", kUpdateMessage,
            "install the base package first; for a package of its own use TYPE=SA");
        break;
    case kTypePU:
        add(Severity::Note, "type-pu", "type PU",
            "a partial upgrade: it installs only over " + base + ", from the same vendor",
            kUpdateMessage, "install the base package first; for a package of its own use TYPE=SA");
        break;
    case kTypePA:
    case kTypePP: {
        // Only files that carry data are counted, since these are the bytes the phone would
        // ignore; with none the clause is left out.
        const auto carried = std::count_if(m_in.files.begin(), m_in.files.end(),
                                           [](const InstallFile& f) { return f.hasData; });
        add(Severity::Note, m_in.type == kTypePA ? "type-pa" : "type-pp",
            m_in.type == kTypePA ? "type PA" : "type PP",
            "pre-installed: the phone takes the files from where they already lie on the memory "
            "card, not from the package" +
                (carried > 0 ? std::string("; the data of its ") + std::to_string(carried) +
                                   (carried == 1 ? " file" : " files") + " goes unused"
                             : std::string()),
            {}, "put the files on the card at their destinations, or use TYPE=SA");
        break;
    }
    default:
        add(Severity::Refused, "type-unknown", "type " + std::to_string(m_in.type),
            "an install type the phone does not know", {}, "use TYPE=SA");
        break;
    }
    // Stands outside the switch because the flag is judged whatever the install type is.
    if ((m_in.flags & kFlagRomUpgrade) != 0 && !trusted()) {
        add(Severity::Note, "rom-upgrade", "option RU",
            "upgrading files of the phone's ROM needs a trusted signature: without one the "
            "phone treats the package as an ordinary one");
    }
}

// Expects p to be placeOf(f.target), as files() passes it. The image and capability rules come
// first because they hold for a file without a destination too; the rules about folders follow the
// return for an empty target.
void Rules::file(const InstallFile& f, const Place& p) {
    const std::string subject = quoted(f.target);
    // Joins the capabilities recorded for the file with those read from its image, so one that
    // appears in either place is judged.
    std::uint64_t caps = f.capabilities;
    if (f.image) {
        caps |= f.image->capabilities;
        const ImageFacts& im = *f.image;
        if (!im.uidChecksumMatches) {
            add(Severity::Refused, "image-uid-checksum", subject,
                "not a valid executable: its UID checksum " + hex(im.uidChecksum, 8) +
                    " does not match its UIDs",
                {}, "build the executable again");
        }
        if (!im.sis9Form) {
            add(Severity::Note, "image-before-symbian-9", subject,
                "an executable built for a Symbian OS before 9: a Symbian OS 9 phone does not "
                "run it",
                {}, "build it with a Symbian OS 9 SDK");
        }
        // readImageFacts fills the SID only for the Symbian OS 9 form, so without that test the
        // default value of an older image would be judged as if it were a SID.
        if (im.sis9Form && im.isExe() && im.sid < 0x80000000u && !trusted()) {
            add(Severity::Refused, "protected-sid", subject,
                "its SID " + hex(im.sid, 8) +
                    " lies in the protected range 0x00000000-0x7FFFFFFF, which needs a trusted "
                    "signature",
                kProtectedMessage, kUidAdvice + std::string(" (UID3 and SID of the executable)"));
        }
        if (im.vid != 0 && !trusted()) {
            add(Severity::Refused, "vendor-id", subject,
                "its vendor ID " + hex(im.vid, 8) + " needs a trusted signature", {},
                "build it with vendor ID 0");
        }
    }
    // At most one capability finding per file. An untrusted package with anything beyond the user
    // set is refused here and gets no further note about Location; the manufacturer note is for
    // trusted packages only.
    if ((caps & ~kUserCapabilities) != 0 && !trusted()) {
        add(Severity::Refused, "capabilities", subject,
            "capabilities beyond the user ones (" + capabilityNames(caps & ~kUserCapabilities) +
                "), which need a trusted signature",
            kAccessMessage,
            "build it with user capabilities only, or have it signed by a certificate that "
            "grants the others");
    } else if ((caps & kManufacturerCapabilities) != 0 && trusted()) {
        add(Severity::Note, "manufacturer-capabilities", subject,
            capabilityNames(caps & kManufacturerCapabilities) +
                ": granted only by a signature the phone's manufacturer approved");
    } else if ((caps & kLocation) != 0 && !trusted()) {
        add(Severity::Note, "location", subject,
            "Location is a user capability from S60 3rd edition, Feature Pack 2 on; earlier "
            "phones want a trusted signature for it");
    }
    if (f.target.empty()) {
        return;
    }
    // Does not end the method, so a file on z: can also be reported for its folder.
    if (p.drive == 'z') {
        add(Severity::Refused, "rom-drive", subject,
            "z: is the phone's ROM: nothing installs there", {},
            "use the drive ! (the user's "
            "choice) or c:");
    }
    if (f.createdByProgram && below(p, "resource\\")) {
        add(Severity::Note, "resource-folder", subject,
            "a file for the program to create in \\resource\\, which every program may read "
            "but none may write",
            {}, "let the program keep what it writes in its private folder, \\private\\<SID>\\");
    }
    // The order of this chain picks the one folder finding a file gets. An executable in
    // "sys\data\" is reported for its place in \sys\, and one in "private\" as an executable
    // outside \sys\bin\, not for the private folder.
    if (below(p, "sys\\") && !below(p, "sys\\bin\\")) {
        add(Severity::Refused, "sys-folder", subject,
            "lies in \\sys\\ outside \\sys\\bin\\: only the installer's own files go there", {},
            "put executables in \\sys\\bin\\ and data in \\private\\<SID>\\ or \\resource\\");
    } else if (isExecutable(f, p) && !below(p, "sys\\bin\\")) {
        add(Severity::Refused, "binary-outside-sys-bin", subject,
            "an executable outside \\sys\\bin\\: the phone loads code from \\sys\\bin\\ only", {},
            "install it to !:\\sys\\bin\\");
    } else if (below(p, "private\\")) {
        // 8 is the length of "private\". In "private\e0001234\a.ini" the next backslash is at 16,
        // so the owner is the 8 characters "e0001234". Without a further backslash the count is
        // huge and substr takes the whole rest.
        const std::string owner = p.path.substr(8, p.path.find('\\', 8) - 8);
        // The search starts after the backslash at position 7, so "private\import\a.txt" does not
        // count as an import folder: it needs an owner before it. The closing backslash keeps a
        // file that is merely named "import" from matching.
        const bool import = p.path.find("\\import\\", 8) != std::string::npos;
        // substr(2) drops the "0x", and lower() brings the digits to the case of the path. The
        // package's own UID counts as an owner even when no program in it has that SID.
        bool own = owner == lower(hex(m_in.uid, 8).substr(2));
        // Looks through the whole package, not just the files before this one, so data may be
        // listed ahead of the program that owns its folder.
        for (const InstallFile& g : m_in.files) {
            own = own || (g.image && g.image->isExe() && g.image->sis9Form &&
                          owner == lower(hex(g.image->sid, 8).substr(2)));
        }
        // A file right in \private\ has no owner: its name is no SID.
        const bool inRoot = p.path.find('\\', 8) == std::string::npos;
        if (!own && !import) {
            add(Severity::Refused, "private-folder", subject,
                (inRoot ? std::string("lies in \\private\\ itself, outside every program's "
                                      "private folder")
                        : "lies in the private folder of another program (SID 0x" + owner + ")") +
                    ": a package writes only to the private folders of its own programs and "
                    "to the import folders of others",
                {}, "use \\private\\<SID of one of its programs>\\ or the other's \\import\\");
        }
    }
}

void Rules::duplicates() {
    // Keyed by the path without drive and in lower case, so "c:\sys\bin\A.exe" and
    // "e:\sys\bin\a.exe" fall together. The lists hold pointers into m_in.files, which does not
    // change during the check.
    std::map<std::string, std::vector<const InstallFile*>> byName;
    for (const InstallFile& f : m_in.files) {
        const Place p = placeOf(f.target);
        if (!f.target.empty() && below(p, "sys\\bin\\")) {
            byName[p.path].push_back(&f);
        }
    }
    for (const InstallFile& f : m_in.files) {
        const Place p = placeOf(f.target);
        const auto it = byName.find(p.path);
        if (f.target.empty() || it == byName.end()) {
            continue;
        }
        for (const InstallFile* g : it->second) {
            // Each list is in package order, so stopping at the file itself compares it with
            // earlier ones only. A pair is thus reported once, at the later file, and a file is
            // never its own duplicate.
            if (g == &f) {
                break;
            }
            if (!exclusive(g->branches, f.branches)) {
                add(Severity::Refused, "duplicate-executable", quoted(f.target),
                    "has the name of " + quoted(g->target) +
                        " in \\sys\\bin\\: names there are unique on the phone, whatever the "
                        "drive",
                    {}, "give one of them another name");
                // One finding per file is enough: of three files with the same name and no
                // conditions, the second and the third are each reported against the first.
                break;
            }
        }
    }
}

void Rules::files() {
    for (const InstallFile& f : m_in.files) {
        file(f, placeOf(f.target));
    }
    // Runs after the loop because it compares files with one another, while file() judges each by
    // itself.
    duplicates();
}

void Rules::embedded() {
    for (const InstallInput& e : m_in.embedded) {
        // Applies the whole rule set to the embedded package, with its own signature, UID and
        // files, and so goes down through further levels, each putting its prefix before the
        // subject. The findings are copies, free to be changed and moved.
        for (Finding f : Rules(e, m_day).run()) {
            // That an embedded package is one for Symbian OS 9 goes without saying.
            if (f.rule != "symbian-9") {
                f.subject = "the embedded package " + hex(e.uid, 8) + ": " + f.subject;
                m_out.push_back(std::move(f));
            }
        }
    }
}

std::vector<Finding> Rules::run() {
    // A release-6 package gets its own two findings at most: the signature, UID and folder rules
    // are about Symbian OS 9, and embedded packages are not visited either.
    if (m_in.generation == Generation::Release6) {
        release6();
    } else {
        generation();
        signing();
        certificates();
        packageUid();
        type();
        files();
        embedded();
    }
    // Orders by the numeric value of Severity, so the order of its enumerators sets that of the
    // report. Being stable, the sort keeps findings of equal severity in the order the rules made
    // them, with those of embedded packages after the outer ones.
    std::stable_sort(m_out.begin(), m_out.end(), [](const Finding& a, const Finding& b) {
        return static_cast<int>(a.severity) < static_cast<int>(b.severity);
    });
    return m_out;
}

bool leap(int year) {
    // Divisible by 4, but of the full centuries only every fourth: 2000 is a leap year and 1900 is
    // not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

std::optional<ImageFacts> readImageFacts(const std::uint8_t* bytes, std::size_t size) {
    // The size is checked before any byte is read. The furthest read below takes the four bytes at
    // 0x8C, so kImageHeaderBytes must stay at least 0x90.
    if (bytes == nullptr || size < kImageHeaderBytes ||
        sis::le32(bytes + 0x10) != kImageSignature) {
        return std::nullopt;
    }
    ImageFacts f;
    f.uid1 = sis::le32(bytes);
    f.uid2 = sis::le32(bytes + 4);
    f.uid3 = sis::le32(bytes + 8);
    f.uidChecksum = sis::le32(bytes + 12);
    // A wrong checksum does not make the result empty; it is kept as a fact, and Rules::file turns
    // it into a refusal.
    f.uidChecksumMatches = sis::uidChecksum(f.uid1, f.uid2, f.uid3) == f.uidChecksum;
    // The form is in the low four bits of the top byte: 0x22000000 gives 0x22, then 2, and
    // matches, while 0x21000000 gives 1 and does not. For other forms the SID, vendor ID and
    // capabilities keep their defaults.
    f.sis9Form = ((sis::le32(bytes + 0x2C) >> 24) & 0xF) == kFormatV;
    if (f.sis9Form) {
        f.sid = sis::le32(bytes + 0x80);
        f.vid = sis::le32(bytes + 0x84);
        // The low word comes first. The high one is widened before the shift, since shifting a
        // 32-bit value by 32 is undefined.
        f.capabilities = sis::le32(bytes + 0x88) | (std::uint64_t{sis::le32(bytes + 0x8C)} << 32);
    }
    return f;
}

std::optional<Date> parseDate(std::string_view text) {
    // The exact length makes the fixed positions below valid; a one-digit month or a time after
    // the date is refused.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    // Accepts digits only, so a sign or a blank inside a field is refused, and four digits at most
    // cannot overflow an int.
    const auto number = [&](std::size_t from, std::size_t count, int& value) {
        value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return false;
            }
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    Date d;
    if (!number(0, 4, d.year) || !number(5, 2, d.month) || !number(8, 2, d.day)) {
        return std::nullopt;
    }
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it is used as an index into kDays.
    if (d.month < 1 || d.month > 12 || d.day < 1) {
        return std::nullopt;
    }
    // February gets its extra day here, so day 29 passes for 2000 and fails for 1900.
    const int days = kDays[d.month - 1] + (d.month == 2 && leap(d.year) ? 1 : 0);
    if (d.day > days) {
        return std::nullopt;
    }
    return d;
}

// Pads with zeros to the fixed width that parseDate reads and that certificates() needs for
// comparing as text: year 987 becomes "0987".
std::string dateText(const Date& d) {
    const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    std::string year = std::to_string(d.year);
    year.insert(0, year.size() < 4 ? 4 - year.size() : 0, '0');
    return year + "-" + two(d.month) + "-" + two(d.day);
}

Date today() {
    // system_clock counts in UTC, so this is the UTC day, which may differ from the local one near
    // midnight; certificate dates are reported in UTC as well.
    const auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    const std::chrono::year_month_day ymd{days};
    return Date{static_cast<int>(ymd.year()), static_cast<int>(unsigned(ymd.month())),
                static_cast<int>(unsigned(ymd.day()))};
}

std::vector<Finding> checkInstall(const InstallInput& input, const Date& date) {
    return Rules(input, date).run();
}

bool refuses(const std::vector<Finding>& findings) {
    // Findings that only ask or inform do not count. Those of embedded packages are in the same
    // list, so one refused embedded package makes the whole answer true.
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& f) { return f.severity == Severity::Refused; });
}

} // namespace bw::phone
