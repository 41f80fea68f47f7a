// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// X.509 certificates: what signing and listing need (subject, issuer, validity, public key),
// read with the bounded DER reader; the DER bytes are kept as they came.
#include "packager/sign/crypto.h"
#include "packager/sign/keys.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bw::sis {

// More certificates than any chain to a root holds.
constexpr std::size_t kChainMaxCertificates = 16;

// A time of the certificate, in UTC.
struct CertificateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::string text() const; // "2007-08-25 16:15:29 UTC"
    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads a defaulted <=>
    auto operator<=>(const CertificateTime&) const = default;
};

// The UTC time of seconds since 1970, and now.
CertificateTime utcTime(std::int64_t seconds);
CertificateTime utcNow();

struct Certificate {
    Bytes der;           // the whole certificate
    std::string subject; // "C=AU, O=..., CN=..."
    std::string issuer;
    std::string commonName; // of the subject, empty when it has none
    CertificateTime notBefore, notAfter;
    std::string signatureOid; // the issuer's signature over it
    Bytes tbs;                // the signed part
    Bytes signature;          // the issuer's signature
    KeyType keyType = KeyType::Rsa;
    Bytes rsaN, rsaE; // RSA public key
    DsaNumbers dsa;   // DSA public key: p, q, g, y
    std::size_t keyBits() const;
    bool selfIssued() const { return subject == issuer; }
};

// One certificate from its DER bytes (which begin at `base` of the input, for messages).
bool readCertificate(const std::uint8_t* bytes, std::size_t size, std::size_t base,
                     Certificate& certificate, std::string& error);

// Every certificate of a file: PEM "CERTIFICATE" blocks, or concatenated DER.
bool readCertificates(const Bytes& file, std::vector<Certificate>& chain, std::string& error);

// The revocation services the certificate names, "OCSP", "CRL" or "OCSP and CRL" (its
// authority information access and CRL distribution points), which a phone asks online; empty
// when it names none or its extensions cannot be read.
std::string revocationServices(const Certificate& certificate);

// Whether `key` is the private half of the certificate's public key.
bool keyMatches(const Certificate& certificate, const PrivateKey& key);

} // namespace bw::sis
