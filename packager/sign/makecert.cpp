// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sign/makecert.h"

#include "packager/sign/certificate.h"
#include "packager/sign/keys.h"
#include "packager/sign/pem.h"
#include "packager/sign/signer.h"
#include "packager/sis9/der.h"

#include <chrono>
#include <cstdio>

namespace bw::sis {

namespace {

// Years before 2050 are written as UTCTime, later ones as GeneralizedTime (RFC 5280).
Bytes timeElement(std::int64_t seconds) {
    const CertificateTime t = utcTime(seconds);
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    // Skipping two characters drops the century, since UTCTime holds only two digits of the year:
    // "20300102030405Z" becomes "300102030405Z". A year of 2050 or later keeps all four digits.
    const std::string s = t.year < 2050 ? std::string(text + 2) : std::string(text);
    return der::element(t.year < 2050 ? der::kUtcTime : der::kGeneralizedTime,
                        Bytes(s.begin(), s.end()));
}

// Gives each attribute a SET of its own, so every part of the name is a separate single-valued
// entry.
Bytes attribute(const char* oid, const Bytes& value) {
    return der::set({der::sequence({der::oid(oid), value})});
}

// Builds the one name that serves as both issuer and subject. Empty optional fields are left out
// altogether, while the common name is written without a test because requestFault has refused an
// empty one.
Bytes name(const CertificateRequest& r) {
    Bytes body;
    auto add = [&](const Bytes& part) { body.insert(body.end(), part.begin(), part.end()); };
    if (!r.country.empty()) {
        add(attribute("2.5.4.6", der::printable(r.country)));
    }
    if (!r.organisation.empty()) {
        add(attribute("2.5.4.10", der::utf8(r.organisation)));
    }
    if (!r.unit.empty()) {
        add(attribute("2.5.4.11", der::utf8(r.unit)));
    }
    add(attribute("2.5.4.3", der::utf8(r.commonName)));
    if (!r.email.empty()) {
        add(attribute("1.2.840.113549.1.9.1", der::ia5(r.email)));
    }
    return der::element(der::kSequence, body);
}

// X.509 wants the algorithm inside the signed part and the one beside the signature to be equal,
// so both come from here.
Bytes sha1WithRsa() {
    return der::sequence({der::oid(kSha1WithRsaOid), der::null()});
}

} // namespace

std::string requestFault(const CertificateRequest& r) {
    if (r.commonName.empty()) {
        return "the certificate needs a name (--cn NAME): the phone shows it as the supplier";
    }
    if (!r.country.empty() &&
        (r.country.size() != 2 || !std::isupper(static_cast<unsigned char>(r.country[0])) ||
         !std::isupper(static_cast<unsigned char>(r.country[1])))) {
        return "the country must be two capital letters (ISO 3166), such as FI or GB";
    }
    for (const char c : r.email) {
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) {
            return "the e-mail address must be plain ASCII without spaces";
        }
    }
    if (r.end != 0 && r.end <= r.start) {
        return "the validity must end after it starts";
    }
    if (r.end == 0 && (r.days == 0 || r.days > kCertificateMaxDays)) {
        return "the validity must be 1 to " + std::to_string(kCertificateMaxDays) + " days";
    }
    return {};
}

std::optional<std::int64_t> dayStart(const std::string& date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') {
        return std::nullopt;
    }
    int parts[3] = {};
    const std::size_t at[3][2] = {{0, 4}, {5, 2}, {8, 2}};
    for (int i = 0; i < 3; ++i) {
        for (std::size_t k = 0; k < at[i][1]; ++k) {
            const char c = date[at[i][0] + k];
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    const int year = parts[0];
    const unsigned month = static_cast<unsigned>(parts[1]);
    const unsigned day = static_cast<unsigned>(parts[2]);
    const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{month},
                                          std::chrono::day{day}};
    if (year < 1950 || !ymd.ok()) {
        return std::nullopt;
    }
    return std::int64_t{std::chrono::sys_days(ymd).time_since_epoch().count()} * 86400;
}

bool selfSignedCertificate(const CertificateRequest& request, const RsaPrivateNumbers& key,
                           Bytes& der, std::string& error) {
    error = requestFault(request);
    if (!error.empty()) {
        return false;
    }
    Bytes serial(16);
    randomBytes(serial.data(), serial.size());
    serial[0] = static_cast<std::uint8_t>((serial[0] & 0x7F) | 0x40);
    const Bytes publicKey =
        der::sequence({der::integer(key.numbers.n), der::integer(key.numbers.e)});
    const Bytes keyId = digest(Digest::Sha1, publicKey.data(), publicKey.size());
    const Bytes extensions = der::element(
        der::contextConstructed(3),
        der::sequence({
            der::sequence({der::oid("2.5.29.19"), der::element(der::kBoolean, {0xFF}),
                           der::octets(der::sequence({der::element(der::kBoolean, {0xFF})}))}),
            der::sequence({der::oid("2.5.29.14"), der::octets(der::octets(keyId))}),
        }));
    const Bytes subject = name(request);
    const std::int64_t end =
        request.end != 0 ? request.end : request.start + std::int64_t{request.days} * 86400;
    const Bytes tbs = der::sequence({
        der::element(der::contextConstructed(0), der::smallInteger(2)),
        der::integer(serial),
        sha1WithRsa(),
        subject,
        der::sequence({timeElement(request.start), timeElement(end)}),
        subject,
        der::sequence({der::sequence({der::oid("1.2.840.113549.1.1.1"), der::null()}),
                       der::bitString(publicKey)}),
        extensions,
    });
    Bytes signature;
    if (!rsaSignSha1(key.numbers, tbs.data(), tbs.size(), signature, error)) {
        return false;
    }
    der = der::sequence({tbs, sha1WithRsa(), der::bitString(signature)});
    return true;
}

std::string rsaPrivateKeyPem(const RsaPrivateNumbers& key, const std::string& passphrase) {
    const Bytes plain = rsaPrivateKeyDer(key);
    if (passphrase.empty()) {
        return writePem("RSA PRIVATE KEY", plain);
    }
    Bytes iv(16);
    randomBytes(iv.data(), iv.size());
    // The IV must be drawn first, since its first eight bytes also salt the key. A reader takes
    // both from the DEK-Info line.
    const Bytes k = traditionalPemKey(passphrase, iv, cipherKeyLength(Cipher::Aes256));
    Bytes encrypted;
    encryptCbc(Cipher::Aes256, k, iv, plain, encrypted);
    std::string ivText;
    for (const std::uint8_t b : iv) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", b);
        ivText += two;
    }
    std::string text = writePem("RSA PRIVATE KEY", encrypted);
    // The two header lines belong directly after the BEGIN line, and the blank line after them
    // separates them from the base64 text.
    const std::size_t afterBegin = text.find('\n') + 1;
    text.insert(afterBegin, "Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-256-CBC," + ivText + "\n\n");
    return text;
}

} // namespace bw::sis
