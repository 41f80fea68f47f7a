// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sign/keys.h"

#include "packager/sign/pem.h"
#include "packager/sis9/der.h"
#include "text/encoding.h"

#include <algorithm>

namespace bw::sis {

namespace {

// Turns a private key file, PEM or bare DER, into RSA or DSA numbers, and writes RSA keys back as
// PKCS#1 DER. readPrivateKey picks a reader by PEM label or, for DER, by the shape of the outer
// sequence. Encrypted input first passes through readEncrypted or decryptTraditional, and the
// plain bytes then go to the same readers that serve unencrypted keys. Failures come back as a
// KeyResult whose fault tells apart malformed, unsupported, missing passphrase and wrong
// passphrase. The tables below map the algorithm names found in files to ciphers and digests, and
// a name without a row ends as Unsupported.
constexpr const char* kRsaOid = "1.2.840.113549.1.1.1";
constexpr const char* kDsaOid = "1.2.840.10040.4.1";
constexpr const char* kPbes2Oid = "1.2.840.113549.1.5.13";
constexpr const char* kPbkdf2Oid = "1.2.840.113549.1.5.12";

// Rows of this and the other tables name their first field `key` because rowNamed compares that
// field, whatever the row type.
struct CipherOid {
    const char* key; // the OID
    Cipher cipher;
};
constexpr CipherOid kCiphers[] = {
    {"2.16.840.1.101.3.4.1.2", Cipher::Aes128},
    {"2.16.840.1.101.3.4.1.22", Cipher::Aes192},
    {"2.16.840.1.101.3.4.1.42", Cipher::Aes256},
    {"1.2.840.113549.3.7", Cipher::DesEde3},
    {"1.3.14.3.2.7", Cipher::Des},
};

struct PrfOid {
    const char* key; // the OID
    Digest digest;
};
// PBKDF2 parameters may leave the function out; readEncrypted then stays with SHA-1 and does not
// consult this table.
constexpr PrfOid kPrfs[] = {
    {"1.2.840.113549.2.7", Digest::Sha1},    {"1.2.840.113549.2.8", Digest::Sha224},
    {"1.2.840.113549.2.9", Digest::Sha256},  {"1.2.840.113549.2.10", Digest::Sha384},
    {"1.2.840.113549.2.11", Digest::Sha512},
};

// PBES1 (PKCS#5 v1.5) and the PKCS#12 password-based forms.
struct PbeOid {
    const char* key; // the OID
    bool pkcs12;     // else PBES1
    Digest digest;
    Cipher cipher;
    // Bytes to derive, which may be fewer than the cipher takes: the 16-byte triple DES row is
    // widened to 24 bytes in readEncrypted. pkcs12Derive works with SHA-1 throughout, so a PKCS#12
    // row has to name that digest.
    std::size_t keyLength;
};
constexpr PbeOid kPbes[] = {
    {"1.2.840.113549.1.5.3", false, Digest::Md5, Cipher::Des, 8},
    {"1.2.840.113549.1.5.10", false, Digest::Sha1, Cipher::Des, 8},
    {"1.2.840.113549.1.12.1.3", true, Digest::Sha1, Cipher::DesEde3, 24},
    {"1.2.840.113549.1.12.1.4", true, Digest::Sha1, Cipher::DesEde3, 16},
};

// The traditional PEM encryption names of DEK-Info.
struct DekName {
    const char* key; // the DEK-Info name
    Cipher cipher;
};
// Matched exactly, case included. The traditional form has no iteration count or salt field; its
// key comes from traditionalPemKey.
constexpr DekName kDekNames[] = {
    {"AES-128-CBC", Cipher::Aes128}, {"AES-192-CBC", Cipher::Aes192},
    {"AES-256-CBC", Cipher::Aes256}, {"DES-EDE3-CBC", Cipher::DesEde3},
    {"DES-CBC", Cipher::Des},
};

// The row of a table whose key is `name`, or null.
template <class Row, std::size_t N>
const Row* rowNamed(const Row (&table)[N], const std::string& name) {
    for (const Row& row : table) {
        if (name == row.key) {
            // Points into the table itself, so the result stays valid as long as the table does;
            // the tables here are constants of static lifetime.
            return &row;
        }
    }
    return nullptr;
}

// Starts from a fresh KeyResult, so numbers already read into a half-filled key do not leave with
// the error.
KeyResult fault(KeyFault kind, std::string error) {
    KeyResult r;
    r.fault = kind;
    r.error = std::move(error);
    return r;
}

// The reader's own message wins when it has failed. `what` serves where the DER is well formed but
// too short for a key, as when readPlain finds fewer than two elements.
KeyResult malformed(const DerReader& reader, const char* what) {
    return fault(KeyFault::Malformed, reader.failed() ? reader.error() : std::string(what));
}

// RSAPrivateKey (PKCS#1): version 0, n, e, d, p, q, dp, dq, qInverse.
KeyResult readRsa(const Bytes& der, std::size_t base) {
    DerReader top(der.data(), der.size(), base);
    DerElement e;
    KeyResult r;
    r.key.type = KeyType::Rsa;
    Bytes dp, dq, qi;
    unsigned long version = 0;
    // An alias into the result: the integers below are read straight into the key that is
    // returned.
    RsaNumbers& k = r.key.rsa;
    if (!top.expect(der::kSequence, e, "the RSA key")) {
        return malformed(top, "");
    }
    DerReader in = top.enter(e);
    if (!in.smallInteger(version, "the RSA key's version")) {
        return malformed(in, "");
    }
    // PKCS#1 uses another version for keys with additional primes, whose extra fields the fixed
    // list below could not take in.
    if (version != 0) {
        return fault(KeyFault::Unsupported, "an RSA key of more than two primes");
    }
    // The order is the file's order, and || stops at the first failure. dp, dq and qi are read to
    // get past them and prove the layout, then dropped, since RsaNumbers has no place for them.
    // Both end checks matter: one refuses extra fields inside the sequence, the other bytes after
    // it.
    if (!in.integer(k.n, "the modulus") || !in.integer(k.e, "the public exponent") ||
        !in.integer(k.d, "the private exponent") || !in.integer(k.p, "the first prime") ||
        !in.integer(k.q, "the second prime") || !in.integer(dp, "the first exponent") ||
        !in.integer(dq, "the second exponent") || !in.integer(qi, "the coefficient") ||
        !in.expectEnd("the RSA key") || !top.expectEnd("the key file")) {
        return malformed(in, "");
    }
    // DER that parses can still hold useless numbers. An exponent with more bytes than the modulus
    // is refused here, before the key reaches any arithmetic; a 2048-bit modulus, for instance,
    // allows exponents of up to 256 bytes.
    if (bitLength(k.n) < 256 || k.e.empty() || k.d.empty() || k.e.size() > k.n.size() ||
        k.d.size() > k.n.size()) {
        return fault(KeyFault::Malformed, "an RSA key without a usable modulus or exponents");
    }
    if (bitLength(k.n) > kKeyMaxBits) {
        return fault(KeyFault::Unsupported,
                     "an RSA key of more than " + std::to_string(kKeyMaxBits) + " bits");
    }
    return r;
}

bool readDsaParameters(DerReader& in, DsaNumbers& k) {
    return in.integer(k.p, "the DSA prime") && in.integer(k.q, "the DSA subprime") &&
           in.integer(k.g, "the DSA base");
}

// The common last step of both DSA readers: bounds the sizes, checks the numbers, and fills in y
// where the form did not carry it. Both readers must return through it, because they do no checks
// of their own on the values.
KeyResult checkedDsa(KeyResult r) {
    const DsaNumbers& k = r.key.dsa;
    // The size limits come before dsaNumbersSound, whose prime tests grow costly with the length
    // of p and q.
    if (bitLength(k.p) > kKeyMaxBits || bitLength(k.q) > 512) {
        return fault(KeyFault::Unsupported,
                     "a DSA key of more than " + std::to_string(kKeyMaxBits) + " bits");
    }
    if (bitLength(k.p) < 256 || bitLength(k.q) < 128 || !dsaNumbersSound(k)) {
        return fault(KeyFault::Malformed, "a DSA key without usable numbers");
    }
    // Runs only after the checks above, so g^x mod p is computed with numbers already found sound.
    if (r.key.dsa.y.empty()) { // PKCS#8 keeps x alone
        r.key.dsa.y = dsaPublicOf(r.key.dsa);
    }
    return r;
}

// The traditional DSA key: version 0, p, q, g, y, x.
KeyResult readDsa(const Bytes& der, std::size_t base) {
    DerReader top(der.data(), der.size(), base);
    DerElement e;
    KeyResult r;
    r.key.type = KeyType::Dsa;
    unsigned long version = 0;
    DsaNumbers& k = r.key.dsa;
    if (!top.expect(der::kSequence, e, "the DSA key")) {
        return malformed(top, "");
    }
    DerReader in = top.enter(e);
    // p, q and g come in the same order here as in the PKCS#8 parameters, so both readers share
    // readDsaParameters; only y and x are added.
    if (!in.smallInteger(version, "the DSA key's version") || !readDsaParameters(in, k) ||
        !in.integer(k.y, "the DSA public value") || !in.integer(k.x, "the DSA private value") ||
        !in.expectEnd("the DSA key") || !top.expectEnd("the key file")) {
        return malformed(in, "");
    }
    return checkedDsa(r);
}

// PrivateKeyInfo (PKCS#8): version, AlgorithmIdentifier, OCTET STRING key, optional extras.
KeyResult readPkcs8(const Bytes& der, std::size_t base) {
    DerReader top(der.data(), der.size(), base);
    DerElement e, alg;
    unsigned long version = 0;
    std::string oid;
    if (!top.expect(der::kSequence, e, "the private key information")) {
        return malformed(top, "");
    }
    DerReader in = top.enter(e);
    // The version is read to get past it and its value is not compared. Nor is the end of this
    // sequence checked further down, so attributes after the key are tolerated.
    if (!in.smallInteger(version, "the key information's version") ||
        !in.expect(der::kSequence, alg, "the key algorithm")) {
        return malformed(in, "");
    }
    DerReader algorithm = in.enter(alg);
    if (!algorithm.oid(oid, "the key algorithm")) {
        return malformed(algorithm, "");
    }
    if (oid == kRsaOid) {
        DerElement inner;
        if (!in.expect(der::kOctetString, inner, "the RSA key")) {
            return malformed(in, "");
        }
        // The octet string holds a complete PKCS#1 key, so readRsa takes it from here. The base is
        // where the body starts: whole minus size is the length of the header, so an element at
        // offset 22 with 1196 bytes in all and 1192 in the body gives 22 + 4 = 26, and messages
        // point at the right place in the input.
        return readRsa(Bytes(inner.body, inner.body + inner.size),
                       inner.offset + inner.whole - inner.size);
    }
    if (oid != kDsaOid) {
        return fault(KeyFault::Unsupported,
                     "a key of the algorithm " + oid + ", where RSA or DSA belongs");
    }
    // A PKCS#8 DSA key is split up: p, q and g sit in the algorithm's parameters, and the octet
    // string wraps a single INTEGER, x. y stays empty until checkedDsa computes it.
    KeyResult r;
    r.key.type = KeyType::Dsa;
    DerElement params, inner;
    if (!algorithm.expect(der::kSequence, params, "the DSA parameters")) {
        return malformed(algorithm, "");
    }
    DerReader numbers = algorithm.enter(params);
    if (!readDsaParameters(numbers, r.key.dsa) || !numbers.expectEnd("the DSA parameters") ||
        !in.expect(der::kOctetString, inner, "the DSA key")) {
        return malformed(in, "");
    }
    DerReader x(inner.body, inner.size, inner.offset + inner.whole - inner.size);
    if (!x.integer(r.key.dsa.x, "the DSA private value") || !x.expectEnd("the DSA key")) {
        return malformed(x, "");
    }
    return checkedDsa(r);
}

// PKCS#12 appendix B key derivation, with SHA-1 (u = 20, v = 64).
Bytes pkcs12Derive(const std::string& passphrase, const Bytes& salt, unsigned long iterations,
                   std::uint8_t id, std::size_t length) {
    // SHA-1's input block in bytes. Salt and passphrase are stretched to multiples of it, and the
    // addition below works on one such block at a time.
    constexpr std::size_t v = 64;
    Bytes password;
    // The scheme wants the passphrase as big-endian UTF-16 with a closing zero unit: "ab" becomes
    // 00 61 00 62 00 00. Leaving out the two zero bytes would derive a different key.
    for (const char16_t c : fromUtf8(passphrase)) {
        password.push_back(static_cast<std::uint8_t>(c >> 8));
        password.push_back(static_cast<std::uint8_t>(c & 0xFF));
    }
    password.push_back(0);
    password.push_back(0);
    auto stretched = [&](const Bytes& in) {
        Bytes out;
        if (!in.empty()) {
            // Rounds up to whole blocks and fills them by repetition: an 8-byte salt is repeated 8
            // times to 64 bytes, and 66 bytes of passphrase grow to 128. Empty input stays empty,
            // which also keeps the modulo below from dividing by zero.
            const std::size_t n = v * ((in.size() + v - 1) / v);
            for (std::size_t i = 0; i < n; ++i) {
                out.push_back(in[i % in.size()]);
            }
        }
        return out;
    };
    Bytes i = stretched(salt);
    const Bytes p = stretched(password);
    i.insert(i.end(), p.begin(), p.end());
    Bytes out;
    // Each pass yields 20 bytes. A 24-byte key takes two passes, 40 bytes cut to 24 at the end; an
    // 8-byte IV takes one.
    while (out.size() < length) {
        // The block of `id` bytes separates the uses: the caller passes 1 for the key and 2 for
        // the IV, so the same passphrase and salt give unrelated bytes.
        Bytes a(v, id);
        a.insert(a.end(), i.begin(), i.end());
        a = digest(Digest::Sha1, a.data(), a.size());
        // Starts at 1 because the digest above was already the first iteration.
        for (unsigned long round = 1; round < iterations; ++round) {
            a = digest(Digest::Sha1, a.data(), a.size());
        }
        out.insert(out.end(), a.begin(), a.end());
        // Changes the input for the next pass: to each 64-byte block of i it adds the digest,
        // repeated to 64 bytes, plus one, as big-endian numbers. The carry starting at 1 is that
        // plus one. For a last byte FF and digest byte 01 the sum is 101 hex: 01 is stored and 1
        // carried to the left. A carry out of the first byte is dropped, so the block keeps its
        // length.
        for (std::size_t block = 0; block < i.size(); block += v) {
            unsigned carry = 1;
            for (std::size_t k = v; k-- > 0;) {
                carry += i[block + k] + a[k % a.size()];
                i[block + k] = static_cast<std::uint8_t>(carry & 0xFF);
                carry >>= 8;
            }
        }
    }
    out.resize(length);
    return out;
}

KeyResult readPlain(const Bytes& der, std::size_t base);

// EncryptedPrivateKeyInfo: AlgorithmIdentifier, OCTET STRING of an encrypted PrivateKeyInfo.
KeyResult readEncrypted(const Bytes& der, std::size_t base, const std::string& passphrase,
                        unsigned long maxIterations) {
    DerReader top(der.data(), der.size(), base);
    DerElement e, alg, data;
    std::string oid;
    if (!top.expect(der::kSequence, e, "the encrypted key")) {
        return malformed(top, "");
    }
    DerReader in = top.enter(e);
    if (!in.expect(der::kSequence, alg, "the encryption algorithm")) {
        return malformed(in, "");
    }
    DerReader algorithm = in.enter(alg);
    // The encrypted data is located before the parameters are looked at, so a broken outer
    // structure is reported ahead of any unsupported algorithm.
    if (!algorithm.oid(oid, "the encryption algorithm") ||
        !in.expect(der::kOctetString, data, "the encrypted data") ||
        !in.expectEnd("the encrypted key")) {
        return malformed(in, "");
    }
    Bytes key, iv, salt;
    Cipher cipher = Cipher::Aes128;
    unsigned long iterations = 0;
    DerElement params;
    if (!algorithm.expect(der::kSequence, params, "the encryption parameters")) {
        return malformed(algorithm, "");
    }
    DerReader p = algorithm.enter(params);
    // PBES2 names its key derivation and cipher separately, each with parameters of its own; the
    // other schemes fix both by the one OID and are looked up in kPbes.
    if (oid == kPbes2Oid) {
        DerElement kdf, scheme, kdfParams;
        std::string kdfOid, cipherOid;
        if (!p.expect(der::kSequence, kdf, "the key derivation")) {
            return malformed(p, "");
        }
        DerReader k = p.enter(kdf);
        if (!k.oid(kdfOid, "the key derivation") || kdfOid != kPbkdf2Oid) {
            // The condition above covers two cases: an OID that could not be read, and a readable
            // one that is not PBKDF2.
            return k.failed() ? malformed(k, "")
                              : fault(KeyFault::Unsupported,
                                      "the key derivation " + kdfOid + ", where PBKDF2 belongs");
        }
        if (!k.expect(der::kSequence, kdfParams, "the PBKDF2 parameters")) {
            return malformed(k, "");
        }
        DerReader kp = k.enter(kdfParams);
        unsigned long keyLength = 0;
        Digest prf = Digest::Sha1;
        if (!kp.octets(salt, "the salt") || !kp.smallInteger(iterations, "the iteration count")) {
            return malformed(kp, "");
        }
        // The key length and the pseudo-random function are both optional, so the next tag decides
        // which is present. An absent length leaves keyLength at 0, which the later comparison
        // with the cipher skips.
        if (kp.peekTag() == der::kInteger && !kp.smallInteger(keyLength, "the key length")) {
            return malformed(kp, "");
        }
        if (kp.peekTag() == der::kSequence) {
            DerElement prfAlg;
            std::string prfOid;
            kp.next(prfAlg);
            DerReader pr = kp.enter(prfAlg);
            if (!pr.oid(prfOid, "the pseudo-random function")) {
                return malformed(pr, "");
            }
            const PrfOid* found = rowNamed(kPrfs, prfOid);
            if (found == nullptr) {
                return fault(KeyFault::Unsupported, "the pseudo-random function " + prfOid);
            }
            prf = found->digest;
        }
        if (!kp.expectEnd("the PBKDF2 parameters") ||
            !p.expect(der::kSequence, scheme, "the encryption scheme")) {
            return malformed(p, "");
        }
        DerReader s = p.enter(scheme);
        if (!s.oid(cipherOid, "the cipher")) {
            return malformed(s, "");
        }
        const CipherOid* found = rowNamed(kCiphers, cipherOid);
        if (found == nullptr) {
            return fault(KeyFault::Unsupported, "the cipher " + cipherOid);
        }
        cipher = found->cipher;
        if (!s.octets(iv, "the initial vector")) {
            return malformed(s, "");
        }
        // The length can only be checked now, as the cipher comes after the derivation parameters.
        // AES-256, for example, accepts a stated length of 32 or none.
        if (keyLength != 0 && keyLength != cipherKeyLength(cipher)) {
            return fault(KeyFault::Malformed, "a key length that does not fit the cipher");
        }
        // The count comes from the file and sets how long the derivation runs, so the caller's
        // limit must be applied before pbkdf2 is called.
        if (iterations > maxIterations) {
            return fault(KeyFault::Unsupported,
                         "a key derivation of " + std::to_string(iterations) + " rounds");
        }
        // Asked for only after the parameters have passed, so a key that could not be opened
        // anyway is reported as such without first demanding a passphrase.
        if (passphrase.empty()) {
            return fault(KeyFault::NeedsPassphrase, "the key is encrypted");
        }
        if (!pbkdf2(prf, passphrase, salt, iterations, cipherKeyLength(cipher), key)) {
            return fault(KeyFault::Malformed, "a key derivation the library refuses");
        }
    } else {
        const PbeOid* found = rowNamed(kPbes, oid);
        if (found == nullptr) {
            return fault(KeyFault::Unsupported, "the key encryption " + oid);
        }
        if (!p.octets(salt, "the salt") || !p.smallInteger(iterations, "the iteration count") ||
            !p.expectEnd("the encryption parameters")) {
            return malformed(p, "");
        }
        // Zero has to be refused here: without a single digest, the PBES1 branch would cut key and
        // IV out of the bare passphrase and salt, which may be shorter than the 16 bytes it takes.
        if (iterations == 0 || iterations > maxIterations) {
            return fault(KeyFault::Unsupported,
                         "a key derivation of " + std::to_string(iterations) + " rounds");
        }
        if (passphrase.empty()) {
            return fault(KeyFault::NeedsPassphrase, "the key is encrypted");
        }
        cipher = found->cipher;
        if (found->pkcs12) {
            key = pkcs12Derive(passphrase, salt, iterations, 1, found->keyLength);
            // 8 bytes is the block length of triple DES, the cipher of both PKCS#12 rows.
            iv = pkcs12Derive(passphrase, salt, iterations, 2, 8);
            // The 16 bytes are K1 and K2; appending the first 8 gives K1 K2 K1, the 24 bytes the
            // cipher takes.
            if (key.size() == 16) { // two-key triple DES: the first key again
                key.insert(key.end(), key.begin(), key.begin() + 8);
            }
        } else {
            // PBES1 digests passphrase and salt together, then the digest again for the remaining
            // rounds. Bytes 0 to 7 of the result are the DES key and 8 to 15 the IV; MD5 gives 16
            // bytes, just enough, and the last 4 of SHA-1's 20 go unused.
            Bytes dk(passphrase.begin(), passphrase.end());
            dk.insert(dk.end(), salt.begin(), salt.end());
            for (unsigned long round = 0; round < iterations; ++round) {
                dk = digest(found->digest, dk.data(), dk.size());
            }
            key.assign(dk.begin(), dk.begin() + 8);
            iv.assign(dk.begin() + 8, dk.begin() + 16);
        }
    }
    Bytes plain;
    if (!decryptCbc(cipher, key, iv, Bytes(data.body, data.body + data.size), plain)) {
        return fault(KeyFault::WrongPassphrase, "the passphrase does not open the key");
    }
    KeyResult r = readPkcs8(plain, 0);
    // A wrong passphrase now and then leaves padding that looks right, and decryptCbc then
    // succeeds with garbage. Such garbage fails as DER, so Malformed is reported as a wrong
    // passphrase. An Unsupported fault passes through, as it takes a readable structure to get
    // that far.
    if (r.fault == KeyFault::Malformed) {
        return fault(KeyFault::WrongPassphrase, "the passphrase does not open the key");
    }
    return r;
}

// A DER key of unnamed form, told by its shape.
KeyResult readPlain(const Bytes& der, std::size_t base) {
    DerReader top(der.data(), der.size(), base);
    DerElement e, first, second;
    if (!top.expect(der::kSequence, e, "the key")) {
        return malformed(top, "");
    }
    DerReader in = top.enter(e);
    if (!in.next(first) || !in.next(second)) {
        return malformed(in, "not a private key");
    }
    // A version followed by an algorithm sequence is PKCS#8. The traditional forms have a second
    // INTEGER there instead.
    if (first.tag == der::kInteger && second.tag == der::kSequence) {
        return readPkcs8(der, base);
    }
    // The two elements already read count as well. A DSA key has 6 (version, p, q, g, y, x) and an
    // RSA key 9. Tags are not checked while counting; the chosen reader starts again from the
    // first byte and does that.
    std::size_t integers = 2;
    DerElement more;
    while (in.next(more)) {
        ++integers;
    }
    if (in.failed()) {
        return malformed(in, "");
    }
    if (integers == 6) {
        return readDsa(der, base);
    }
    // Any other count goes to readRsa too, which refuses a sequence that is not laid out as an RSA
    // key.
    return readRsa(der, base);
}

// Takes digits of either case, two to a byte: "1A" gives 1 * 16 + 10 = 26. Spaces and other
// characters fail. Empty text succeeds with no bytes, so the caller has to check the length. After
// a failure `out` may hold the bytes converted so far.
bool hexBytes(const std::string& text, Bytes& out) {
    if (text.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned v = 0;
        for (std::size_t k = i; k < i + 2; ++k) {
            const char c = text[k];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
            if (d < 0) {
                return false;
            }
            v = v * 16 + static_cast<unsigned>(d);
        }
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

// Proc-Type: 4,ENCRYPTED and DEK-Info: CIPHER,IV.
KeyResult decryptTraditional(const PemBlock& block, const std::string& passphrase, Bytes& plain) {
    const std::string where = "line " + std::to_string(block.line) + ": ";
    const std::string info = block.header("DEK-Info");
    const std::size_t comma = info.find(',');
    Bytes iv;
    // A value such as "DES-EDE3-CBC,0123456789ABCDEF" splits at the first comma into the cipher
    // name and an 8-byte IV.
    if (comma == std::string::npos || !hexBytes(info.substr(comma + 1), iv)) {
        return fault(KeyFault::Malformed, where + "a DEK-Info header without cipher and IV");
    }
    const std::string name = info.substr(0, comma);
    const DekName* found = rowNamed(kDekNames, name);
    if (found == nullptr) {
        return fault(KeyFault::Unsupported, where + "the cipher " + name);
    }
    // This check also guards traditionalPemKey, which reads the first 8 bytes of the IV without
    // testing its length: DES ciphers have 8-byte blocks and AES 16-byte ones.
    if (iv.size() != cipherBlockLength(found->cipher)) {
        return fault(KeyFault::Malformed, where + "an IV that does not fit the cipher");
    }
    if (passphrase.empty()) {
        return fault(KeyFault::NeedsPassphrase, "the key is encrypted");
    }
    const Bytes key = traditionalPemKey(passphrase, iv, cipherKeyLength(found->cipher));
    if (!decryptCbc(found->cipher, key, iv, block.body, plain)) {
        return fault(KeyFault::WrongPassphrase, "the passphrase does not open the key");
    }
    // Success is a result without a fault and with an empty key; the caller takes the decrypted
    // bytes from `plain` and parses them itself.
    return {};
}

} // namespace

std::size_t PrivateKey::bits() const {
    // The size of a DSA key is that of its prime p, not of the much shorter q.
    return bitLength(type == KeyType::Rsa ? rsa.n : dsa.p);
}

KeyResult readPrivateKey(const Bytes& file, const std::string& passphrase,
                         unsigned long maxIterations) {
    if (!looksLikePem(file)) {
        if (looksLikePkcs12(file)) {
            return fault(KeyFault::Unsupported, pkcs12Refusal());
        }
        DerReader probe(file.data(), file.size());
        DerElement e, first;
        // In an encrypted key the outer sequence begins with the algorithm, itself a sequence; the
        // unencrypted forms begin with an INTEGER version. If the probe finds neither, readPlain
        // produces the error.
        if (probe.next(e) && e.tag == der::kSequence) {
            DerReader in = probe.enter(e);
            if (in.next(first) && first.tag == der::kSequence) {
                return readEncrypted(file, 0, passphrase, maxIterations);
            }
        }
        return readPlain(file, 0);
    }
    std::vector<PemBlock> blocks;
    std::string error;
    if (!readPem(file, blocks, error)) {
        return fault(KeyFault::Malformed, error);
    }
    // The first block with a private key label decides the result, even when it fails; later keys
    // are not tried. Blocks with other labels, such as certificates in the same file, are passed
    // over.
    for (const PemBlock& block : blocks) {
        const bool rsa = block.label == "RSA PRIVATE KEY";
        const bool dsa = block.label == "DSA PRIVATE KEY";
        if (rsa || dsa) {
            Bytes plain = block.body;
            if (block.header("Proc-Type").find("ENCRYPTED") != std::string::npos) {
                KeyResult r = decryptTraditional(block, passphrase, plain);
                if (r.fault != KeyFault::None) {
                    return r;
                }
            }
            KeyResult r = rsa ? readRsa(plain, 0) : readDsa(plain, 0);
            // Differing sizes mean the block was decrypted, since PKCS#5 padding is at least one
            // byte and its removal makes the text shorter. Only then is malformed DER put down to
            // the passphrase; an unencrypted block keeps its own error.
            if (r.fault == KeyFault::Malformed && plain.size() != block.body.size()) {
                return fault(KeyFault::WrongPassphrase, "the passphrase does not open the key");
            }
            return r;
        }
        if (block.label == "PRIVATE KEY") {
            return readPkcs8(block.body, 0);
        }
        if (block.label == "ENCRYPTED PRIVATE KEY") {
            return readEncrypted(block.body, 0, passphrase, maxIterations);
        }
    }
    return fault(KeyFault::Malformed, "no private key block in the PEM text");
}

// Each round is the MD5 of the previous digest, the passphrase and the first 8 bytes of the IV,
// which serve as salt; the first round has no previous digest. A 24-byte key takes two rounds, 32
// bytes cut to 24. The IV must have at least 8 bytes. The derivation must stay exactly so, or
// existing encrypted PEM keys no longer open.
Bytes traditionalPemKey(const std::string& passphrase, const Bytes& iv, std::size_t length) {
    Bytes key, previous;
    while (key.size() < length) {
        Bytes in = previous;
        in.insert(in.end(), passphrase.begin(), passphrase.end());
        in.insert(in.end(), iv.begin(), iv.begin() + 8);
        previous = digest(Digest::Md5, in.data(), in.size());
        key.insert(key.end(), previous.begin(), previous.end());
    }
    key.resize(length);
    return key;
}

// Writes version 0 and then the eight numbers in the order readRsa expects, so the two must change
// together. The numbers are not checked here; dp, dq and qInverse have to belong to the same p, q
// and d.
Bytes rsaPrivateKeyDer(const RsaPrivateNumbers& key) {
    const RsaNumbers& k = key.numbers;
    return der::sequence({der::smallInteger(0), der::integer(k.n), der::integer(k.e),
                          der::integer(k.d), der::integer(k.p), der::integer(k.q),
                          der::integer(key.dp), der::integer(key.dq), der::integer(key.qInverse)});
}

} // namespace bw::sis
