// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/format/bytes.h"
#include "packager/sign/packagecontroller.h"
#include "tests/support/files.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

// Checks the signatures of a Symbian OS 9 package with openssl, independently of our own
// verifier: the signed bytes, the signature and the signer's public key written out, then
// `openssl dgst -sha1 -verify`.
namespace bw::testsupport {

inline bool haveOpenssl() {
#ifdef _WIN32
    return false;
#else
    return std::system("openssl version >/dev/null 2>&1") == 0;
#endif
}

// Runs openssl with `arguments`; its output lands in `log`.
inline bool runOpenssl(const std::string& arguments, const std::filesystem::path& folder,
                       std::string& log) {
    const std::filesystem::path out = folder / "openssl.log";
    const bool ok =
        std::system(("openssl " + arguments + " >'" + out.string() + "' 2>&1").c_str()) == 0;
    log = readFile(out);
    return ok;
}

// The number of the package's signature chains that openssl verifies; every chain must, and
// a package without any fails the test.
inline void expectOpensslVerifies(const std::filesystem::path& package,
                                  const std::filesystem::path& folder) {
    const std::vector<std::uint8_t> bytes = readBytes(package);
    sis::MemoryByteSource source(bytes);
    sis::SignablePackage signable;
    sis::ControllerLayout layout;
    std::string error;
    ASSERT_TRUE(sis::readSignable(source, signable, error)) << package << ": " << error;
    ASSERT_TRUE(sis::readControllerLayout(signable.controller, layout, error)) << error;
    ASSERT_FALSE(layout.chains.empty()) << package << " is not signed";
    for (std::size_t i = 0; i < layout.chains.size(); ++i) {
        sis::StoredChain chain;
        ASSERT_TRUE(sis::readChain(signable.controller, layout.chains[i], chain, error)) << error;
        const std::string n = std::to_string(i);
        const std::filesystem::path data = folder / ("data" + n);
        const std::filesystem::path signature = folder / ("signature" + n);
        const std::filesystem::path cert = folder / ("cert" + n + ".der");
        const std::filesystem::path key = folder / ("key" + n + ".pem");
        writeFile(data, sis::signedBytesOfChain(signable.controller, layout, i));
        writeFile(signature, chain.signatures.front().blob);
        writeFile(cert, chain.certificates.front().der);
        std::string log;
        ASSERT_TRUE(runOpenssl("x509 -inform DER -in '" + cert.string() +
                                   "' -pubkey -noout -out '" + key.string() + "'",
                               folder, log))
            << log;
        EXPECT_TRUE(runOpenssl("dgst -sha1 -verify '" + key.string() + "' -signature '" +
                                   signature.string() + "' '" + data.string() + "'",
                               folder, log))
            << package << ": " << log;
        EXPECT_NE(log.find("Verified OK"), std::string::npos) << log;
    }
}

} // namespace bw::testsupport
