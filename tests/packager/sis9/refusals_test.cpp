// SPDX-License-Identifier: GPL-3.0-or-later
// What a phone refuses in a whole Symbian OS 9 package: signing, certificate dates,
// capabilities, protected UIDs and data caging.
#include "tests/packager/sis9_hand.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

namespace {

using namespace bw::sis;
namespace sis9 = bw::sis9;
using namespace bw::sis9::handtest;

// Builds one-file packages by hand and checks the list of reasons for which a phone would refuse
// them. The certificate is taken from a stored signed package and put into a new chain field, and
// each row is then read with a chosen time, so the outcome does not depend on the machine's clock.
// Refusals are separate from damage: a package has to be whole, with ok set, before its refusals
// are compared.
constexpr std::int64_t k2000 = 946684800;  // before the certificate
constexpr std::int64_t k2010 = 1262304000; // while it is valid
constexpr std::int64_t k2026 = 1767225600; // after it expired
constexpr std::uint32_t kAllFiles = 1u << 11;
constexpr std::uint32_t kUserOnes = (1u << 13) | (1u << 15); // NetworkServices, ReadUserData

// The self-signed certificate of the signed reference package.
Bytes referenceCertificate() {
    const auto bytes = bw::testsupport::readBytes(std::string(BW_TEST_DATA) + "/sis9/test1.sisx");
    MemoryByteSource source(bytes);
    const sis9::ReadResult r = sis9::readPackage(source, 0);
    return r.package.controller.chains.empty() ? Bytes{}
                                               : r.package.controller.chains[0].certificateBytes;
}

Bytes chain(const Bytes& certificate) {
    // An array's elements carry no type word of their own, so the signature is left as its two
    // joined fields. The certificate chain is no array and keeps its full header.
    const Bytes signature =
        cat({field(T::SignatureAlgorithm, sis9::stringField(u"1.2.840.113549.1.1.5")),
             field(T::Blob, Bytes(64, 0))});
    return field(T::SignatureCertificateChain,
                 cat({array(T::Signature, {signature}),
                      field(T::CertificateChain, field(T::Blob, certificate))}));
}

TEST(Sis9Refusals, WhatAPhoneRefusesIsNamed) {
    const Bytes cert = referenceCertificate();
    ASSERT_FALSE(cert.empty());
    struct Row {
        const char* name;
        std::uint32_t uid;
        bool signedPackage;
        std::int64_t now;
        std::u16string target;
        std::uint32_t capabilities;
        std::vector<std::string> refusals;
    };
    // The rows vary a signed package read in 2010, when its certificate was valid, and each
    // refusal comes from one change. The rows with an empty list mark the borders: user
    // capabilities are allowed to a self-signed package, as are its own private folder, named
    // after its UID E0001234, and the import folder below another's. The upper-case a.EXE shows
    // that a binary is known by its ending in either case.
    const Row rows[] = {
        {"unsigned", kUid, false, k2010, u"!:\\sys\\bin\\a.exe", 0, {"unsigned"}},
        {"self-signed, user capabilities",
         kUid,
         true,
         k2010,
         u"!:\\sys\\bin\\a.exe",
         kUserOnes,
         {}},
        {"self-signed, AllFiles",
         kUid,
         true,
         k2010,
         u"!:\\sys\\bin\\a.exe",
         kAllFiles,
         {"self-signed with capabilities beyond the user ones (AllFiles)"}},
        {"expired",
         kUid,
         true,
         k2026,
         u"!:\\sys\\bin\\a.exe",
         0,
         {"the certificate of C=AU, ST=Some-State, O=Internet Widgits Pty Ltd expired on "
          "2017-08-22 16:15:29 UTC"}},
        {"not yet valid",
         kUid,
         true,
         k2000,
         u"!:\\sys\\bin\\a.exe",
         0,
         {"the certificate of C=AU, ST=Some-State, O=Internet Widgits Pty Ltd is valid only "
          "from 2007-08-25 16:15:29 UTC"}},
        {"protected UID",
         0x10001234,
         true,
         k2010,
         u"!:\\sys\\bin\\a.exe",
         0,
         {"self-signed with UID 0x10001234 of the protected range"}},
        {"in \\sys\\",
         kUid,
         true,
         k2010,
         u"c:\\sys\\data.txt",
         0,
         {"\"c:\\sys\\data.txt\" lies in \\sys\\ outside \\sys\\bin\\"}},
        {"binary elsewhere",
         kUid,
         true,
         k2010,
         u"c:\\apps\\a.EXE",
         0,
         {"\"c:\\apps\\a.EXE\" is a binary outside \\sys\\bin\\"}},
        {"another's private folder",
         kUid,
         true,
         k2010,
         u"c:\\private\\12345678\\a.txt",
         0,
         {"\"c:\\private\\12345678\\a.txt\" lies in the private folder of another process"}},
        {"its own private folder", kUid, true, k2010, u"c:\\private\\E0001234\\a.txt", 0, {}},
        {"another's import folder",
         kUid,
         true,
         k2010,
         u"!:\\private\\10003a3f\\import\\apps\\a_reg.rsc",
         0,
         {}},
    };
    for (const Row& row : rows) {
        const Bytes file = fileDescription(kAbcHash, 3, 0, row.target, row.capabilities);
        // The row's UID goes into both the controller and the header, because a difference between
        // them would be a problem and the package would no longer be ok.
        const Bytes body = controller(row.uid, installBlock({}, {}, {file}),
                                      row.signedPackage ? chain(cert) : Bytes{});
        const sis9::ReadResult r = read(package(row.uid, body, {{'a', 'b', 'c'}}), row.now);
        // The data "abc" matches the described hash and size, so the package stays whole even in
        // the rows that are refused.
        ASSERT_TRUE(r.ok) << row.name << ": " << r.error;
        // The whole list is compared, so a refusal too many fails the row just as a missing one
        // does.
        EXPECT_EQ(r.refusals, row.refusals) << row.name;
    }
}

} // namespace
