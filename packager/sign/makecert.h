// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A self-signed certificate and its RSA key, so that a package can be signed with nothing but
// this program: the subject fields the phone shows, a validity the user chooses, SHA-1 with
// RSA (what the phones check), version 3 with the basic constraints of a root.
#include "packager/sign/crypto.h"

#include <cstdint>
#include <optional>
#include <string>

namespace bw::sis {

constexpr unsigned kCertificateDefaultBits = 2048;
constexpr unsigned kCertificateDefaultDays = 3650;
// Smaller keys are broken; larger ones the phones of the time do not take.
constexpr unsigned kCertificateMinBits = 1024;
constexpr unsigned kCertificateMaxBits = 4096;
constexpr unsigned kCertificateMaxDays = 36500;

struct CertificateRequest {
    std::string commonName;   // CN, required
    std::string organisation; // O
    std::string unit;         // OU
    std::string country;      // C, two letters
    std::string email;        // emailAddress
    unsigned days = kCertificateDefaultDays;
    std::int64_t start = 0; // seconds since 1970 (UTC) of the start of validity
    // The last second of validity; 0: `days` after the start.
    std::int64_t end = 0;
};

// The seconds since 1970 (UTC) of the start of the day YYYY-MM-DD, or nothing for a text that
// is no such date (from 1950 to 9999, the years a certificate can name).
std::optional<std::int64_t> dayStart(const std::string& date);

// The fault of a request (a missing CN, a country that is not two letters, ...), or empty.
std::string requestFault(const CertificateRequest& request);

// The DER certificate of `request`, signed with `key`.
bool selfSignedCertificate(const CertificateRequest& request, const RsaPrivateNumbers& key,
                           Bytes& der, std::string& error);

// The key file: PEM "RSA PRIVATE KEY", encrypted with AES-256-CBC when a passphrase is given.
std::string rsaPrivateKeyPem(const RsaPrivateNumbers& key, const std::string& passphrase);

} // namespace bw::sis
