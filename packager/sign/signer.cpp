// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sign/signer.h"

#include "packager/sis9/der.h"

namespace bw::sis {

// Signs bytes with an RSA or DSA key, checks such signatures, and uses the same check on the links
// of a certificate chain. signData stores the blob together with the OID of its algorithm, and
// verifyData accepts a signature only if that OID fits the certificate's key type. chainFault
// wraps each checked certificate's own signature in a SignatureValue and passes it to verifyData
// with the issuer's key.
bool signData(const PrivateKey& key, const std::uint8_t* data, std::size_t size,
              SignatureValue& signature, std::string& error) {
    if (key.type == KeyType::Rsa) {
        signature.oid = kSha1WithRsaOid;
        return rsaSignSha1(key.rsa, data, size, signature.blob, error);
    }
    Bytes r, s;
    if (!dsaSignSha1(key.dsa, data, size, r, s, error)) {
        return false;
    }
    signature.oid = kSha1WithDsaOid;
    signature.blob = der::sequence({der::integer(r), der::integer(s)});
    return true;
}

bool verifyData(const Certificate& certificate, const SignatureValue& signature,
                const std::uint8_t* data, std::size_t size) {
    if (certificate.keyType == KeyType::Rsa) {
        // The blob must be as wide as the modulus in whole bytes: 1024 bits give (1024 + 7) / 8 =
        // 128, so a blob whose leading zero bytes were dropped is refused.
        return signature.oid == kSha1WithRsaOid &&
               signature.blob.size() == (certificate.keyBits() + 7) / 8 &&
               rsaVerifySha1(certificate.rsaN, certificate.rsaE, data, size, signature.blob);
    }
    if (signature.oid != kSha1WithDsaOid) {
        return false;
    }
    DerReader top(signature.blob.data(), signature.blob.size());
    DerElement e;
    Bytes r, s;
    if (!top.expect(der::kSequence, e, "the DSA signature")) {
        return false;
    }
    DerReader in = top.enter(e);
    // Nothing may follow s inside the SEQUENCE, and nothing may follow the SEQUENCE in the blob.
    return in.integer(r, "r") && in.integer(s, "s") && in.expectEnd("the DSA signature") &&
           top.expectEnd("the DSA signature") && dsaVerifySha1(certificate.dsa, data, size, r, s);
}

std::string chainFault(const std::vector<Certificate>& chain, std::vector<std::string>* unchecked) {
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const Certificate& c = chain[k];
        const bool last = k + 1 == chain.size();
        // The last one is the root the phone must trust, or issued by one the phone holds.
        if (last && !c.selfIssued()) {
            break;
        }
        // Of three certificates, the first is checked against the second, the second against the
        // third, and a self-issued third against itself. An empty chain never gets here and has no
        // fault.
        const Certificate& issuer = last ? c : chain[k + 1];
        if (c.signatureOid != kSha1WithRsaOid && c.signatureOid != kSha1WithDsaOid) {
            if (unchecked != nullptr) {
                unchecked->push_back("the certificate of " + c.subject + " is signed with " +
                                     algorithmName(c.signatureOid) + ", which is not checked here");
            }
            // Leaves out this link only; the ones after it are still checked.
            continue;
        }
        const SignatureValue signature{c.signatureOid, c.signature};
        if (!verifyData(issuer, signature, c.tbs.data(), c.tbs.size())) {
            return last ? "the self-signed certificate of " + c.subject +
                              " does not verify against its own key"
                        : "the certificate of " + c.subject +
                              " does not verify against the next one's key, of " + issuer.subject;
        }
    }
    return {};
}

std::string algorithmName(const std::string& oid) {
    if (oid == kSha1WithRsaOid) {
        return "SHA-1 with RSA";
    }
    if (oid == kSha1WithDsaOid) {
        return "SHA-1 with DSA";
    }
    return oid;
}

} // namespace bw::sis
