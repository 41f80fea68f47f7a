// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Signatures as a package stores them: the algorithm's OID and the signature blob (the
// modulus-wide RSA number, or the DER SEQUENCE {r, s} of DSA), both over SHA-1.
#include "packager/sign/certificate.h"
#include "packager/sign/keys.h"

#include <string>
#include <vector>

namespace bw::sis {

constexpr const char* kSha1WithRsaOid = "1.2.840.113549.1.1.5";
constexpr const char* kSha1WithDsaOid = "1.2.840.10040.4.3";

struct SignatureValue {
    std::string oid;
    Bytes blob;
};

bool signData(const PrivateKey& key, const std::uint8_t* data, std::size_t size,
              SignatureValue& signature, std::string& error);

// Whether the signature holds over the data for the certificate's key.
bool verifyData(const Certificate& certificate, const SignatureValue& signature,
                const std::uint8_t* data, std::size_t size);

// Why a chain (signer first, then each issuer) does not hold together: a certificate not
// signed by the next one's key, or a self-issued last one not signed by itself. Empty when
// every link that can be checked verifies; a link signed with an algorithm other than SHA-1
// with RSA or DSA is not checked, and named in `unchecked` when given.
std::string chainFault(const std::vector<Certificate>& chain,
                       std::vector<std::string>* unchecked = nullptr);

// "SHA-1 with RSA" for the OIDs we know, else the OID itself.
std::string algorithmName(const std::string& oid);

} // namespace bw::sis
