// SPDX-License-Identifier: GPL-3.0-or-later
// The bounded DER reader, PEM and base64, and the keys and certificates read with them.
#include "packager/sign/certificate.h"
#include "packager/sign/keys.h"
#include "packager/sign/pem.h"
#include "packager/sign/signer.h"
#include "packager/sis9/der.h"
#include "tests/support/files.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace bw::sis;
using bw::testsupport::readBytes;

// Checks reading from the bytes upward: DER elements and their limits, then base64 and PEM, then
// private keys and certificates built on both. Hand-made byte strings cover the faults, while
// fixture files under this folder cover real forms of the same keys. Key tests do not stop at
// parsing; they sign with the key and verify with its certificate, so a number read wrongly shows
// up. Failures are compared by fault kind and by message, which makes the messages part of what is
// tested.
const std::string kData = std::string(BW_TEST_DATA) + "/sis9/";
// The one passphrase for all encrypted fixture keys; a fixture made with another one would read as
// WrongPassphrase.
const std::string kPassphrase = "secret words";

// For messages where only a part is fixed, such as an offset followed by a size that depends on
// the fixture.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Reads every element of `bytes`, descending into constructed ones; the reader's fault.
std::string walk(const Bytes& bytes) {
    DerReader top(bytes.data(), bytes.size());
    // A std::function because the lambda calls itself for each level. `next` returns false both at
    // the end and on a fault, so the loops simply unwind, and a fault in an inner reader is
    // visible from the top one. That is why asking `top` at the end is enough.
    std::function<void(DerReader&)> all = [&](DerReader& r) {
        DerElement e;
        while (r.next(e)) {
            if (e.constructed()) {
                DerReader inner = r.enter(e);
                all(inner);
            }
        }
    };
    all(top);
    return top.error();
}

// Puts `depth` sequences around a NULL, working from the inside out, so that each wrap computes
// its length from a finished child.
Bytes nested(std::size_t depth) {
    Bytes inner = der::null();
    for (std::size_t i = 0; i < depth; ++i) {
        inner = der::element(der::kSequence, inner);
    }
    return inner;
}

TEST(DerReader, RefusesWhatDoesNotFitItsParent) {
    struct Row {
        const char* name;
        Bytes bytes;
        const char* fault; // empty: reads cleanly
    };
    Bytes many;
    // The loop includes its bound, so it writes one NULL more than allowed: 65537 elements of two
    // bytes each. They are siblings, so the count is what fails and not the depth.
    for (std::size_t i = 0; i <= kDerMaxElements; ++i) {
        many.insert(many.end(), {der::kNull, 0});
    }
    // In the second row a sequence of 3 bytes holds a child at offset 2 that claims 5. The third
    // declares 0xFFFF bytes in a two-byte length with one byte present. A length byte of 0x80
    // means indefinite and 0x85 announces five length bytes; a first byte of 0x1F announces a tag
    // number in the following bytes.
    const Row rows[] = {
        {"a sound sequence", der::sequence({der::smallInteger(5), der::oid("1.2.3")}), ""},
        {"a child longer than its parent",
         {0x30, 0x03, 0x04, 0x05, 0x00},
         "offset 0x2: an element of 5 bytes"},
        {"a length beyond the input",
         {0x04, 0x82, 0xFF, 0xFF, 0x00},
         "offset 0x0: an element of 65535 bytes"},
        {"an indefinite length", {0x30, 0x80, 0x00, 0x00}, "an indefinite length"},
        {"a five-byte length", {0x04, 0x85, 1, 0, 0, 0, 0}, "more than four bytes"},
        {"a header cut short", {0x30}, "cut short"},
        {"a length cut short", {0x04, 0x82, 0x01}, "a length cut short"},
        {"a high tag number", {0x1F, 0x81, 0x00}, "tag number above 30"},
        {"nesting at the limit", nested(kDerMaxDepth), ""},
        {"nesting beyond the limit", nested(kDerMaxDepth + 1), "nested more than"},
        {"too many elements", many, "more than 65536 elements"},
    };
    for (const Row& row : rows) {
        const std::string fault = walk(row.bytes);
        // Sound input is held to an empty message exactly; for the others the given part of the
        // message suffices.
        if (std::string(row.fault).empty()) {
            EXPECT_EQ(fault, "") << row.name;
        } else {
            EXPECT_TRUE(contains(fault, row.fault)) << row.name << ": " << fault;
        }
    }
}

TEST(DerReader, ReadsWhatTheWriterWrites) {
    // The first integer loses its leading zeros and gets one zero back, as the top bit of FF would
    // make it negative. The last has 300 bytes, 0x012C, so its length needs the long form with two
    // bytes, and 7F needs no sign byte.
    const Bytes bytes = der::sequence({der::integer({0x00, 0x00, 0xFF}), der::smallInteger(0),
                                       der::oid("1.2.840.113549.1.1.5"), der::octets({1, 2}),
                                       der::bitString({9}), der::integer(Bytes(300, 0x7F))});
    DerReader top(bytes.data(), bytes.size());
    DerElement e;
    ASSERT_TRUE(top.expect(der::kSequence, e, "the sequence"));
    DerReader in = top.enter(e);
    Bytes big, zero, octets, bits, wide;
    std::string oid;
    // The calls must follow the order of the written elements, because each one moves the reader
    // on. && stops at the first fault, and expectEnd confirms that nothing is left over.
    ASSERT_TRUE(in.integer(big, "a") && in.integer(zero, "b") && in.oid(oid, "c") &&
                in.octets(octets, "d") && in.bitString(bits, "e") && in.integer(wide, "f") &&
                in.expectEnd("the sequence"))
        << in.error();
    EXPECT_EQ(big, Bytes{0xFF}); // the sign byte the writer added is gone again
    // Zero comes back as no bytes at all, since stripping leading zeros leaves nothing.
    EXPECT_TRUE(zero.empty());
    EXPECT_EQ(oid, "1.2.840.113549.1.1.5");
    EXPECT_EQ(octets, (Bytes{1, 2}));
    EXPECT_EQ(bits, Bytes{9});
    EXPECT_EQ(wide, Bytes(300, 0x7F));
}

TEST(DerReader, NamesWhatIsMissingOrOfTheWrongKind) {
    const Bytes bytes = der::sequence({der::octets({1})});
    DerReader top(bytes.data(), bytes.size());
    DerElement e;
    ASSERT_TRUE(top.expect(der::kSequence, e, "the key"));
    DerReader in = top.enter(e);
    Bytes value;
    EXPECT_FALSE(in.integer(value, "the modulus"));
    // The offset counts from the start of the whole input, not of the inner reader: the sequence
    // header takes two bytes, so its first child is at 0x2.
    EXPECT_EQ(in.error(), "offset 0x2: the modulus: tag 0x04 where 0x02 belongs");
    // The first fault stays, and the parent sees it too.
    EXPECT_FALSE(in.integer(value, "the exponent"));
    EXPECT_EQ(top.error(), "offset 0x2: the modulus: tag 0x04 where 0x02 belongs");
    // A lone 0x80 has its top bit set and means -128 in DER; numbers of keys must be positive, so
    // it is refused instead of being read as 128.
    const Bytes negative = der::element(der::kInteger, {0x80});
    DerReader n(negative.data(), negative.size());
    EXPECT_FALSE(n.integer(value, "the modulus"));
    EXPECT_TRUE(contains(n.error(), "a negative number"));
}

TEST(Base64, DecodesAndRefusesStrayCharacters) {
    struct Row {
        const char* text;
        bool ok;
        const char* bytes;
    };
    // Line breaks are skipped and missing padding is allowed, so "TQ" reads like "TQ==". A single
    // character carries 6 bits, too few for a byte, and is refused, as are a third '=', a stray
    // '!' and data after the padding.
    const Row rows[] = {
        {"", true, ""},          {"TWFu", true, "Man"},     {"TWE=", true, "Ma"},
        {"TQ==", true, "M"},     {"TW\r\nFu", true, "Man"}, {"TQ", true, "M"},
        {"T", false, ""},        {"TQ===", false, ""},      {"T!Fu", false, ""},
        {"TQ==TWFu", false, ""},
    };
    for (const Row& row : rows) {
        Bytes out;
        EXPECT_EQ(decodeBase64(row.text, out), row.ok) << row.text;
        // The output is compared for accepted rows only; what a refused text leaves in it is not
        // laid down here.
        if (row.ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), row.bytes) << row.text;
        }
    }
}

TEST(Pem, ReadsBlocksWithHeadersAndWritesThemBack) {
    const Bytes body{0, 1, 2, 250, 251, 252, 253};
    std::string text = "junk before\n" + writePem("THING", body);
    // "junk before" and its line break take 12 characters, so the search from 12 finds the end of
    // the BEGIN line and the headers go right after it. The empty line at their end separates them
    // from the base64 text.
    text.insert(text.find('\n', 12) + 1, "Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n\n");
    text += writePem("OTHER", Bytes(100, 7));
    std::vector<PemBlock> blocks;
    std::string error;
    ASSERT_TRUE(readPem(Bytes(text.begin(), text.end()), blocks, error)) << error;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].label, "THING");
    EXPECT_EQ(blocks[0].line, 2);
    EXPECT_EQ(blocks[0].header("DEK-Info"), "AES-128-CBC,00");
    EXPECT_EQ(blocks[0].body, body);
    EXPECT_EQ(blocks[1].body, Bytes(100, 7));

    // A block that never ends is reported at the line that opened it, while a wrong END label is
    // reported at the END line itself.
    const std::string open = "-----BEGIN A-----\nTWFu\n";
    EXPECT_FALSE(readPem(Bytes(open.begin(), open.end()), blocks, error));
    EXPECT_EQ(error, "line 1: the block \"A\" has no END line");
    const std::string crossed = "-----BEGIN A-----\nTWFu\n-----END B-----\n";
    EXPECT_FALSE(readPem(Bytes(crossed.begin(), crossed.end()), blocks, error));
    EXPECT_EQ(error, "line 3: \"B\" ends the block \"A\"");
}

// Every form of the fixture keys gives the same numbers, and signs what their certificate
// verifies.
TEST(PrivateKeys, EveryFormReadsAsTheSameKey) {
    struct Row {
        const char* file;
        bool encrypted;
        const char* certificate;
    };
    // One RSA and one DSA key appear in several containers and ciphers, plus a separate
    // self-signed pair. Each row names the certificate that must match, so a mix-up between
    // fixtures fails in keyMatches.
    const Row rows[] = {
        {"rsa-pkcs1.pem", false, "rsa.cer"},         {"rsa-pkcs1.der", false, "rsa.cer"},
        {"rsa-pkcs8.pem", false, "rsa.cer"},         {"rsa-pkcs8.der", false, "rsa-cer.der"},
        {"rsa-pbes2-aes256.pem", true, "rsa.cer"},   {"rsa-pbes2-des3.der", true, "rsa.cer"},
        {"rsa-pkcs12-3des.pem", true, "rsa.cer"},    {"rsa-pkcs12-2des.pem", true, "rsa.cer"},
        {"rsa-pbes1-md5des.pem", true, "rsa.cer"},   {"rsa-trad-aes128.pem", true, "rsa.cer"},
        {"rsa-trad-des3.pem", true, "rsa.cer"},      {"dsa-trad.pem", false, "dsa.cer"},
        {"dsa-trad.der", false, "dsa.cer"},          {"dsa-pkcs8.pem", false, "dsa.cer"},
        {"dsa-trad-aes256.pem", true, "dsa.cer"},    {"dsa-pbes2-aes128.pem", true, "dsa.cer"},
        {"selfsigned.key", false, "selfsigned.cer"},
    };
    const Bytes message{'s', 'i', 's'};
    for (const Row& row : rows) {
        const Bytes file = readBytes(kData + row.file);
        ASSERT_FALSE(file.empty()) << row.file;
        // Unencrypted files get an empty passphrase, which must not be taken for a missing one.
        const KeyResult result = readPrivateKey(file, row.encrypted ? kPassphrase : "");
        ASSERT_EQ(result.fault, KeyFault::None) << row.file << ": " << result.error;
        std::vector<Certificate> chain;
        std::string error;
        ASSERT_TRUE(readCertificates(readBytes(kData + row.certificate), chain, error)) << error;
        EXPECT_TRUE(keyMatches(chain.front(), result.key)) << row.file;
        SignatureValue signature;
        // Matching numbers alone do not show that the private part was read correctly; a signature
        // that the certificate verifies does.
        ASSERT_TRUE(signData(result.key, message.data(), message.size(), signature, error))
            << row.file << ": " << error;
        EXPECT_TRUE(verifyData(chain.front(), signature, message.data(), message.size()))
            << row.file;
        Bytes other = message;
        // Flips one bit, turning 's' into 'r'. Without this check, a verifyData that accepted
        // everything would pass.
        other[0] ^= 1;
        EXPECT_FALSE(verifyData(chain.front(), signature, other.data(), other.size())) << row.file;
        if (row.encrypted) {
            // No passphrase and a wrong one are separate faults, so a caller can tell when to ask
            // and when to ask again. The wrong one must be noticed for each form of encryption in
            // the table.
            EXPECT_EQ(readPrivateKey(file, "").fault, KeyFault::NeedsPassphrase) << row.file;
            EXPECT_EQ(readPrivateKey(file, "wrong words").fault, KeyFault::WrongPassphrase)
                << row.file;
        }
    }
}

TEST(PrivateKeys, DamagedAndForeignKeysAreRefusedWithTheReason) {
    const Bytes good = readBytes(kData + "rsa-pkcs1.der");
    ASSERT_FALSE(good.empty());
    // Keeping the first half leaves the outer sequence announcing more bytes than there are, so
    // the fault is found at offset 0, before any number is read.
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    const KeyResult truncated = readPrivateKey(cut, "");
    EXPECT_EQ(truncated.fault, KeyFault::Malformed);
    EXPECT_TRUE(contains(truncated.error, "offset 0x0: an element of")) << truncated.error;

    // PKCS#8 of an algorithm we do not sign with.
    const Bytes ec = der::sequence({der::smallInteger(0),
                                    der::sequence({der::oid("1.2.840.10045.2.1"), der::null()}),
                                    der::octets({1, 2, 3})});
    // The structure is sound and only the algorithm is foreign, so the fault is Unsupported and
    // not Malformed, and the message names the OID.
    const KeyResult foreign = readPrivateKey(ec, "");
    EXPECT_EQ(foreign.fault, KeyFault::Unsupported);
    EXPECT_TRUE(contains(foreign.error, "1.2.840.10045.2.1")) << foreign.error;

    // Well-formed PEM without a key gets its own message, and is not passed on as DER.
    const std::string text = "-----BEGIN CERTIFICATE-----\nTWFu\n-----END CERTIFICATE-----\n";
    EXPECT_EQ(readPrivateKey(Bytes(text.begin(), text.end()), "").error,
              "no private key block in the PEM text");
}

// DSA numbers of which the signer could never find a signature are refused when read.
TEST(PrivateKeys, UnsoundDsaNumbersAreRefused) {
    const KeyResult good = readPrivateKey(readBytes(kData + "dsa-trad.der"), "");
    ASSERT_EQ(good.fault, KeyFault::None) << good.error;
    // Refers into `good`, which has to outlive it. The rows start from these sound numbers and
    // spoil one condition at a time.
    const DsaNumbers& k = good.key.dsa;
    struct Row {
        const char* name;
        Bytes p, q, g, x;
    };
    Bytes evenP = k.p;
    // Clearing the lowest bit makes p even, and a large even number cannot be prime.
    evenP.back() &= 0xFE;
    // g must lie strictly between 1 and p, and x must be below q. The last row uses the private
    // number as q, which does not divide p - 1, and sets x to 1 so that x stays in range and only
    // the divisor is wrong.
    const Row rows[] = {
        {"g = 1", k.p, k.q, {1}, k.x},
        {"g = p", k.p, k.q, k.p, k.x},
        {"p not prime", evenP, k.q, k.g, k.x},
        {"x = q", k.p, k.q, k.g, k.q},
        {"q does not divide p - 1", k.p, k.x, k.g, {1}},
    };
    for (const Row& row : rows) {
        // The plain DSA layout is version 0, then p, q, g, y, x. The public y is left as it was in
        // every row, so it does not vary with the spoiled number.
        const Bytes file =
            der::sequence({der::smallInteger(0), der::integer(row.p), der::integer(row.q),
                           der::integer(row.g), der::integer(k.y), der::integer(row.x)});
        const KeyResult r = readPrivateKey(file, "");
        EXPECT_EQ(r.fault, KeyFault::Malformed) << row.name;
        EXPECT_EQ(r.error, "a DSA key without usable numbers") << row.name;
    }
}

TEST(PrivateKeys, ALongKeyDerivationIsRefusedBeforeItRuns) {
    const Bytes file = readBytes(kData + "rsa-pbes2-aes256.pem");
    // The third argument caps the rounds. The file asks for 2048 and the passphrase is the right
    // one, so a cap of 2047 is the only ground for refusal.
    const KeyResult result = readPrivateKey(file, kPassphrase, 2047);
    EXPECT_EQ(result.fault, KeyFault::Unsupported);
    EXPECT_EQ(result.error, "a key derivation of 2048 rounds");
}

TEST(Certificates, ReadTheReferenceCertificate) {
    std::vector<Certificate> chain;
    std::string error;
    ASSERT_TRUE(readCertificates(readBytes(kData + "selfsigned.cer"), chain, error)) << error;
    ASSERT_EQ(chain.size(), 1u);
    const Certificate& c = chain[0];
    EXPECT_EQ(c.subject, "C=AU, ST=Some-State, O=Internet Widgits Pty Ltd");
    // Subject and issuer are the same name, which is what selfIssued relies on; that the signature
    // also holds is checked separately at the end.
    EXPECT_EQ(c.issuer, c.subject);
    EXPECT_TRUE(c.selfIssued());
    EXPECT_EQ(c.notBefore.text(), "2007-08-25 16:15:29 UTC");
    EXPECT_EQ(c.notAfter.text(), "2017-08-22 16:15:29 UTC");
    EXPECT_EQ(c.keyType, KeyType::Rsa);
    EXPECT_EQ(c.keyBits(), 512u);
    EXPECT_EQ(c.der.size(), 559u);
    EXPECT_EQ(c.signatureOid, kSha1WithRsaOid);
    // Its own signature holds: the parts were cut where they belong.
    EXPECT_TRUE(verifyData(c, {c.signatureOid, c.signature}, c.tbs.data(), c.tbs.size()));
}

TEST(Certificates, TimesOfSecondsSince1970) {
    struct Row {
        std::int64_t seconds;
        const char* text;
    };
    // Covers the start of the count, the leap day of 2000, a century year that does have one, and
    // two neighbouring seconds at the end of 2049, where X.509 changes from its two-digit to its
    // four-digit year form.
    const Row rows[] = {{0, "1970-01-01 00:00:00 UTC"},
                        {951782400, "2000-02-29 00:00:00 UTC"},
                        {2524607999, "2049-12-31 23:59:59 UTC"},
                        {2524608000, "2050-01-01 00:00:00 UTC"}};
    for (const Row& row : rows) {
        EXPECT_EQ(utcTime(row.seconds).text(), row.text);
    }
    EXPECT_LT(utcTime(0), utcNow());
}

TEST(Certificates, PemAndDerAndChainsGiveTheSameCertificates) {
    std::vector<Certificate> pem, der, chain;
    std::string error;
    ASSERT_TRUE(readCertificates(readBytes(kData + "rsa.cer"), pem, error)) << error;
    ASSERT_TRUE(readCertificates(readBytes(kData + "rsa-cer.der"), der, error)) << error;
    // Comparing the DER bytes shows that PEM is mere wrapping: the certificate kept is the decoded
    // body, the same as from the binary file.
    EXPECT_EQ(pem.front().der, der.front().der);
    EXPECT_EQ(pem.front().subject, "C=FI, O=Test Org, CN=Test RSA");
    EXPECT_EQ(pem.front().commonName, "Test RSA");
    Bytes two = der.front().der;
    const Bytes dsa = readBytes(kData + "dsa.cer");
    std::vector<Certificate> dsaChain;
    ASSERT_TRUE(readCertificates(dsa, dsaChain, error)) << error;
    // Two DER certificates laid end to end read as a chain in file order, so the RSA one stays
    // first and the DSA one is at index 1.
    two.insert(two.end(), dsaChain.front().der.begin(), dsaChain.front().der.end());
    ASSERT_TRUE(readCertificates(two, chain, error)) << error;
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[1].keyType, KeyType::Dsa);
    EXPECT_EQ(chain[1].subject, "C=GB, CN=Test DSA");

    Bytes damaged = der.front().der;
    // One byte less makes the outer length pass the end of the input. The whole file is refused,
    // not read up to the damage.
    damaged.resize(damaged.size() - 1);
    EXPECT_FALSE(readCertificates(damaged, chain, error));
    EXPECT_TRUE(contains(error, "offset 0x0: an element of")) << error;
    // Empty input is a failure with its own message, so callers that got success may use
    // chain.front().
    EXPECT_FALSE(readCertificates(Bytes{}, chain, error));
    EXPECT_EQ(error, "no certificate in the file");
}

} // namespace

namespace {

// Works on bytes, so a prefix such as a byte-order mark is put in front unchanged. With an empty
// file it returns just the prefix.
Bytes prefixed(const std::string& prefix, const Bytes& file) {
    Bytes out(prefix.begin(), prefix.end());
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

// Editors leave a byte-order mark, and pasted text comes indented: the text is still PEM, read
// as the same key and certificate, not as DER that starts with the wrong tag.
TEST(Pem, BlanksAndAByteOrderMarkBeforeTheBlocksAreRead) {
    const KeyResult plain = readPrivateKey(readBytes(kData + "rsa-pkcs1.pem"), "");
    ASSERT_EQ(plain.fault, KeyFault::None) << plain.error;
    std::vector<Certificate> expected;
    std::string error;
    ASSERT_TRUE(readCertificates(readBytes(kData + "rsa.cer"), expected, error)) << error;
    struct Row {
        const char* name;
        std::string prefix;
    };
    // The rows combine a mark with blanks and use both kinds of line end, since skipping only one
    // of them would leave the text looking like broken DER.
    const Row rows[] = {
        {"spaces", "   "},
        {"tab", "\t"},
        {"byte-order mark", "\xEF\xBB\xBF"},
        {"byte-order mark and spaces", "\xEF\xBB\xBF  "},
        {"empty lines and spaces", "\n\r\n  "},
    };
    for (const Row& row : rows) {
        const Bytes key = prefixed(row.prefix, readBytes(kData + "rsa-pkcs1.pem"));
        EXPECT_TRUE(looksLikePem(key)) << row.name;
        const KeyResult read = readPrivateKey(key, "");
        ASSERT_EQ(read.fault, KeyFault::None) << row.name << ": " << read.error;
        // An equal modulus shows that it is the same key and not merely one that could be parsed.
        EXPECT_EQ(read.key.rsa.n, plain.key.rsa.n) << row.name;
        std::vector<Certificate> chain;
        ASSERT_TRUE(
            readCertificates(prefixed(row.prefix, readBytes(kData + "rsa.cer")), chain, error))
            << row.name << ": " << error;
        ASSERT_EQ(chain.size(), 1u);
        EXPECT_EQ(chain[0].der, expected[0].der) << row.name;
    }
    // A BEGIN line after other text on its line is still no PEM block.
    EXPECT_FALSE(looksLikePem(prefixed("x -----BEGIN ", {})));
    // A byte-order mark elsewhere than at the start is not skipped.
    EXPECT_FALSE(looksLikePem(prefixed("\n\xEF\xBB\xBF-----BEGIN CERTIFICATE-----", {})));
}

// A PKCS#12 bundle is named as one, with the commands that take its parts out, by the key
// reader and the certificate reader alike.
TEST(Pkcs12, BundleIsNamedWithTheCommandsThatOpenIt) {
    for (const char* file : {"rsa.p12", "rsa-legacy.p12"}) {
        const Bytes bundle = readBytes(kData + file);
        ASSERT_FALSE(bundle.empty()) << file;
        EXPECT_TRUE(looksLikePkcs12(bundle)) << file;
        // The right passphrase is passed, so the refusal is about the kind of file and not about a
        // missing secret.
        const KeyResult key = readPrivateKey(bundle, kPassphrase);
        EXPECT_EQ(key.fault, KeyFault::Unsupported) << file;
        EXPECT_EQ(key.error, pkcs12Refusal()) << file;
        std::vector<Certificate> chain;
        std::string error;
        EXPECT_FALSE(readCertificates(bundle, chain, error)) << file;
        EXPECT_EQ(error, pkcs12Refusal()) << file;
    }
    EXPECT_TRUE(contains(pkcs12Refusal(), "PKCS#12 bundle"));
    // The message is matched against the command's text, so a change to its options or file names
    // has to be made here as well.
    EXPECT_TRUE(contains(pkcs12Refusal(), "openssl pkcs12 -in BUNDLE -nocerts -out key.pem"));
    // Keys and certificates in DER are no bundles.
    for (const char* file : {"rsa-pkcs1.der", "rsa-pkcs8.der", "rsa-cer.der", "rsa-pbes2-des3.der"})
        EXPECT_FALSE(looksLikePkcs12(readBytes(kData + file))) << file;
}

} // namespace
