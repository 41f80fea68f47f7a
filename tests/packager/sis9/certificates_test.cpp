// SPDX-License-Identifier: GPL-3.0-or-later
// The listing's reading of a signature's certificate chain: names, validity, and the refusals.
#include "packager/sis9/der.h"
#include "packager/sis9/reader_controller.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

namespace {

using bw::sis9::Certificate;
using Bytes = std::vector<std::uint8_t>;

// Checks how readCertificates turns a run of DER certificates laid end to end into Certificate
// entries. A certificate loaded from the test data is joined into sound and damaged chains, and
// another is assembled element by element to reach the limit on DER elements. A fault comes back
// as the error text of the last entry, with the entries before it intact, so the tests check the
// entry count, the last entry, then the earlier ones. An empty read of the stored file stops a
// test before a chain is built.
Bytes rsaCertificate() {
    return bw::testsupport::readBytes(std::string(BW_TEST_DATA) + "/sis9/rsa-cer.der");
}

// Puts the parts one after another with no separator or count, so the reader has to find where
// each certificate ends from its own DER length.
Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

TEST(Sis9Certificates, NamesAndValidityInStoredOrder) {
    const Bytes cert = rsaCertificate();
    ASSERT_FALSE(cert.empty());
    const std::vector<Certificate> chain = bw::sis9::detail::readCertificates(joined({cert, cert}));
    ASSERT_EQ(chain.size(), 2u);
    for (const Certificate& c : chain) {
        EXPECT_EQ(c.error, "");
        EXPECT_EQ(c.subject, "C=FI, O=Test Org, CN=Test RSA");
        EXPECT_EQ(c.issuer, "C=FI, O=Test Org, CN=Test RSA");
        EXPECT_EQ(c.notBefore, "2026-12-26 01:44:26");
        EXPECT_EQ(c.notAfter, "2036-12-23 01:44:26");
    }
}

// Each damaged chain gives one entry per certificate read, the last one with the fault.
TEST(Sis9Certificates, DamagedChainsEndAtTheFault) {
    const Bytes cert = rsaCertificate();
    ASSERT_FALSE(cert.empty());
    // The second certificate starts right after the first, so its offset in the error text equals
    // the size of one certificate.
    const std::string second = std::to_string(cert.size());
    Bytes seventeen;
    for (int i = 0; i < 17; ++i) {
        seventeen = joined({seventeen, cert});
    }
    Bytes longLength = cert;
    longLength[1] = 0x85; // five length bytes
    struct Row {
        const char* what;
        Bytes chain;
        std::size_t entries;
        std::string error;
    };
    // Two kinds of fault are told apart: bytes that do not frame a complete DER sequence, and a
    // well-framed sequence whose content is no certificate. The seventeenth certificate is sound,
    // yet its entry carries only the limit's error.
    const Row rows[] = {
        {"not a sequence", {0x02, 0x01, 0x00}, 1, "no DER certificate at byte 0 of the chain"},
        {"cut short", Bytes(cert.begin(), cert.begin() + 10), 1,
         "no DER certificate at byte 0 of the chain"},
        {"a second one cut short", joined({cert, Bytes(cert.begin(), cert.begin() + 10)}), 2,
         "no DER certificate at byte " + second + " of the chain"},
        {"a length of five bytes", longLength, 1, "no DER certificate at byte 0 of the chain"},
        {"an indefinite length", joined({cert, {0x30, 0x80, 0x00, 0x00}}), 2,
         "no DER certificate at byte " + second + " of the chain"},
        {"a sequence that is no certificate", joined({cert, {0x30, 0x03, 0x02, 0x01, 0x00}}), 2,
         "the certificate at byte " + second + " of the chain cannot be read"},
        {"an empty sequence",
         {0x30, 0x00},
         1,
         "the certificate at byte 0 of the chain cannot be read"},
        {"more than sixteen", seventeen, 17, "more than 16 certificates"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<Certificate> chain = bw::sis9::detail::readCertificates(row.chain);
        ASSERT_EQ(chain.size(), row.entries);
        EXPECT_EQ(chain.back().error, row.error);
        EXPECT_EQ(chain.back().subject, "");
        // Writing i + 1 < size() leaves out the last entry without subtracting from an unsigned
        // size.
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            EXPECT_EQ(chain[i].error, "");
            EXPECT_EQ(chain[i].subject, "C=FI, O=Test Org, CN=Test RSA");
        }
    }
}

// A certificate whose issuer repeats one attribute `count` times.
Bytes certificateWithIssuer(std::size_t count) {
    namespace der = bw::sis::der;
    const Bytes attribute = der::set({der::sequence({der::oid("2.5.4.3"), der::utf8("x")})});
    Bytes names;
    for (std::size_t i = 0; i < count; ++i) {
        names.insert(names.end(), attribute.begin(), attribute.end());
    }
    const Bytes subject = der::sequence({attribute});
    // UTCTime has a two-digit year: 260101000000Z must be read back as 2026-01-01 00:00:00.
    const Bytes time = der::element(bw::sis::der::kUtcTime, Bytes{'2', '6', '0', '1', '0', '1', '0',
                                                                  '0', '0', '0', '0', '0', 'Z'});
    // The certificate ends at the subject, without version or public key, and must still be
    // readable. The issuer goes through element() because names is already one encoded run.
    return der::sequence({der::sequence({der::smallInteger(1), der::sequence({der::null()}),
                                         der::element(bw::sis::der::kSequence, names),
                                         der::sequence({time, time}), subject}),
                          der::sequence({der::null()}), der::bitString({0})});
}

// The walk stays within the DER reader's element limit, however many names a certificate has.
TEST(Sis9Certificates, ElementsBeyondTheLimitAreRefused) {
    const std::size_t withinLimit = 10;
    // Four elements per attribute: the set, the pair, its type and its value.
    const std::size_t beyondLimit = bw::sis::kDerMaxElements / 4 + 1;
    const auto small = bw::sis9::detail::readCertificates(certificateWithIssuer(withinLimit));
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0].error, "");
    EXPECT_EQ(small[0].subject, "CN=x");
    EXPECT_EQ(small[0].notBefore, "2026-01-01 00:00:00");
    // The division rounds down, so one more attribute is needed to pass the limit: a limit of 10
    // would give 10 / 4 + 1 = 3 attributes and 12 elements.
    const auto large = bw::sis9::detail::readCertificates(certificateWithIssuer(beyondLimit));
    ASSERT_EQ(large.size(), 1u);
    EXPECT_EQ(large[0].error, "the certificate at byte 0 of the chain cannot be read");
}

} // namespace
