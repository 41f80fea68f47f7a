// SPDX-License-Identifier: GPL-3.0-or-later
// sisinfo on packages signed with whole, broken and revocable certificate chains. The packages
// are signed through the library, which, unlike signsis, takes any chain.
#include "packager/format/bytes.h"
#include "packager/programs/sisinfo.h"
#include "packager/sign/certificate.h"
#include "packager/sign/keys.h"
#include "packager/sign/packagecontroller.h"
#include "packager/sign/signer.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using namespace bw::sis;
namespace fs = std::filesystem;

// The one test here signs test1.sis afresh for each row of a table, every time with another
// certificate chain, then runs sisinfo on the result and checks its exit code and text.
// signWithChain does the signing and leaves a package file; the sisinfo helper runs the program
// inside the test process and gathers both streams into a Listing. Package, chains and key are
// read from the test data, and the signed package goes into a temporary folder made anew for each
// row, so no row sees another's output.
const std::string kData = std::string(BW_TEST_DATA) + "/sis9/";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// test1.sis signed with `chainFile` and the chain's signer key into `out`.
void signWithChain(const std::string& chainFile, const fs::path& out) {
    const Bytes bytes = bw::testsupport::readBytes(kData + "test1.sis");
    // The source is read twice, by readSignable here and by writeSignable at the end, so it has to
    // live through the whole function.
    MemoryByteSource source(bytes);
    SignablePackage package;
    ControllerLayout layout;
    std::string error;
    // A failed ASSERT leaves only this function, which must return void for that; the calling test
    // carries on with its own checks.
    ASSERT_TRUE(readSignable(source, package, error)) << error;
    ASSERT_TRUE(readControllerLayout(package.controller, layout, error)) << error;
    std::vector<Certificate> chain;
    ASSERT_TRUE(readCertificates(bw::testsupport::readBytes(kData + chainFile), chain, error))
        << error;
    // The same leaf key signs for every chain, so the rows differ in their certificates alone.
    const KeyResult key = readPrivateKey(bw::testsupport::readBytes(kData + "chain/leaf.key"), "");
    ASSERT_EQ(key.fault, KeyFault::None) << key.error;
    // The order is fixed: first the bytes to be covered, then the signature over them, then the
    // field that joins signature and chain, and last the controller that holds this field.
    const Bytes covered = signedBytesForNewChain(package.controller, layout);
    SignatureValue signature;
    ASSERT_TRUE(signData(key.key, covered.data(), covered.size(), signature, error)) << error;
    const Bytes controller =
        controllerWithChain(package.controller, layout, chainField(signature, chain));
    OutputFile file(out);
    ASSERT_TRUE(writeSignable(source, package, controller, file, error)) << error;
    ASSERT_TRUE(file.finish(error)) << error;
}

struct Listing {
    int code = -1;
    std::string out, err;
};

Listing sisinfo(const fs::path& package) {
    // The program takes writable char pointers as main does, so the strings are held in an array
    // of their own that outlives the call.
    std::string args[] = {"sisinfo", package.string()};
    char* argv[] = {args[0].data(), args[1].data()};
    std::ostringstream out, err;
    Listing run;
    run.code = sisinfoMain(2, argv, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

struct ChainCase {
    const char* file;
    int code;
    const char* text; // in the listing (code 0) or the errors (code 1)
};

// Every link is verified; a broken one is named; what only the phone can ask is said.
TEST(Sisinfo9Chains, EveryLinkIsVerified) {
    // The longer messages begin at the colon because contains accepts a match anywhere, so
    // whatever stands before it is not compared.
    const ChainCase rows[] = {
        {"chain/chain-sound.pem", 0, "1 signature verifies.\n"},
        {"chain/chain-to-phone-root.pem", 0, "1 signature verifies.\n"},
        {"chain/chain-broken-root.pem", 1,
         ": the certificate chain of 0x07357010 is broken: the certificate of CN=Boxwright Test "
         "Intermediate does not verify against the next one's key, of CN=Boxwright Test Root"},
        {"chain/chain-skips-a-link.pem", 1,
         ": the certificate chain of 0x07357010 is broken: the certificate of CN=Boxwright Test "
         "Signer does not verify against the next one's key, of CN=Boxwright Test Root"},
        {"chain/chain-revocation.pem", 0,
         ": the certificate of CN=Boxwright Test Signer names a revocation service (OCSP and "
         "CRL): the phone asks it online when it installs, so whether the certificate is revoked "
         "cannot be decided here\n"},
    };
    for (const ChainCase& row : rows) {
        bw::testsupport::TempFolder temp;
        ASSERT_TRUE(temp.made());
        const fs::path package = temp.path() / "signed.sisx";
        signWithChain(row.file, package);
        const Listing run = sisinfo(package);
        EXPECT_EQ(run.code, row.code) << row.file << ": " << run.err;
        EXPECT_TRUE(contains(row.code == 0 ? run.out : run.err, row.text)) << row.file << ":\n"
                                                                           << run.out << run.err;
        // Only the revocable one has a note about revocation.
        EXPECT_EQ(contains(run.out, "revocation service"),
                  std::string(row.file) == "chain/chain-revocation.pem")
            << row.file;
    }
}

} // namespace
