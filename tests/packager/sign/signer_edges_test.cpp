// SPDX-License-Identifier: GPL-3.0-or-later
// The signer's rare cases, which ordinary keys and packages almost never reach: a signature
// whose leading byte is zero, a damaged DSA key, a signature named for one algorithm and made
// with another, and the PEM text other tools expect.
#include "packager/sign/certificate.h"
#include "packager/sign/keys.h"
#include "packager/sign/makecert.h"
#include "packager/sign/pem.h"
#include "packager/sign/signer.h"
#include "packager/sis9/der.h"
#include "tests/packager/sign/signsis_run.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

namespace {

using namespace bw::sis;
using bw::signsistest::contains;
using bw::signsistest::signsis;
using bw::testsupport::readBytes;
namespace fs = std::filesystem;

const std::string kData = std::string(BW_TEST_DATA) + "/sis9/";

// About one message in 256 signs to a value below 2^(8(k-1)): its first byte is zero, and the
// signature must still be as wide as the modulus, as the phone reads it.
TEST(SignerEdges, RsaSignatureWithALeadingZeroKeepsTheModulusWidth) {
    const KeyResult key = readPrivateKey(readBytes(kData + "rsa-pkcs1.der"), "");
    ASSERT_EQ(key.fault, KeyFault::None) << key.error;
    std::vector<Certificate> chain;
    std::string error;
    ASSERT_TRUE(readCertificates(readBytes(kData + "rsa.cer"), chain, error)) << error;
    const std::size_t width = (chain[0].keyBits() + 7) / 8;
    bool found = false;
    for (std::uint32_t i = 0; i < 8192 && !found; ++i) {
        const Bytes message{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                            static_cast<std::uint8_t>(i >> 16)};
        SignatureValue signature;
        ASSERT_TRUE(signData(key.key, message.data(), message.size(), signature, error)) << error;
        ASSERT_EQ(signature.blob.size(), width) << i;
        if (signature.blob[0] != 0) {
            continue;
        }
        found = true;
        EXPECT_TRUE(verifyData(chain[0], signature, message.data(), message.size())) << i;
        // Without its leading zero it is no signature of this key's width.
        SignatureValue narrow = signature;
        narrow.blob.erase(narrow.blob.begin());
        EXPECT_FALSE(verifyData(chain[0], narrow, message.data(), message.size())) << i;
    }
    EXPECT_TRUE(found) << "no message signed to a value with a leading zero byte";
}

// A DSA key whose private value was altered still has sound numbers, but its signatures do not
// verify against its certificate: signsis checks before it writes, and writes nothing.
TEST(SignerEdges, DamagedDsaKeyGivesNoPackage) {
    const KeyResult good = readPrivateKey(readBytes(kData + "dsa-trad.der"), "");
    ASSERT_EQ(good.fault, KeyFault::None) << good.error;
    ASSERT_EQ(good.key.type, KeyType::Dsa);
    DsaNumbers altered = good.key.dsa;
    altered.x.back() ^= 2;
    ASSERT_TRUE(dsaNumbersSound(altered));
    bw::testsupport::TempFolder dir;
    ASSERT_TRUE(dir.made());
    const fs::path keyFile = dir.path() / "damaged-dsa.der";
    ASSERT_TRUE(bw::testsupport::writeFile(
        keyFile, der::sequence({der::smallInteger(0), der::integer(altered.p),
                                der::integer(altered.q), der::integer(altered.g),
                                der::integer(altered.y), der::integer(altered.x)})));
    const KeyResult read = readPrivateKey(readBytes(keyFile), "");
    ASSERT_EQ(read.fault, KeyFault::None) << read.error;
    const fs::path out = dir.path() / "out.sisx";
    const auto run =
        signsis({kData + "test1.sis", out.string(), kData + "dsa.cer", keyFile.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "does not verify: the key is damaged")) << run.err;
    EXPECT_FALSE(fs::exists(out));
    // The sound key signs the same package.
    const auto sound =
        signsis({kData + "test1.sis", out.string(), kData + "dsa.cer", kData + "dsa-trad.der"});
    EXPECT_EQ(sound.status, 0) << sound.err;
}

// A signature is judged by the algorithm it names and the key of its certificate together.
TEST(SignerEdges, TheNamedAlgorithmMustBeTheOneOfTheKey) {
    struct Row {
        const char* name;
        const char* key;
        const char* certificate;
        const char* namedAs; // empty: as signed
        bool verifies;
    };
    const Row rows[] = {
        {"RSA as signed", "rsa-pkcs1.der", "rsa.cer", "", true},
        {"DSA as signed", "dsa-trad.der", "dsa.cer", "", true},
        {"RSA named DSA", "rsa-pkcs1.der", "rsa.cer", kSha1WithDsaOid, false},
        {"DSA named RSA", "dsa-trad.der", "dsa.cer", kSha1WithRsaOid, false},
        {"RSA named SHA-256", "rsa-pkcs1.der", "rsa.cer", "1.2.840.113549.1.1.11", false},
    };
    const Bytes message{'s', 'i', 's'};
    for (const Row& row : rows) {
        const KeyResult key = readPrivateKey(readBytes(kData + row.key), "");
        ASSERT_EQ(key.fault, KeyFault::None) << row.name;
        std::vector<Certificate> chain;
        std::string error;
        ASSERT_TRUE(readCertificates(readBytes(kData + row.certificate), chain, error)) << error;
        SignatureValue signature;
        ASSERT_TRUE(signData(key.key, message.data(), message.size(), signature, error)) << error;
        EXPECT_EQ(signature.oid, key.key.type == KeyType::Rsa ? kSha1WithRsaOid : kSha1WithDsaOid)
            << row.name;
        if (*row.namedAs != '\0') {
            signature.oid = row.namedAs;
        }
        EXPECT_EQ(verifyData(chain[0], signature, message.data(), message.size()), row.verifies)
            << row.name;
    }
}

// Other tools read PEM bodies of 64 columns, the last line shorter, and nothing else.
TEST(SignerEdges, PemLinesAreSixtyFourColumns) {
    for (const std::size_t size : {0u, 1u, 47u, 48u, 49u, 96u, 1000u}) {
        Bytes body(size);
        for (std::size_t i = 0; i < size; ++i) {
            body[i] = static_cast<std::uint8_t>(i * 7);
        }
        const std::string text = writePem("CERTIFICATE", body);
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            ASSERT_NE(end, std::string::npos) << size;
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front(), "-----BEGIN CERTIFICATE-----");
        EXPECT_EQ(lines.back(), "-----END CERTIFICATE-----");
        const std::size_t full = size / 48; // 48 bytes make 64 characters
        EXPECT_EQ(lines.size(), 2 + full + (size % 48 != 0 ? 1 : 0)) << size;
        for (std::size_t k = 1; k + 1 < lines.size(); ++k) {
            EXPECT_EQ(lines[k].size(), k <= full ? 64u : (size % 48 + 2) / 3 * 4) << size;
        }
        std::vector<PemBlock> blocks;
        std::string error;
        ASSERT_TRUE(readPem(Bytes(text.begin(), text.end()), blocks, error)) << error;
        EXPECT_EQ(blocks.at(0).body, body) << size;
    }
}

} // namespace
