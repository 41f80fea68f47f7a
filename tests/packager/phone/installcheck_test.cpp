// SPDX-License-Identifier: GPL-3.0-or-later
// The install check's rules on a neutral description: each rule with an input that breaks it,
// the header facts of executables, and the dates a phone's clock may show.
#include "packager/format/crc.h"
#include "packager/phone/installcheck.h"
#include "tests/support/casename.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace bw::phone;
using bw::testsupport::PrintTo;

// The same number is spelled out in the private folder path of soundInput(), so the two have to
// change together.
constexpr std::uint32_t kUid = 0xA0001234;
// Capabilities are bits of a 64-bit set. The rows below expect bit 15 to pass in a self-signed
// package, bit 11 to be refused there, and bit 17 to earn a note.
constexpr std::uint64_t kAllFiles = 1u << 11;
constexpr std::uint64_t kReadUserData = 1u << 15;
constexpr std::uint64_t kLocationBit = 1u << 17;
constexpr std::uint64_t kTcb = 1u << 0;
// A fixed date keeps the certificate rows independent of the clock. They sit right around it: one
// certificate ends the day before, one ends on the day itself and one begins the day after.
const Date kDate{2027, 1, 2};

// Describes an executable with which the check finds no fault, so that a test can spoil one field
// and know what caused the finding. UID3 and SID are the same, and the checksum is computed from
// the UIDs set just above it.
ImageFacts exe(std::uint32_t sid) {
    ImageFacts f;
    f.uid1 = 0x1000007A;
    f.uid2 = 0x100039CE;
    f.uid3 = sid;
    f.uidChecksum = bw::sis::uidChecksum(f.uid1, f.uid2, f.uid3);
    f.uidChecksumMatches = true;
    f.sis9Form = true;
    f.sid = sid;
    f.capabilities = kReadUserData;
    return f;
}

// The image is what the file's own header says. What the package declares about the file, such as
// its capabilities, is a separate field that callers set themselves.
InstallFile at(std::string target, std::optional<ImageFacts> image = std::nullopt,
               std::vector<Branch> branches = {}) {
    InstallFile f;
    f.target = std::move(target);
    f.image = image;
    f.branches = std::move(branches);
    return f;
}

// A package a hobbyist signs with a certificate of their own: the phone installs it after
// asking.
InstallInput soundInput() {
    InstallInput in;
    in.uid = kUid;
    in.vendor = "Jane Hobbyist";
    in.signing = Signing::SelfSigned;
    in.certificates = {{"CN=Jane Hobbyist", "2000-01-01 00:00:00", "2049-12-31 23:59:59"}};
    in.platforms = {0x101F7961};
    InstallFile app = at("!:\\sys\\bin\\app.exe", exe(kUid));
    // The package declares the same capability as the image holds. The two are checked separately:
    // a row below raises each one alone and expects the same finding.
    app.capabilities = kReadUserData;
    // The order is relied upon: tests change files[0] as the executable and files[3] as the file
    // in the private folder. The third entry lies in the private folder of another UID, yet its
    // import folder draws no finding.
    in.files = {app, at("!:\\resource\\apps\\app.rsc"),
                at("!:\\private\\10003a3f\\import\\apps\\app_reg.rsc"),
                at("!:\\private\\A0001234\\data.txt")};
    return in;
}

// Keeps the order of the findings, so comparing with a list also tests how they are sorted.
std::vector<std::string> rules(const std::vector<Finding>& findings) {
    std::vector<std::string> names;
    for (const Finding& f : findings) {
        names.push_back(f.rule);
    }
    return names;
}

// Gives the first finding of that rule, or null. The pointer leads into the caller's vector, so
// the vector must be kept in a variable for as long as the result is used.
const Finding* find(const std::vector<Finding>& findings, const std::string& rule) {
    for (const Finding& f : findings) {
        if (f.rule == rule) {
            return &f;
        }
    }
    return nullptr;
}

// This is the baseline for the rule table: a question about the supplier and a note on the
// platform, but no refusal. A finding added to it would be subtracted from every row below.
TEST(InstallCheck, SoundSelfSignedPackageIsAskedAbout) {
    const std::vector<Finding> findings = checkInstall(soundInput(), kDate);
    EXPECT_EQ(rules(findings), (std::vector<std::string>{"untrusted-supplier", "symbian-9"}));
    EXPECT_FALSE(refuses(findings));
    EXPECT_EQ(findings[0].severity, Severity::Asks);
    EXPECT_EQ(findings[1].text,
              "a Symbian OS 9 package: it installs on S60 3rd edition and later phones (Symbian OS "
              "9.1 and later); earlier phones refuse it; it names S60 3rd edition");
}

struct Row {
    const char* name;
    std::function<void(InstallInput&)> change;
    // The findings beyond those of the sound input, in the order given.
    std::vector<std::string> added;
    // When no finding is expected, the test returns before it looks at the severity, subject and
    // message, so those rows fill them with placeholders.
    Severity severity; // of the first one added
    std::string subject;
    std::string message; // of the first one added
};

class InstallRule : public testing::TestWithParam<Row> {};

// Applies one change to the sound input and compares the rules that are new against the baseline.
// A baseline rule that disappears is not compared, so a row need not mention it.
TEST_P(InstallRule, NamesWhatBreaksIt) {
    const Row& row = GetParam();
    InstallInput in = soundInput();
    row.change(in);
    const std::vector<Finding> base = checkInstall(soundInput(), kDate);
    const std::vector<Finding> findings = checkInstall(in, kDate);
    std::vector<std::string> added;
    for (const Finding& f : findings) {
        if (find(base, f.rule) == nullptr) {
            added.push_back(f.rule);
        }
    }
    // This has to stop the test on a mismatch, because the pointer found below is used without a
    // null check.
    ASSERT_EQ(added, row.added);
    if (row.added.empty()) {
        return;
    }
    const Finding* first = find(findings, row.added[0]);
    EXPECT_EQ(first->severity, row.severity);
    EXPECT_EQ(first->subject, row.subject);
    EXPECT_EQ(first->message, row.message);
    EXPECT_FALSE(first->text.empty());
    // Refusals are sorted first and the baseline has none, so the severity of the first added
    // finding decides whether the whole package is refused.
    EXPECT_EQ(refuses(findings), row.severity == Severity::Refused);
}

// The rows compare these texts for equality with the finding's message. An empty string in a row
// means that the finding carries no such message.
constexpr const char* kProtected =
    "Unable to install a protected application from an untrusted supplier";
constexpr const char* kAccess = "Required application access not granted";
constexpr const char* kCertificate = "Certificate error. Contact the application supplier.";

// Each row changes as little as it can, so that the finding has one cause. Rows that expect
// nothing mark the edge of a rule, next to the row that crosses it.
const Row kRows[] = {
    {"Unsigned",
     [](InstallInput& in) {
         in.signing = Signing::Unsigned;
         in.certificates.clear();
     },
     {"unsigned"},
     Severity::Refused,
     "the signature",
     ""},
    {"Expired",
     [](InstallInput& in) { in.certificates[0].notAfter = "2027-01-01 23:59:59"; },
     {"certificate-expired"},
     Severity::Refused,
     "the certificate of CN=Jane Hobbyist",
     kCertificate},
    {"ValidOnTheLastDay",
     [](InstallInput& in) { in.certificates[0].notAfter = "2027-01-02 00:00:01"; },
     {},
     Severity::Note,
     "",
     ""},
    {"NotYetValid",
     [](InstallInput& in) { in.certificates[0].notBefore = "2027-01-03 00:00:00"; },
     {"certificate-not-yet-valid"},
     Severity::Refused,
     "the certificate of CN=Jane Hobbyist",
     kCertificate},
    {"ProtectedUid",
     [](InstallInput& in) {
         in.uid = 0x10001234;
         // The data file moves along with the UID. No executable here has the SID 0x10001234, so
         // the absence of a private-folder finding shows that the package's own UID is enough to
         // own the folder.
         in.files[3].target = "!:\\private\\10001234\\data.txt";
     },
     {"protected-uid"},
     Severity::Refused,
     "UID 0x10001234",
     kProtected},
    {"ProtectedUidWithATrustedChain",
     [](InstallInput& in) {
         in.uid = 0x10001234;
         // With the same UID as the row before, a certificate chain turns the refusal into a mere
         // note about the signature.
         in.signing = Signing::Chain;
         in.files[3].target = "!:\\private\\10001234\\data.txt";
     },
     {"certificate-chain"},
     Severity::Note,
     "the signature",
     ""},
    {"TestUid",
     [](InstallInput& in) {
         in.uid = 0xE0001234;
         in.files[3].target = "!:\\private\\E0001234\\data.txt";
     },
     {"test-uid"},
     Severity::Note,
     "UID 0xE0001234",
     ""},
    {"UidOutsideEveryRange",
     [](InstallInput& in) {
         // A UID in none of the known ranges is noted but does not stop the installation.
         in.uid = 0x90001234;
         in.files[3].target = "!:\\private\\90001234\\data.txt";
     },
     {"unallocated-uid"},
     Severity::Note,
     "UID 0x90001234",
     ""},
    {"ProtectedSid",
     [](InstallInput& in) { in.files.push_back(at("!:\\sys\\bin\\helper.exe", exe(0x10005678))); },
     {"protected-sid"},
     Severity::Refused,
     "\"!:\\sys\\bin\\helper.exe\"",
     kProtected},
    {"ProtectedUidOfADllIsNoSid",
     [](InstallInput& in) {
         ImageFacts dll = exe(0x10005678);
         // The first UID turns the facts into those of a DLL. The third UID and SID, which get an
         // EXE refused in the row before, then draw no finding.
         dll.uid1 = 0x10000079;
         in.files.push_back(at("!:\\sys\\bin\\helper.dll", dll));
     },
     {},
     Severity::Note,
     "",
     ""},
    {"VendorId",
     [](InstallInput& in) { in.files[0].image->vid = 0x101FB657; },
     {"vendor-id"},
     Severity::Refused,
     "\"!:\\sys\\bin\\app.exe\"",
     ""},
    {"SystemCapabilityOfTheImage",
     [](InstallInput& in) { in.files[0].image->capabilities |= kAllFiles; },
     {"capabilities"},
     Severity::Refused,
     "\"!:\\sys\\bin\\app.exe\"",
     kAccess},
    {"SystemCapabilityDeclaredByThePackage",
     [](InstallInput& in) { in.files[0].capabilities |= kAllFiles; },
     {"capabilities"},
     Severity::Refused,
     "\"!:\\sys\\bin\\app.exe\"",
     kAccess},
    {"SystemCapabilityUnsigned",
     [](InstallInput& in) {
         in.signing = Signing::Unsigned;
         in.certificates.clear();
         // Both faults are refusals, and the one about the whole package is listed before the one
         // about a file. The subject and message checked are those of the first.
         in.files[0].image->capabilities |= kAllFiles;
     },
     {"unsigned", "capabilities"},
     Severity::Refused,
     "the signature",
     ""},
    {"ManufacturerCapabilityWithAChain",
     [](InstallInput& in) {
         in.signing = Signing::Chain;
         // The capability is noted rather than refused under a chain. The first finding is a note,
         // and the test then requires that nothing in the list refuses.
         in.files[0].image->capabilities |= kTcb;
     },
     {"certificate-chain", "manufacturer-capabilities"},
     Severity::Note,
     "the signature",
     ""},
    {"Location",
     [](InstallInput& in) { in.files[0].image->capabilities |= kLocationBit; },
     {"location"},
     Severity::Note,
     "\"!:\\sys\\bin\\app.exe\"",
     ""},
    {"InSysOutsideBin",
     [](InstallInput& in) { in.files.push_back(at("c:\\sys\\data.txt")); },
     {"sys-folder"},
     Severity::Refused,
     "\"c:\\sys\\data.txt\"",
     ""},
    {"ExecutableByNameOutsideBin",
     [](InstallInput& in) { in.files.push_back(at("c:\\apps\\a.EXE")); },
     {"binary-outside-sys-bin"},
     Severity::Refused,
     "\"c:\\apps\\a.EXE\"",
     ""},
    {"ExecutableByHeaderOutsideBin",
     [](InstallInput& in) { in.files.push_back(at("!:\\resource\\apps\\plugin.bin", exe(kUid))); },
     {"binary-outside-sys-bin"},
     Severity::Refused,
     "\"!:\\resource\\apps\\plugin.bin\"",
     ""},
    {"AnothersPrivateFolder",
     [](InstallInput& in) { in.files.push_back(at("c:\\private\\12345678\\a.txt")); },
     {"private-folder"},
     Severity::Refused,
     "\"c:\\private\\12345678\\a.txt\"",
     ""},
    {"PrivateFolderOfItsOwnExecutable",
     [](InstallInput& in) {
         in.files.push_back(at("!:\\sys\\bin\\second.exe", exe(0xA0005678)));
         // The folder belongs to the SID of the second executable, not to the package UID. It is
         // written in lower case to show that the match ignores case.
         in.files.push_back(at("!:\\private\\a0005678\\a.txt"));
     },
     {},
     Severity::Note,
     "",
     ""},
    {"ProgramsFileInResource",
     [](InstallInput& in) {
         InstallFile log = at("!:\\resource\\apps\\app.log");
         // A file the program creates itself has no data in the package. In the resource folder it
         // draws a note; the next row puts the same kind of file in the private folder and expects
         // none.
         log.hasData = false;
         log.createdByProgram = true;
         in.files.push_back(log);
     },
     {"resource-folder"},
     Severity::Note,
     "\"!:\\resource\\apps\\app.log\"",
     ""},
    {"ProgramsFileInItsPrivateFolder",
     [](InstallInput& in) {
         InstallFile log = at("!:\\private\\A0001234\\app.log");
         log.hasData = false;
         log.createdByProgram = true;
         in.files.push_back(log);
     },
     {},
     Severity::Note,
     "",
     ""},
    {"RomDrive",
     [](InstallInput& in) { in.files.push_back(at("z:\\resource\\apps\\b.rsc")); },
     {"rom-drive"},
     Severity::Refused,
     "\"z:\\resource\\apps\\b.rsc\"",
     ""},
    {"DuplicateExecutableOnAnotherDrive",
     [](InstallInput& in) { in.files.push_back(at("e:\\sys\\bin\\APP.exe", exe(0xA0005678))); },
     {"duplicate-executable"},
     Severity::Refused,
     "\"e:\\sys\\bin\\APP.exe\"",
     ""},
    {"SameNameInTwoArmsOfOneCondition",
     [](InstallInput& in) {
         // A branch is a condition and one of its arms. Arms 0 and 1 of condition 1 exclude each
         // other, so the two files are never both installed and may share a name.
         in.files[0].branches = {{1, 0}};
         in.files.push_back(at("!:\\sys\\bin\\app.exe", exe(kUid), {{1, 1}}));
     },
     {},
     Severity::Note,
     "",
     ""},
    {"SameNameUnderTwoConditions",
     [](InstallInput& in) {
         // Conditions 1 and 2 are independent and can both hold, so both files could be installed
         // under one name.
         in.files[0].branches = {{1, 0}};
         in.files.push_back(at("!:\\sys\\bin\\app.exe", exe(kUid), {{2, 0}}));
     },
     {"duplicate-executable"},
     Severity::Refused,
     "\"!:\\sys\\bin\\app.exe\"",
     ""},
    {"ImageUidChecksum",
     [](InstallInput& in) { in.files[0].image->uidChecksumMatches = false; },
     {"image-uid-checksum"},
     Severity::Refused,
     "\"!:\\sys\\bin\\app.exe\"",
     ""},
    {"ImageBeforeSymbian9",
     [](InstallInput& in) {
         // The SID is cleared as well because the header reader reports 0 for images of the
         // earlier layout.
         in.files[0].image->sis9Form = false;
         in.files[0].image->sid = 0;
     },
     {"image-before-symbian-9"},
     Severity::Note,
     "\"!:\\sys\\bin\\app.exe\"",
     ""},
    {"Patch",
     [](InstallInput& in) { in.type = kTypeSP; },
     {"type-sp"},
     Severity::Note,
     "type SP",
     "Update error"},
    {"PartialUpgrade",
     [](InstallInput& in) { in.type = kTypePU; },
     {"type-pu"},
     Severity::Note,
     "type PU",
     "Update error"},
    {"PreinstalledApplication",
     [](InstallInput& in) { in.type = kTypePA; },
     {"type-pa"},
     Severity::Note,
     "type PA",
     ""},
    {"PreinstalledPatch",
     [](InstallInput& in) { in.type = kTypePP; },
     {"type-pp"},
     Severity::Note,
     "type PP",
     ""},
    {"UnknownType",
     [](InstallInput& in) { in.type = 7; },
     {"type-unknown"},
     Severity::Refused,
     "type 7",
     ""},
    {"RomUpgradeSelfSigned",
     [](InstallInput& in) { in.flags = kFlagRomUpgrade; },
     {"rom-upgrade"},
     Severity::Note,
     "option RU",
     ""},
    {"Release6OnAnEarlierPhone",
     [](InstallInput& in) {
         in.generation = Generation::Release6;
         // The whole list is replaced, since the Symbian OS 9 folders of the sound input would be
         // refused in a package of this generation, as the next row shows.
         in.files = {at("!:\\system\\apps\\game\\game.app")};
     },
     {"release-6"},
     Severity::Note,
     "the package",
     ""},
    {"Release6LaidOutForSymbian9",
     [](InstallInput& in) { in.generation = Generation::Release6; },
     {"laid-out-for-symbian-9", "release-6"},
     Severity::Refused,
     "\"!:\\sys\\bin\\app.exe\"",
     ""},
};

INSTANTIATE_TEST_SUITE_P(Rules, InstallRule, testing::ValuesIn(kRows), bw::testsupport::CaseName());

TEST(InstallCheck, RefusalsComeFirstThenQuestionsThenNotes) {
    InstallInput in = soundInput();
    // The private data file stays in the folder of 0xA0001234. That is still the SID of app.exe,
    // so it adds no finding of its own.
    in.uid = 0xE0001234;              // a note
    in.files[0].image->vid = 0x70000; // refusals, found after the package's own findings
    in.files.push_back(at("c:\\private\\12345678\\a.txt"));
    EXPECT_EQ(rules(checkInstall(in, kDate)),
              (std::vector<std::string>{"vendor-id", "private-folder", "untrusted-supplier",
                                        "symbian-9", "test-uid"}));
}

TEST(InstallCheck, EmbeddedPackagesAreJudgedOnTheirOwn) {
    InstallInput in = soundInput();
    in.signing = Signing::Chain;
    InstallInput runtime = soundInput();
    runtime.uid = 0xA0005678;
    runtime.files[0].image->capabilities |= kAllFiles;
    // The folder follows the embedded package's new UID, as in the UID rows above, which leaves
    // the capability as the one fault.
    runtime.files[3].target = "!:\\private\\A0005678\\data.txt";
    in.embedded = {runtime};
    const std::vector<Finding> findings = checkInstall(in, kDate);
    // The outer package's chain vouches for nothing of the embedded one.
    EXPECT_EQ(rules(findings), (std::vector<std::string>{"capabilities", "untrusted-supplier",
                                                         "symbian-9", "certificate-chain"}));
    // The comparison above lets the test go on when it fails, so the size is asserted before the
    // elements are used by index.
    ASSERT_EQ(findings.size(), 4u);
    EXPECT_EQ(findings[0].subject, "the embedded package 0xA0005678: \"!:\\sys\\bin\\app.exe\"");
    EXPECT_EQ(findings[1].subject, "the embedded package 0xA0005678: the signature");
    // The platform note appears once, for the outer package, although the embedded one is built
    // for Symbian OS 9 too.
    EXPECT_EQ(findings[2].subject, "the package");
}

TEST(InstallCheck, PlatformsAreNamedAndUnknownOnesByNumber) {
    InstallInput in = soundInput();
    // The names must come in the order given here. The first one contains a comma itself, and the
    // last number is unknown and appears in hexadecimal.
    in.platforms = {0x102752AE, 0x20022E6D, 0x12345678};
    const std::vector<Finding> named = checkInstall(in, kDate);
    const Finding* f = find(named, "symbian-9");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(
        f->text.ends_with("it names S60 3rd edition, Feature Pack 2, Symbian^3, 0x12345678"))
        << f->text;
    in.platforms.clear();
    const std::vector<Finding> none = checkInstall(in, kDate);
    ASSERT_NE(find(none, "symbian-9"), nullptr);
    EXPECT_TRUE(find(none, "symbian-9")->text.ends_with("it names no platform"));
}

TEST(InstallCheck, SystemCapabilitiesAreNamed) {
    InstallInput in = soundInput();
    // The shift needs a 64-bit operand, as 40 is beyond the width of an int. The capabilities are
    // named in bit order, 0, 11 and 40; the user capability at bit 15, which the image also holds,
    // is left out.
    in.files[0].image->capabilities |= kAllFiles | kTcb | (std::uint64_t{1} << 40);
    const std::vector<Finding> findings = checkInstall(in, kDate);
    const Finding* f = find(findings, "capabilities");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->text,
              "capabilities beyond the user ones (TCB, AllFiles, capability 40), which need a "
              "trusted signature");
}

struct ImageRow {
    const char* name;
    std::size_t size;
    std::function<void(std::vector<std::uint8_t>&)> change;
    // When this is false the reader must return nothing, and the two flags after it are not looked
    // at.
    bool image;
    bool checksumMatches;
    bool sis9Form;
};

// Writes the low byte first: 0x1000007A becomes 7A 00 00 10. The four bytes must already exist, as
// nothing is appended.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The first bytes of an EXE built for Symbian OS 9: UIDs and their checksum, the image
// signature, the header layout in the flags, SID, vendor ID and capabilities.
std::vector<std::uint8_t> imageHeader(std::size_t size) {
    // The buffer is never shorter than a full header, so the writes below stay inside it even when
    // a shorter size is asked for. The cut to that size comes last.
    std::vector<std::uint8_t> b(std::max<std::size_t>(size, kImageHeaderBytes), 0);
    put32(b, 0, 0x1000007A);
    put32(b, 4, 0x100039CE);
    put32(b, 8, 0xE0001234);
    put32(b, 12, bw::sis::uidChecksum(0x1000007A, 0x100039CE, 0xE0001234));
    // In memory these bytes read "EPOC". The row without a signature overwrites the last of them,
    // at 0x13.
    put32(b, 0x10, 0x434F5045);
    // The highest byte of this word, at 0x2F, holds the layout number 2. Two rows set it to 0 and
    // 1 to get headers that are not of the Symbian OS 9 form.
    put32(b, 0x2C, 0x02000000);
    // One more than the third UID, so that a reader taking the SID from the wrong place is caught.
    put32(b, 0x80, 0xE0001235);
    put32(b, 0x84, 0x70000001);
    // The capability set is two words, the low one first: 0x0000A000 and 1 together make
    // 0x10000A000.
    put32(b, 0x88, 0x0000A000);
    put32(b, 0x8C, 0x00000001);
    b.resize(size);
    return b;
}

class ImageHeader : public testing::TestWithParam<ImageRow> {};

TEST_P(ImageHeader, FactsAreRead) {
    const ImageRow& row = GetParam();
    std::vector<std::uint8_t> bytes = imageHeader(row.size);
    row.change(bytes);
    const std::optional<ImageFacts> f = readImageFacts(bytes.data(), bytes.size());
    ASSERT_EQ(f.has_value(), row.image);
    if (!f) {
        return;
    }
    EXPECT_EQ(f->uid1, 0x1000007Au);
    EXPECT_EQ(f->uid3, 0xE0001234u);
    EXPECT_TRUE(f->isExe());
    // A wrong checksum does not make the bytes unreadable: the facts are still returned, with this
    // flag false.
    EXPECT_EQ(f->uidChecksumMatches, row.checksumMatches);
    EXPECT_EQ(f->sis9Form, row.sis9Form);
    // The rows with another layout still have these values in their bytes. The reader must report
    // zero because the fields have no such meaning there.
    EXPECT_EQ(f->sid, row.sis9Form ? 0xE0001235u : 0u);
    EXPECT_EQ(f->vid, row.sis9Form ? 0x70000001u : 0u);
    EXPECT_EQ(f->capabilities, row.sis9Form ? 0x10000A000ull : 0u);
}

const ImageRow kImageRows[] = {
    {"Symbian9Exe", kImageHeaderBytes, [](std::vector<std::uint8_t>&) {}, true, true, true},
    {"LongerFile", 4096, [](std::vector<std::uint8_t>&) {}, true, true, true},
    {"OneByteShort", kImageHeaderBytes - 1, [](std::vector<std::uint8_t>&) {}, false, false, false},
    {"NoSignature", kImageHeaderBytes, [](std::vector<std::uint8_t>& b) { b[0x13] = 'X'; }, false,
     false, false},
    {"BadUidChecksum", kImageHeaderBytes, [](std::vector<std::uint8_t>& b) { b[12] ^= 1; }, true,
     false, true},
    {"EarlierLayout", kImageHeaderBytes, [](std::vector<std::uint8_t>& b) { b[0x2F] = 0; }, true,
     true, false},
    {"CompressedHeaderLayout", kImageHeaderBytes, [](std::vector<std::uint8_t>& b) { b[0x2F] = 1; },
     true, true, false},
};

INSTANTIATE_TEST_SUITE_P(Images, ImageHeader, testing::ValuesIn(kImageRows),
                         bw::testsupport::CaseName());

// Code is an EXE or a DLL whose UID checksum holds; any other first UID is not.
TEST(InstallCheck, SoundCodeIsAnExeOrADllWhoseUidsHold) {
    const struct {
        const char* name;
        std::uint32_t uid1;
        bool checksumMatches;
        bool code;
    } rows[] = {
        {"exe", 0x1000007A, true, true},
        {"dll", 0x10000079, true, true},
        {"exe, checksum broken", 0x1000007A, false, false},
        {"dll, checksum broken", 0x10000079, false, false},
        {"another first UID", 0x10000037, true, false},
    };
    // Two fields decide the answer: the first UID must be that of an EXE or a DLL, and the
    // checksum must hold. The last row has a good checksum and still is not code.
    for (const auto& row : rows) {
        ImageFacts f;
        f.uid1 = row.uid1;
        f.uidChecksumMatches = row.checksumMatches;
        EXPECT_EQ(f.isSoundCode(), row.code) << row.name;
    }
}

TEST(InstallCheck, NoBytesAreNoImage) {
    EXPECT_FALSE(readImageFacts(nullptr, 0));
}

TEST(InstallCheck, DatesTheCalendarHasAreTaken) {
    // The year 2000 is a leap year because 400 divides it, while 1900 is not. The malformed rows
    // show that the digits, their number and the hyphens are all fixed and that nothing may
    // follow.
    const struct {
        const char* text = nullptr;
        std::optional<Date> date;
    } rows[] = {
        {"2027-01-02", Date{2027, 1, 2}},
        {"2024-02-29", Date{2024, 2, 29}},
        {"2000-02-29", Date{2000, 2, 29}},
        {"1999-12-31", Date{1999, 12, 31}},
        {"2023-02-29", std::nullopt},
        {"1900-02-29", std::nullopt},
        {"2027-04-31", std::nullopt},
        {"2027-13-01", std::nullopt},
        {"2027-00-10", std::nullopt},
        {"2027-01-00", std::nullopt},
        {"2027-1-02", std::nullopt},
        {"2027-01-02x", std::nullopt},
        {"2027/01/02", std::nullopt},
        {"20a7-01-02", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(parseDate(row.text), row.date) << row.text;
        // Valid dates must also print back to the same text, including the leading zeros of
        // "2027-01-02".
        if (row.date) {
            EXPECT_EQ(dateText(*row.date), row.text);
        }
    }
}

TEST(InstallCheck, TodayIsADateTheCalendarHas) {
    const Date d = today();
    // The round trip goes through the parser's calendar check, so a month or day out of range
    // would fail here.
    EXPECT_EQ(parseDate(dateText(d)), d);
    // This relies on the clock of the machine that runs the test being set.
    EXPECT_GE(d.year, 2026);
}

} // namespace
