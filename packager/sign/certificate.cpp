// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sign/certificate.h"

#include "packager/sign/pem.h"
#include "packager/sis9/der.h"
#include "text/encoding.h"

#include <chrono>
#include <cstdio>

namespace bw::sis {

namespace {

constexpr const char* kRsaOid = "1.2.840.113549.1.1.1";
constexpr const char* kDsaOid = "1.2.840.10040.4.1";

struct AttributeName {
    const char* oid;
    const char* name;
};
// The short names end up in the text of issuer and subject. The spelling CN is also what
// readName() compares with to find the common name, so it cannot be changed here alone.
constexpr AttributeName kAttributes[] = {
    {"2.5.4.3", "CN"},
    {"2.5.4.6", "C"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "ST"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.5", "serialNumber"},
    {"1.2.840.113549.1.9.1", "emailAddress"},
};

std::string attributeName(const std::string& oid) {
    for (const AttributeName& a : kAttributes) {
        if (oid == a.oid) {
            return a.name;
        }
    }
    // An attribute outside the table keeps its dotted number as its name, so it still appears in
    // the text instead of being dropped.
    return oid;
}

// A directory string as UTF-8, whatever its ASN.1 string type.
std::string stringValue(const DerElement& e) {
    if (e.tag == der::kBmpString) {
        std::u16string text;
        // Two bytes make one UTF-16 unit, the high byte first: 0x20 0xAC gives U+20AC. The bound i
        // + 1 < size leaves out a single byte at the end instead of reading past it.
        for (std::size_t i = 0; i + 1 < e.size; i += 2) {
            text.push_back(static_cast<char16_t>((e.body[i] << 8) | e.body[i + 1]));
        }
        return toUtf8(text);
    }
    if (e.tag == der::kUniversalString) {
        std::u16string text;
        for (std::size_t i = 0; i + 3 < e.size; i += 4) {
            const std::uint32_t c = (static_cast<std::uint32_t>(e.body[i]) << 24) |
                                    (static_cast<std::uint32_t>(e.body[i + 1]) << 16) |
                                    (static_cast<std::uint32_t>(e.body[i + 2]) << 8) |
                                    e.body[i + 3];
            // A code point beyond 16 bits becomes a surrogate pair. For U+1F600 the remainder is
            // 0xF600: its upper bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
            if (c >= 0x10000 && c <= 0x10FFFF) {
                text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                // Values above 0x10FFFF are no code points and become the replacement character;
                // the rest fit in one unit.
                text.push_back(c > 0xFFFF ? u'\uFFFD' : static_cast<char16_t>(c));
            }
        }
        return toUtf8(text);
    }
    if (e.tag == der::kT61String) {
        std::u16string text;
        for (std::size_t i = 0; i < e.size; ++i) {
            text.push_back(static_cast<char16_t>(e.body[i])); // as Latin-1
        }
        return toUtf8(text);
    }
    // The bytes of other string types are taken as they are, which suits UTF-8 and the ASCII-based
    // types alike.
    return std::string(reinterpret_cast<const char*>(e.body), e.size);
}

// Name: SEQUENCE OF SET OF { OID, value }, written "C=AU, O=...".
bool readName(DerReader& in, std::string& text, std::string* commonName, const char* what) {
    DerElement name;
    if (!in.expect(der::kSequence, name, what)) {
        return false;
    }
    DerReader rdns = in.enter(name);
    DerElement rdn;
    while (rdns.next(rdn)) {
        if (rdn.tag != der::kSet) {
            return rdns.fail(rdn.offset, std::string(what) + ": a part that is not a set");
        }
        DerReader attributes = rdns.enter(rdn);
        DerElement attribute;
        while (attributes.next(attribute)) {
            DerReader pair = attributes.enter(attribute);
            std::string oid;
            DerElement value;
            // An attribute must hold both an OID and a value. Whichever is absent, the message
            // gives the offset of the attribute itself.
            if (!pair.oid(oid, "an attribute of the name") || !pair.next(value)) {
                return pair.fail(attribute.offset,
                                 std::string(what) + ": an attribute without value");
            }
            const std::string key = attributeName(oid);
            const std::string v = stringValue(value);
            // The comma depends on whether any text exists yet, so attributes sharing one set are
            // written just like those in sets of their own.
            text += (text.empty() ? "" : ", ") + key + "=" + v;
            // When a name holds several common names, the last one read is kept. The issuer is
            // read with a null pointer here, as only the subject's name is wanted.
            if (commonName != nullptr && key == "CN") {
                *commonName = v;
            }
        }
    }
    // The loop ends both at the end of the data and on a malformed element, so the reader has to
    // be asked which of the two it was.
    return !rdns.failed();
}

// Reads n ASCII digits as a decimal number. The value means something only when the result is
// true. Callers pass at most four digits, so the sum cannot overflow.
bool digits(const std::uint8_t* p, std::size_t n, int& value) {
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') {
            return false;
        }
        value = value * 10 + (p[i] - '0');
    }
    return true;
}

// UTCTime YYMMDDHHMMSSZ (years 1950-2049) or GeneralizedTime YYYYMMDDHHMMSSZ.
bool readTime(DerReader& in, CertificateTime& time, const char* what) {
    DerElement e;
    if (!in.next(e)) {
        // If the reader has already failed, its own message is kept; otherwise the data simply
        // ended and the field is reported as missing.
        return in.failed() ? false : in.fail(0, std::string(what) + " is missing");
    }
    const std::size_t yearDigits = e.tag == der::kUtcTime ? 2 : 4;
    // After the year come ten digits and the Z, so the size must be 13 or 15 bytes. Forms without
    // seconds or with a zone offset are refused. The size test also has to stand before the look
    // at the last byte, which would lie outside an empty value.
    if ((e.tag != der::kUtcTime && e.tag != der::kGeneralizedTime) || e.size != yearDigits + 11 ||
        e.body[e.size - 1] != 'Z') {
        return in.fail(e.offset, std::string(what) + ": not a UTC time");
    }
    const std::uint8_t* p = e.body;
    int fields[6] = {};
    if (!digits(p, yearDigits, fields[0])) {
        return in.fail(e.offset, std::string(what) + ": not a UTC time");
    }
    for (int i = 1; i < 6; ++i) {
        // Field i starts at yearDigits + 2 * (i - 1). In a UTCTime the hour is field 3 and so
        // starts at byte 6, after YYMMDD.
        if (!digits(p + yearDigits + 2 * (i - 1), 2, fields[i])) {
            return in.fail(e.offset, std::string(what) + ": not a UTC time");
        }
    }
    if (yearDigits == 2) {
        // Two-digit years turn at 50: 49 becomes 2049 and 50 becomes 1950.
        fields[0] += fields[0] < 50 ? 2000 : 1900;
    }
    time = {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    // A second of 60 is let through, since a leap second is written that way.
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31 || time.hour > 23 ||
        time.minute > 59 || time.second > 60) {
        return in.fail(e.offset, std::string(what) + ": a date that does not exist");
    }
    return true;
}

// Reads the algorithm first, because it decides what the bit string after it holds: for RSA a
// sequence of modulus and exponent, for DSA a single integer, with p, q and g in the algorithm's
// parameters.
bool readPublicKey(DerReader& in, Certificate& c) {
    DerElement info, alg;
    std::string oid;
    if (!in.expect(der::kSequence, info, "the public key")) {
        return false;
    }
    DerReader key = in.enter(info);
    if (!key.expect(der::kSequence, alg, "the public key's algorithm")) {
        return false;
    }
    DerReader algorithm = key.enter(alg);
    Bytes bits;
    if (!algorithm.oid(oid, "the public key's algorithm")) {
        return false;
    }
    if (oid == kRsaOid) {
        c.keyType = KeyType::Rsa;
        DerElement seq;
        if (!key.bitString(bits, "the RSA public key")) {
            return false;
        }
        const std::size_t at = info.offset; // the bit string's numbers, for messages
        // The bit string was copied out, so it gets a reader of its own that starts at the offset
        // of the key. Errors in it are not known to the outer reader and are handed over through
        // key.fail(); without that, the caller would find no message.
        DerReader numbers(bits.data(), bits.size(), at);
        if (!numbers.expect(der::kSequence, seq, "the RSA public key")) {
            return key.fail(at, numbers.error());
        }
        DerReader ne = numbers.enter(seq);
        if (!ne.integer(c.rsaN, "the modulus") || !ne.integer(c.rsaE, "the exponent")) {
            return key.fail(at, ne.error());
        }
        // The exponent is compared by its length in bytes, not by its value.
        if (bitLength(c.rsaN) > kKeyMaxBits || c.rsaE.size() > c.rsaN.size()) {
            return key.fail(at, "an RSA key of more than " + std::to_string(kKeyMaxBits) +
                                    " bits, or with an exponent larger than its modulus");
        }
        return true;
    }
    if (oid == kDsaOid) {
        c.keyType = KeyType::Dsa;
        DerElement params;
        // The parameters are required: a DSA key that leaves them out is refused here.
        if (!algorithm.expect(der::kSequence, params, "the DSA parameters")) {
            return false;
        }
        DerReader pqg = algorithm.enter(params);
        if (!pqg.integer(c.dsa.p, "the DSA prime") || !pqg.integer(c.dsa.q, "the DSA subprime") ||
            !pqg.integer(c.dsa.g, "the DSA base") || !key.bitString(bits, "the DSA public key")) {
            return false;
        }
        DerReader y(bits.data(), bits.size(), info.offset);
        if (!y.integer(c.dsa.y, "the DSA public value")) {
            return key.fail(info.offset, y.error());
        }
        if (bitLength(c.dsa.p) > kKeyMaxBits) {
            return key.fail(info.offset,
                            "a DSA key of more than " + std::to_string(kKeyMaxBits) + " bits");
        }
        return true;
    }
    return key.fail(alg.offset,
                    "a public key of the algorithm " + oid + ", where RSA or DSA belongs");
}

} // namespace

std::string CertificateTime::text() const {
    // The text takes 23 characters for a four-digit year, so the buffer has room to spare, and
    // snprintf would cut a longer one short instead of writing past the end.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d UTC", year, month, day,
                  hour, minute, second);
    return buffer;
}

CertificateTime utcTime(std::int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds at{std::chrono::seconds{seconds}};
    // Rounds down and not towards zero, so times before 1970 come out right: -1 second falls on
    // day -1 with 23:59:59 left over, which is 1969-12-31 23:59:59.
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::seconds> time{at - day};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count())};
}

CertificateTime utcNow() {
    using namespace std::chrono;
    return utcTime(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

std::size_t Certificate::keyBits() const {
    // The size of a DSA key is that of its prime p; for RSA it is that of the modulus.
    return bitLength(keyType == KeyType::Rsa ? rsaN : dsa.p);
}

bool readCertificate(const std::uint8_t* bytes, std::size_t size, std::size_t base, Certificate& c,
                     std::string& error) {
    // Reads one certificate at the start of the bytes. The base is added to offsets in messages
    // only, so errors point into the whole file. The result is reset first, and after a failure it
    // may be partly filled, so it must not be used then.
    DerReader top(bytes, size, base);
    DerElement whole, tbs, alg;
    c = Certificate{};
    bool ok = top.expect(der::kSequence, whole, "the certificate");
    if (ok) {
        // The element is copied with its own tag and length, so c.der holds this certificate
        // alone, even when more bytes follow it.
        c.der.assign(whole.start, whole.start + whole.whole);
        DerReader cert = top.enter(whole);
        ok = cert.expect(der::kSequence, tbs, "the signed part of the certificate");
        if (ok) {
            // The header of the signed part is kept as well: the signature is made over these
            // exact bytes, and revocationServices() starts its own reading from that header.
            c.tbs.assign(tbs.start, tbs.start + tbs.whole);
            DerReader in = cert.enter(tbs);
            DerElement skipped, validity, sigAlg;
            // The version is optional in the encoding and is left out for version 1, so it is
            // skipped only when its tag is there.
            if (in.peekTag() == der::contextConstructed(0)) {
                in.next(skipped); // the version
            }
            Bytes serial;
            std::string innerOid;
            // Each step reads the next element, so the order of these calls is the order of the
            // fields in the certificate. What follows the public key, such as the extensions, is
            // not read here.
            ok = in.integer(serial, "the serial number") &&
                 in.expect(der::kSequence, sigAlg, "the signature algorithm") &&
                 readName(in, c.issuer, nullptr, "the issuer") &&
                 in.expect(der::kSequence, validity, "the validity");
            if (ok) {
                DerReader v = in.enter(validity);
                ok = readTime(v, c.notBefore, "the start of validity") &&
                     readTime(v, c.notAfter, "the end of validity") &&
                     readName(in, c.subject, &c.commonName, "the subject") && readPublicKey(in, c);
            }
            ok = ok && cert.expect(der::kSequence, alg, "the certificate's signature algorithm");
            if (ok) {
                DerReader a = cert.enter(alg);
                ok = a.oid(c.signatureOid, "the certificate's signature algorithm") &&
                     cert.bitString(c.signature, "the certificate's signature") &&
                     cert.expectEnd("the certificate");
            }
        }
    }
    if (!ok || top.failed()) {
        // A failure without a message of its own still gives the caller an offset and a reason.
        error = top.error().empty() ? "offset " + std::to_string(base) + ": not a certificate"
                                    : top.error();
        return false;
    }
    return true;
}

bool readCertificates(const Bytes& file, std::vector<Certificate>& chain, std::string& error) {
    chain.clear();
    // Reads the bytes from base up to, but not including, end, and appends the certificate. The
    // limit is tested first, so a certificate too many is not even parsed.
    auto add = [&](const Bytes& der, std::size_t base, std::size_t end) {
        if (chain.size() == kChainMaxCertificates) {
            error = "more than " + std::to_string(kChainMaxCertificates) + " certificates";
            return false;
        }
        Certificate c;
        if (!readCertificate(der.data() + base, end - base, base, c, error)) {
            return false;
        }
        chain.push_back(std::move(c));
        return true;
    };
    if (looksLikePem(file)) {
        std::vector<PemBlock> blocks;
        if (!readPem(file, blocks, error)) {
            return false;
        }
        for (const PemBlock& block : blocks) {
            // Blocks with other labels, such as a private key in the same file, are passed over
            // without an error.
            if (block.label == "CERTIFICATE" || block.label == "X509 CERTIFICATE") {
                if (!add(block.body, 0, block.body.size())) {
                    // The offsets in the message count from the start of the decoded block, so the
                    // line of the block is put in front to make it possible to find.
                    error = "line " + std::to_string(block.line) + ": " + error;
                    return false;
                }
            }
        }
    } else if (looksLikePkcs12(file)) {
        error = pkcs12Refusal();
        return false;
    } else {
        std::size_t at = 0;
        while (at < file.size()) {
            // The probe reads only the outer element to learn its full length. With certificates
            // of 800 and 700 bytes, the first covers 0 to 800 and the second 800 to 1500.
            DerReader probe(file.data() + at, file.size() - at, at);
            DerElement e;
            if (!probe.next(e)) {
                error = probe.error();
                return false;
            }
            if (!add(file, at, at + e.whole)) {
                return false;
            }
            at += e.whole;
        }
    }
    // Reached by an empty file or by PEM text that holds no certificate block, so success means at
    // least one certificate.
    if (chain.empty()) {
        error = "no certificate in the file";
        return false;
    }
    return true;
}

// Names the revocation services a certificate points to by reading the signed part again. Most
// malformed data gives an empty text, even when a service was found before it, so an empty answer
// can mean either none or unreadable.
std::string revocationServices(const Certificate& certificate) {
    const Bytes& tbs = certificate.tbs;
    DerReader top(tbs.data(), tbs.size());
    DerElement body, e;
    if (!top.expect(der::kSequence, body, "the signed part")) {
        return {};
    }
    DerReader in = top.enter(body);
    bool ocsp = false;
    bool crl = false;
    while (in.next(e)) {
        // The extensions sit under the context tag 3; the fields before them are stepped over
        // without being looked into.
        if (e.tag != der::contextConstructed(3)) {
            continue;
        }
        DerReader wrapped = in.enter(e);
        DerElement list, extension;
        if (!wrapped.expect(der::kSequence, list, "the extensions")) {
            return {};
        }
        DerReader extensions = wrapped.enter(list);
        while (extensions.next(extension)) {
            DerReader x = extensions.enter(extension);
            std::string oid;
            DerElement value;
            if (!x.oid(oid, "the extension")) {
                return {};
            }
            // The critical flag may be absent, as its default is not written in DER. When it is
            // there it has to be consumed, or the value after it would not be reached.
            if (x.peekTag() == der::kBoolean && !x.next(value)) {
                return {};
            }
            Bytes octets;
            if (!x.octets(octets, "the extension's value")) {
                return {};
            }
            // For CRL distribution points the presence of the extension is enough; its contents
            // are not read.
            if (oid == "2.5.29.31") {
                crl = true;
            } else if (oid == "1.3.6.1.5.5.7.1.1") {
                // Authority information access: OCSP only where a description names it.
                DerReader aia(octets.data(), octets.size());
                DerElement descriptions, description;
                if (!aia.expect(der::kSequence, descriptions, "the access descriptions")) {
                    return {};
                }
                DerReader each = aia.enter(descriptions);
                while (each.next(description)) {
                    DerReader d = each.enter(description);
                    std::string method;
                    // The extension can also list other access methods, such as the issuer's
                    // certificate, so its presence alone does not count as OCSP.
                    if (d.oid(method, "the access method") && method == "1.3.6.1.5.5.7.48.1") {
                        ocsp = true;
                    }
                }
            }
        }
    }
    if (ocsp && crl) {
        return "OCSP and CRL";
    }
    return ocsp ? "OCSP" : crl ? "CRL" : "";
}

bool keyMatches(const Certificate& certificate, const PrivateKey& key) {
    // The type is compared first, since it decides which numbers are filled in. After that only
    // the public numbers are compared, byte for byte as they are stored.
    if (certificate.keyType != key.type) {
        return false;
    }
    if (key.type == KeyType::Rsa) {
        return certificate.rsaN == key.rsa.n && certificate.rsaE == key.rsa.e;
    }
    return certificate.dsa.p == key.dsa.p && certificate.dsa.q == key.dsa.q &&
           certificate.dsa.g == key.dsa.g && certificate.dsa.y == key.dsa.y;
}

} // namespace bw::sis
