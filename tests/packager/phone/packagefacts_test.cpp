// SPDX-License-Identifier: GPL-3.0-or-later
// What a phone makes of a read Symbian OS 9 or release-6 package: signing, certificate dates,
// capabilities, protected UIDs and SIDs, data caging and executable names, on packages built
// field by field and on the reference packages.
#include "packager/format/crc.h"
#include "packager/phone/packagefacts.h"
#include "packager/phone/verdict.h"
#include "packager/sis9/sha1.h"
#include "tests/packager/sis9_hand.h"
#include "tests/support/files.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace bw::sis;
namespace sis9 = bw::sis9;
namespace phone = bw::phone;
using namespace bw::sis9::handtest;

const phone::Date k2000{2000, 1, 1}; // before the reference certificate
const phone::Date k2010{2010, 1, 1}; // while it is valid
const phone::Date k2026{2026, 1, 1}; // after it expired
// Capability n is bit n of the mask, so AllFiles at 11 gives 0x800 and the two user ones together
// give 0xA000.
constexpr std::uint32_t kAllFiles = 1u << 11;
constexpr std::uint32_t kUserOnes = (1u << 13) | (1u << 15); // NetworkServices, ReadUserData

// The name is relative to the sis9 test data and may hold a folder of its own, as in
// "symbian/testif.sis".
Bytes load(const std::string& name) {
    return bw::testsupport::readBytes(std::string(BW_TEST_DATA) + "/sis9/" + name);
}

// The findings on a Symbian OS 9 package, read from its bytes.
std::vector<phone::Finding> check(const Bytes& bytes, const phone::Date& date) {
    // The source has to live through both steps: describePackage takes it again beside the parsed
    // package. A failed read is recorded with EXPECT and not ASSERT, because a GoogleTest ASSERT
    // needs a function that returns void; the checks then go on with whatever was parsed.
    MemoryByteSource source(bytes);
    const sis9::ReadResult r = sis9::readPackage(source);
    EXPECT_TRUE(r.ok) << r.error;
    return phone::checkInstall(phone::describePackage(source, r.package), date);
}

// The refusals, one line each.
std::vector<std::string> refusals(const std::vector<phone::Finding>& findings) {
    // Findings of a lesser severity are dropped and the order is kept, so a caller that compares
    // the whole list also pins the order in which the refusals are reported.
    std::vector<std::string> lines;
    for (const phone::Finding& f : findings) {
        if (f.severity == phone::Severity::Refused) {
            lines.push_back(phone::findingLine(f));
        }
    }
    return lines;
}

// The severity is not looked at: a true result may come from a refusal or a milder finding, and a
// false one means that no finding of any severity names the rule.
bool has(const std::vector<phone::Finding>& findings, const std::string& rule) {
    for (const phone::Finding& f : findings) {
        if (f.rule == rule) {
            return true;
        }
    }
    return false;
}

// The self-signed certificate of the signed reference package.
Bytes referenceCertificate() {
    // An empty result stands for a package without a certificate chain. The tests that use it
    // assert that it is not empty before they build anything, so a bad data file is not mistaken
    // for a wrong verdict.
    const Bytes bytes = load("test1.sisx");
    MemoryByteSource source(bytes);
    const sis9::ReadResult r = sis9::readPackage(source);
    return r.package.controller.chains.empty() ? Bytes{}
                                               : r.package.controller.chains[0].certificateBytes;
}

// Wraps a real certificate with a made-up signature of 64 zero bytes. The dates and the name in
// the findings come from the certificate, and rows that expect no refusal rely on the signature
// value not being judged here. The array of signatures goes before the certificates.
Bytes chain(const Bytes& certificate) {
    const Bytes signature =
        cat({field(T::SignatureAlgorithm, sis9::stringField(u"1.2.840.113549.1.1.5")),
             field(T::Blob, Bytes(64, 0))});
    return field(T::SignatureCertificateChain,
                 cat({array(T::Signature, {signature}),
                      field(T::CertificateChain, field(T::Blob, certificate))}));
}

// Gives the digest as Bytes, the form in which fileDescription takes the hash of a file's content.
Bytes sha1(const Bytes& bytes) {
    sis9::Sha1 sha;
    sha.update(bytes.data(), bytes.size());
    const auto digest = sha.finish();
    return Bytes(digest.begin(), digest.end());
}

// Stores the value lowest byte first, so 0x1000007A at 0 becomes 7A 00 00 10. The buffer must
// already reach at + 4, since nothing is appended.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The first bytes of an EXE built for Symbian OS 9 with this SID, vendor ID and capabilities.
Bytes image(std::uint32_t sid, std::uint32_t vid, std::uint32_t caps) {
    // The buffer starts as zeros and covers the whole header plus 16 bytes, so a field that is not
    // set below reads as 0.
    Bytes b(phone::kImageHeaderBytes + 16, 0);
    put32(b, 0, 0x1000007A);
    put32(b, 4, 0x100039CE);
    put32(b, 8, sid);
    // The checksum is worked out from the same three words that were just stored, so a row can
    // change the SID and the header still agrees with itself.
    put32(b, 12, bw::sis::uidChecksum(0x1000007A, 0x100039CE, sid));
    put32(b, 0x10, 0x434F5045);
    put32(b, 0x2C, 0x02000000);
    // The SID appears twice, as the third UID at 8 and again here, followed by the vendor ID and
    // the capability mask. Both places get the same value, so a finding on the SID does not stem
    // from a mismatch.
    put32(b, 0x80, sid);
    put32(b, 0x84, vid);
    put32(b, 0x88, caps);
    return b;
}

// Each row becomes a package with one file holding "abc". The complete list of refusals is
// compared, so an extra refusal fails a row just as a missing one does.
TEST(PackageFacts, WhatAPhoneRefusesIsNamed) {
    const Bytes cert = referenceCertificate();
    ASSERT_FALSE(cert.empty());
    struct Row {
        const char* name;
        std::uint32_t uid;
        bool signedPackage;
        phone::Date date;
        std::uint32_t capabilities;
        std::u16string target;
        std::vector<std::string> refusals;
    };
    const Row rows[] = {
        {"unsigned",
         kUid,
         false,
         k2010,
         0,
         u"!:\\sys\\bin\\a.exe",
         {"the signature: unsigned: a Symbian OS 9 phone installs only a signed package"}},
        {"self-signed, user capabilities",
         kUid,
         true,
         k2010,
         kUserOnes,
         u"!:\\sys\\bin\\a.exe",
         {}},
        {"self-signed, AllFiles",
         kUid,
         true,
         k2010,
         kAllFiles,
         u"!:\\sys\\bin\\a.exe",
         {"\"!:\\sys\\bin\\a.exe\": capabilities beyond the user ones (AllFiles), which need a "
          "trusted signature (the phone says \"Required application access not granted\")"}},
        {"expired",
         kUid,
         true,
         k2026,
         0,
         u"!:\\sys\\bin\\a.exe",
         {"the certificate of C=AU, ST=Some-State, O=Internet Widgits Pty Ltd: expired on "
          "2017-08-22 16:15:29 UTC, before 2026-01-01 (the phone says \"Certificate error. "
          "Contact the application supplier.\")"}},
        {"not yet valid",
         kUid,
         true,
         k2000,
         0,
         u"!:\\sys\\bin\\a.exe",
         {"the certificate of C=AU, ST=Some-State, O=Internet Widgits Pty Ltd: valid only from "
          "2007-08-25 16:15:29 UTC, after 2000-01-01 (the phone says \"Certificate error. "
          "Contact the application supplier.\")"}},
        {"protected UID",
         0x10001234,
         true,
         k2010,
         0,
         u"!:\\sys\\bin\\a.exe",
         {"UID 0x10001234: in the protected range 0x00000000-0x7FFFFFFF, which needs a trusted "
          "signature (the phone says \"Unable to install a protected application from an "
          "untrusted supplier\")"}},
        {"in \\sys\\",
         kUid,
         true,
         k2010,
         0,
         u"c:\\sys\\data.txt",
         {"\"c:\\sys\\data.txt\": lies in \\sys\\ outside \\sys\\bin\\: only the installer's own "
          "files go there"}},
        {"binary elsewhere",
         kUid,
         true,
         k2010,
         0,
         u"c:\\apps\\a.EXE",
         {"\"c:\\apps\\a.EXE\": an executable outside \\sys\\bin\\: the phone loads code from "
          "\\sys\\bin\\ only"}},
        {"another's private folder",
         kUid,
         true,
         k2010,
         0,
         u"c:\\private\\12345678\\a.txt",
         {"\"c:\\private\\12345678\\a.txt\": lies in the private folder of another program (SID "
          "0x12345678): a package writes only to the private folders of its own programs and to "
          "the import folders of others"}},
        {"\\private\\ itself",
         kUid,
         true,
         k2010,
         0,
         u"c:\\private\\a.txt",
         {"\"c:\\private\\a.txt\": lies in \\private\\ itself, outside every program's private "
          "folder: a package writes only to the private folders of its own programs and to the "
          "import folders of others"}},
        {"its own private folder", kUid, true, k2010, 0, u"c:\\private\\E0001234\\a.txt", {}},
        {"another's import folder",
         kUid,
         true,
         k2010,
         0,
         u"!:\\private\\10003a3f\\import\\apps\\a_reg.rsc",
         {}},
    };
    for (const Row& row : rows) {
        // The 3 is the length of "abc" and the 0 the index of the package's one data block. The
        // capabilities are declared in the description, because this content has no executable
        // header to carry them.
        const Bytes file = fileDescription(kAbcHash, 3, 0, row.target, row.capabilities);
        const Bytes body = controller(row.uid, installBlock({}, {}, {file}),
                                      row.signedPackage ? chain(cert) : Bytes{});
        EXPECT_EQ(refusals(check(package(row.uid, body, {{'a', 'b', 'c'}}), row.date)),
                  row.refusals)
            << row.name;
    }
}

// Here the file content is a real header made by image(), and the package itself keeps kUid, a
// valid date and an allowed target. Whatever is refused must therefore come from the header.
TEST(PackageFacts, ExecutablesAreJudgedByTheirHeaders) {
    const Bytes cert = referenceCertificate();
    ASSERT_FALSE(cert.empty());
    struct Row {
        const char* name;
        std::uint32_t sid, vid, caps;
        std::vector<std::string> rules; // of the refusals
    };
    // The SID 0x10005678 lies below 0x80000000 and so in the protected range, although the package
    // UID does not. A vendor ID of 0 passes, while a nonzero one is refused under this self-signed
    // certificate.
    const Row rows[] = {
        {"sound", kUid, 0, kUserOnes, {}},
        {"protected SID", 0x10005678, 0, 0, {"protected-sid"}},
        {"vendor ID", kUid, 0x101FB657, 0, {"vendor-id"}},
        {"system capability", kUid, 0, kAllFiles, {"capabilities"}},
    };
    for (const Row& row : rows) {
        // The package declares no capabilities: they are found in the image itself.
        const Bytes data = image(row.sid, row.vid, row.caps);
        // Hash and length are taken from the image of this row, since both change with its
        // content.
        const Bytes file = fileDescription(sha1(data), data.size(), 0, u"!:\\sys\\bin\\app.exe");
        const Bytes body = controller(kUid, installBlock({}, {}, {file}), chain(cert));
        // Rule names are compared instead of full lines, so the wording of the messages is left to
        // the table in the test above.
        std::vector<std::string> rules;
        for (const phone::Finding& f : check(package(kUid, body, {data}), k2010)) {
            if (f.severity == phone::Severity::Refused) {
                rules.push_back(f.rule);
            }
        }
        EXPECT_EQ(rules, row.rules) << row.name;
    }
}

TEST(PackageFacts, ExecutablesInArmsOfOneConditionMayShareTheirName) {
    const Bytes cert = referenceCertificate();
    ASSERT_FALSE(cert.empty());
    // This is the condition of the IF, the constant 1. All the conditions below start with it, so
    // the cases differ in structure and not in what they evaluate to.
    const Bytes one = field(T::Expression, cat({word(16), word(1)}));
    // Each arm installs the same name with the same content but its own data index, 0 or 1, which
    // is why the packages below carry "abc" twice.
    const auto arm = [](std::uint32_t index) {
        return installBlock({}, {}, {fileDescription(kAbcHash, 3, index, u"!:\\sys\\bin\\a.dll")});
    };
    // IF 1 ... ELSE ... ENDIF: one of the two installs.
    const Bytes ifElse = cat(
        {one, field(T::InstallBlock, arm(0)),
         array(T::ElseIf,
               {cat({field(T::Expression,
                           cat({word(9), word(0), field(T::Expression, cat({word(16), word(0)}))})),
                     field(T::InstallBlock, arm(1))})})});
    // Two conditions one after the other: both may install.
    const Bytes first = cat({one, field(T::InstallBlock, arm(0)), array(T::ElseIf, {})});
    // The condition equals that of the first block, yet the two blocks are separate, so neither
    // shuts the other out and the shared name counts as a duplicate.
    const Bytes second = cat({one, field(T::InstallBlock, arm(1)), array(T::ElseIf, {})});
    const Bytes abc{'a', 'b', 'c'};
    const Bytes exclusive =
        package(kUid, controller(kUid, installBlock({}, {ifElse}), chain(cert)), {abc, abc});
    const Bytes both =
        package(kUid, controller(kUid, installBlock({}, {first, second}), chain(cert)), {abc, abc});
    EXPECT_FALSE(has(check(exclusive, k2010), "duplicate-executable"));
    EXPECT_TRUE(has(check(both, k2010), "duplicate-executable"));
}

// The description of a null file (FN): named only, for the program to create.
Bytes nullFile(const std::u16string& target) {
    // The fields must come in the order in which the reader takes them. With no content to
    // describe, the hash holds an empty blob and the numbers at the end, two of 64 bits and one of
    // 32, are zero.
    Bytes body = cat({sis9::stringField(target), field(T::String, {}),
                      field(T::Hash, cat({word(1), field(T::Blob, {})})), word(8), word(0)});
    sis9::appendU64(body, 0);
    sis9::appendU64(body, 0);
    sis9::appendU32(body, 0);
    return body;
}

TEST(PackageFacts, FilesForTheProgramToCreateAreNamed) {
    const Bytes cert = referenceCertificate();
    ASSERT_FALSE(cert.empty());
    // The package is built without a data block, as a file that the program creates has none to
    // refer to.
    const auto findings = [&](const std::u16string& target) {
        const Bytes body = controller(kUid, installBlock({}, {}, {nullFile(target)}), chain(cert));
        return check(package(kUid, body), k2010);
    };
    EXPECT_TRUE(has(findings(u"!:\\resource\\apps\\a.log"), "resource-folder"));
    EXPECT_FALSE(has(findings(u"!:\\private\\E0001234\\a.log"), "resource-folder"));
}

TEST(PackageFacts, ReferencePackagesAreJudged) {
    // One package can break several rules at once, and an expired certificate does not hide the
    // findings on the UID or the supplier.
    const std::vector<phone::Finding> signed2026 = check(load("test1.sisx"), k2026);
    EXPECT_TRUE(has(signed2026, "certificate-expired"));
    EXPECT_TRUE(has(signed2026, "protected-uid"));
    EXPECT_TRUE(has(signed2026, "untrusted-supplier"));
    EXPECT_FALSE(has(signed2026, "unsigned"));
    EXPECT_FALSE(has(check(load("test1.sisx"), k2010), "certificate-expired"));
    // UID 0x07357010 is below 0x80000000, hence protected. The missing signature does not end the
    // checks: both refusals are listed, the signature first.
    EXPECT_EQ(refusals(check(load("test1.sis"), k2010)),
              (std::vector<std::string>{
                  "the signature: unsigned: a Symbian OS 9 phone installs only a signed package",
                  "UID 0x07357010: in the protected range 0x00000000-0x7FFFFFFF, which needs a "
                  "trusted signature (the phone says \"Unable to install a protected application "
                  "from an untrusted supplier\")"}));
    // testif drops files into another package's import folder only: that is allowed. The
    // package it embeds is judged by its own signature, which it lacks.
    const std::vector<phone::Finding> testif = check(load("symbian/testif.sis"), k2010);
    EXPECT_FALSE(has(testif, "private-folder"));
    // A finding on an embedded package starts with that package's UID, which tells it apart from
    // one on the outer package. The line is searched for, not compared as a list, so other
    // refusals may stand beside it.
    const std::vector<std::string> lines = refusals(testif);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "the embedded package 0x80000002: the signature: unsigned: a Symbian OS 9 "
                        "phone installs only a signed package"),
              lines.end());
}

} // namespace
