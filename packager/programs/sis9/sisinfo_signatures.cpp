// SPDX-License-Identifier: GPL-3.0-or-later
// Every signature of a Symbian OS 9 package against the first certificate of its chain, through
// the signer's certificate reader and crypto library; the reader itself holds no crypto.
#include "packager/programs/sis9/sisinfo.h"
#include "packager/sign/certificate.h"
#include "packager/sign/signer.h"
#include "packager/sis9/der.h"
#include "text/printable.h"

namespace bw::sis9 {

namespace {

// Checks each signature in a package and records the outcome both on the signature and in the
// result. verifySignatures starts at the root controller; verifyController and verifyBlock then
// call each other down through embedded packages and all branches of conditions. A single Verdicts
// gathers what they find, and its contents are merged into the ReadResult at the end. Faults make
// the package unsound, while findings are only notes. It has to run before a listing or verdict
// that is to show the outcome.
constexpr const char* kRsaSha1 = "1.2.840.113549.1.1.5";
constexpr const char* kDsaSha1 = "1.2.840.10040.4.3";

// Why the signature does not verify; empty when it does.
std::string verify(const Package& p, const SignatureChain& chain, const Signature& s) {
    // The first test keeps the subtraction in the second from wrapping. With 100 controller bytes
    // and a start of 40, up to 60 signed bytes are accepted. Adding start and length instead could
    // overflow and let a bad range through.
    if (chain.signedFrom > p.plainController.size() ||
        chain.signedBytes > p.plainController.size() - chain.signedFrom) {
        return "its signed bytes lie outside the controller";
    }
    sis::Certificate cert;
    std::string error;
    // Reads the certificate at the start of the chain's bytes, the one whose key made the
    // signature. The rest of the chain is checkChain's work.
    if (!sis::readCertificate(chain.certificateBytes.data(), chain.certificateBytes.size(), 0, cert,
                              error)) {
        return "its certificate cannot be read (" + error + ")";
    }
    const std::uint8_t* data = p.plainController.data() + chain.signedFrom;
    const auto size = static_cast<std::size_t>(chain.signedBytes);
    if (s.algorithm == kRsaSha1) {
        // The key fields used below belong to one key type, so the type has to agree with the
        // algorithm before they are read.
        if (cert.keyType != sis::KeyType::Rsa) {
            return "an RSA signature from a certificate without an RSA key";
        }
        return sis::rsaVerifySha1(cert.rsaN, cert.rsaE, data, size, s.blob)
                   ? std::string()
                   : "it does not verify against the certificate of " +
                         sis::printable(cert.subject);
    }
    if (s.algorithm == kDsaSha1) {
        if (cert.keyType != sis::KeyType::Dsa) {
            return "a DSA signature from a certificate without a DSA key";
        }
        // An RSA signature is used as it stands, but a DSA one is a DER sequence of two integers,
        // r and s, which have to be unpacked before the check.
        sis::DerReader reader(s.blob.data(), s.blob.size());
        sis::DerElement sequence;
        sis::Bytes r, sv;
        if (!reader.expect(sis::der::kSequence, sequence, "the signature")) {
            return "its DSA numbers cannot be read (" + reader.error() + ")";
        }
        sis::DerReader numbers = reader.enter(sequence);
        if (!numbers.integer(r, "r") || !numbers.integer(sv, "s")) {
            return "its DSA numbers cannot be read (" + numbers.error() + ")";
        }
        return sis::dsaVerifySha1(cert.dsa, data, size, r, sv)
                   ? std::string()
                   : "it does not verify against the certificate of " +
                         sis::printable(cert.subject);
    }
    // An algorithm that cannot be checked counts as a failure, so it makes the package unsound and
    // is not passed over in silence.
    return "its algorithm " + sis::printable(s.algorithm) + " is unknown";
}

// Filled across the whole recursion. `faults` end up among the result's problems and `findings`
// among its notes.
struct Verdicts {
    std::vector<std::string> faults, findings;
    std::size_t verified = 0;
};

// Every link of the chain, and what only the phone can ask: revocation.
void checkChain(const Controller& c, const SignatureChain& chain, Verdicts& v) {
    std::vector<sis::Certificate> certificates;
    std::string error;
    if (!sis::readCertificates(chain.certificateBytes, certificates, error)) {
        return; // the signature's own check names an unreadable certificate
    }
    const std::string where = "controller offset " + sis::hex(chain.offset) + ": ";
    std::vector<std::string> unchecked;
    // A link that could not be checked is not a broken one: chainFault returns the fault and lists
    // unchecked links separately, and those become findings below.
    if (const std::string fault = sis::chainFault(certificates, &unchecked); !fault.empty()) {
        v.faults.push_back(where + "the certificate chain of " + sis::hex(c.uid, 8) +
                           " is broken: " + sis::printable(fault));
    }
    for (const std::string& link : unchecked) {
        v.findings.push_back(where + sis::printable(link));
    }
    for (const sis::Certificate& cert : certificates) {
        // An empty text means that the certificate names no such service. Otherwise the note is
        // needed because nothing here goes online, and a chain that verifies may still be revoked.
        if (const std::string services = sis::revocationServices(cert); !services.empty()) {
            v.findings.push_back(where + "the certificate of " + sis::printable(cert.subject) +
                                 " names a revocation service (" + services +
                                 "): the phone asks it online when it installs, so whether the "
                                 "certificate is revoked cannot be decided here");
        }
    }
}

// Declared ahead because verifyBlock and verifyController call each other.
void verifyController(const Package& p, Controller& c, Verdicts& v);

// Conditions are not evaluated, so embedded packages in every branch are checked, including those
// that a given phone would not install.
void verifyBlock(const Package& p, InstallBlock& b, Verdicts& v) {
    for (Controller& e : b.embedded) {
        verifyController(p, e, v);
    }
    for (IfBlock& i : b.ifs) {
        verifyBlock(p, i.block, v);
        for (ElseIfBlock& e : i.elseIfs) {
            verifyBlock(p, e.block, v);
        }
    }
}

void verifyController(const Package& p, Controller& c, Verdicts& v) {
    std::vector<std::string>& faults = v.faults;
    std::size_t& verified = v.verified;
    for (SignatureChain& chain : c.chains) {
        // Once per chain and apart from its signatures: a signature can verify against the first
        // certificate while a later link is broken.
        checkChain(c, chain, v);
        for (Signature& s : chain.signatures) {
            // An empty reason means success. The mark is written into the package itself, which is
            // why the controller is passed without const. Embedded controllers come here with the
            // same `p`, so their signed ranges also count from the start of its plain controller.
            const std::string why = verify(p, chain, s);
            s.verified = why.empty();
            if (why.empty()) {
                ++verified;
            } else {
                faults.push_back("controller offset " + sis::hex(chain.offset) +
                                 ": the signature of " + sis::hex(c.uid, 8) + ": " + why);
            }
        }
    }
    verifyBlock(p, c.install, v);
}

} // namespace

void verifySignatures(ReadResult& result) {
    // Without a decoded package there are no chains to walk, and the reader's own error stays as
    // it is.
    if (!result.decoded) {
        return;
    }
    Verdicts v;
    Package& p = result.package;
    verifyController(p, p.controller, v);
    // Added to the count, not assigned, and the lists below are appended to. A second call on the
    // same result would count and report everything twice.
    result.signaturesVerified += v.verified;
    result.problems.insert(result.problems.end(), v.faults.begin(), v.faults.end());
    result.findings.insert(result.findings.end(), v.findings.begin(), v.findings.end());
    // Judged from the complete list, so problems the reader had already found count along with the
    // faults added here.
    result.ok = result.problems.empty();
    // An earlier error is kept. Otherwise the first problem becomes the summary.
    if (!result.ok && result.error.empty()) {
        result.error = result.problems.front();
    }
}

} // namespace bw::sis9
