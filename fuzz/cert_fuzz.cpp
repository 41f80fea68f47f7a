// SPDX-License-Identifier: GPL-3.0-or-later
// The certificate and key reader on any bytes: certificates, private keys (tried with the
// passphrase of the seed keys, so that the fuzzer reaches what lies inside the encryption),
// PEM, and the signature chains of a package controller.
#include "fuzz/fuzz_support.h"
#include "packager/sign/certificate.h"
#include "packager/sign/keys.h"
#include "packager/sign/packagecontroller.h"
#include "packager/sign/pem.h"
#include "packager/sis9/der.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace bw::sis;

// Enough rounds for the seed keys; more would make every run slow.
constexpr unsigned long kFuzzIterations = 2048;

// Holds the reader to its own results: a refusal must give a reason, and each accepted
// certificate, parsed again from its stored bytes alone, must yield the same subject, issuer and
// bytes.
void checkCertificates(const Bytes& bytes) {
    std::vector<Certificate> chain;
    std::string error;
    if (!readCertificates(bytes, chain, error)) {
        if (error.empty()) {
            bw::fuzz::broken("certificates refused without a reason");
        }
        return;
    }
    for (const Certificate& c : chain) {
        Certificate again;
        if (!readCertificate(c.der.data(), c.der.size(), 0, again, error) ||
            again.subject != c.subject || again.issuer != c.issuer || again.der != c.der) {
            bw::fuzz::broken("a certificate reads otherwise from its own bytes");
        }
        if (c.keyBits() > kKeyMaxBits) {
            bw::fuzz::broken("a certificate key beyond the limit");
        }
    }
}

void checkKey(const Bytes& bytes, const std::string& passphrase) {
    const KeyResult r = readPrivateKey(bytes, passphrase, kFuzzIterations);
    // True in the two contradictory cases: no fault but an error text, or a fault with an empty
    // one.
    if ((r.fault == KeyFault::None) == !r.error.empty()) {
        bw::fuzz::broken("a key fault without reason, or a reason without fault: " + r.error);
    }
    // An accepted key must have a size from 1 to kKeyMaxBits; a refused one is not measured.
    if (r.fault == KeyFault::None && (r.key.bits() == 0 || r.key.bits() > kKeyMaxBits)) {
        bw::fuzz::broken("a key of " + std::to_string(r.key.bits()) + " bits");
    }
}

void checkPem(const Bytes& bytes) {
    std::vector<PemBlock> blocks;
    std::string error;
    // A refusal ends the check, with no demand for a reason as checkCertificates makes.
    if (!readPem(bytes, blocks, error)) {
        return;
    }
    if (blocks.size() > kPemMaxBlocks) {
        bw::fuzz::broken("more PEM blocks than the limit");
    }
    for (const PemBlock& b : blocks) {
        // The label is arbitrary, since only the body is compared after the round trip.
        const std::string text = writePem("X", b.body);
        std::vector<PemBlock> again;
        if (!readPem(Bytes(text.begin(), text.end()), again, error) || again.size() != 1 ||
            again[0].body != b.body) {
            bw::fuzz::broken("a PEM block does not read back");
        }
    }
}

// The bytes as a plain controller: its layout and every chain in it.
void checkController(const Bytes& bytes) {
    ControllerLayout layout;
    std::string error;
    if (!readControllerLayout(bytes, layout, error)) {
        return;
    }
    for (const FieldSpan& chain : layout.chains) {
        // The sum is the first offset after the chain, so touching is allowed: a chain at 100 of
        // 20 bytes ends at 120, where the DataIndex may start.
        if (chain.offset + chain.whole > layout.dataIndex.offset) {
            bw::fuzz::broken("a chain reaches past the DataIndex");
        }
        StoredChain stored;
        // The result is ignored on purpose: a chain may be refused, and the call is there to run
        // the reader over its bytes.
        readChain(bytes, chain, stored, error);
    }
    // Without a chain there is no last one to remove. Otherwise the shortened controller must
    // parse again with exactly one chain fewer, so three become two.
    if (!layout.chains.empty()) {
        const Bytes shorter = controllerWithoutLastChain(bytes, layout);
        ControllerLayout after;
        if (!readControllerLayout(shorter, after, error) ||
            after.chains.size() + 1 != layout.chains.size()) {
            bw::fuzz::broken("removing the last chain gives no sound controller");
        }
    }
}

} // namespace

// Gives each input to all the checks in turn, whatever it looks like, since each reader must cope
// with bytes meant for another. Inputs above kCredentialMaxBytes are skipped before they are
// copied.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kCredentialMaxBytes) {
        return 0;
    }
    const Bytes bytes(data, data + size);
    checkCertificates(bytes);
    checkKey(bytes, "");
    checkKey(bytes, "secret words");
    checkPem(bytes);
    checkController(bytes);
    return 0;
}
