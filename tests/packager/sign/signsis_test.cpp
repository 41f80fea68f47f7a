// SPDX-License-Identifier: GPL-3.0-or-later
// signsis: the reference signature byte for byte, repeated signing and unsigning, the listing,
// the self-signed certificate, faults, and our signatures checked by openssl where it is.
#include "packager/format/crc.h"
#include "packager/sign/certificate.h"
#include "packager/sign/keys.h"
#include "packager/sign/makecert.h"
#include "packager/sign/packagecontroller.h"
#include "packager/sign/signsis.h"
#include "tests/packager/sign/signsis_run.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace {

using namespace bw::sis;
using bw::signsistest::contains;
using bw::signsistest::Outcome;
using bw::signsistest::signsis;
using bw::testsupport::readBytes;
using bw::testsupport::readFile;
using bw::testsupport::TempFolder;
using bw::testsupport::writeFile;
namespace fs = std::filesystem;

// The std::string in front turns the joining into string concatenation, and the trailing slash
// lets the tests append a file name directly.
const std::string kData = std::string(BW_TEST_DATA) + "/sis9/";
// The encrypted key files of the test data open with these words, so they can't be changed here
// alone. MakesACertificateAndKeyThatSign also uses them to encrypt a key of its own.
const std::string kPassphrase = "secret words";

// The layout's offsets count within package.controller, not within the package file, so the two
// belong together: a layout is of no use with the controller of another package.
struct Read {
    SignablePackage package;
    ControllerLayout layout;
};

// Reads a package in two steps, since the layout is made from the controller that readSignable
// hands over. The checks are EXPECT because ASSERT can't be used in a function that returns a
// value. A failed read therefore marks the test as failed but still returns, and the layout may
// then hold no chains: assert their number before indexing them.
Read readPackageFile(const std::string& path) {
    const Bytes bytes = readBytes(path);
    MemoryByteSource source(bytes);
    Read read;
    std::string error;
    EXPECT_TRUE(readSignable(source, read.package, error)) << path << ": " << error;
    EXPECT_TRUE(readControllerLayout(read.package.controller, read.layout, error)) << error;
    return read;
}

// Gives the first child of the type, or null when the package has none. The pointer leads into
// p.children, so it is good only while p lives and its children stay unchanged.
const SignablePackage::Child* childOf(const SignablePackage& p, std::uint32_t type) {
    for (const SignablePackage::Child& c : p.children) {
        if (c.type == type) {
            return &c;
        }
    }
    return nullptr;
}

// Goes both ways between two stored files: signing test1.sis must give test1.sisx, and unsigning
// must give test1.sis again, from our own signed file and from the reference one.
TEST(Signsis, ReproducesTheReferenceSignatureAndRemovesIt) {
    TempFolder dir;
    ASSERT_TRUE(dir.made());
    const std::string signedPath = (dir.path() / "test1.sisx").string();
    const Outcome run = signsis(
        {kData + "test1.sis", signedPath, kData + "selfsigned.cer", kData + "selfsigned.key"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Whole files can be compared because an RSA signature of this kind has no random part: the
    // same key over the same bytes gives the same signature. A DSA signature generally offers no
    // such fixed reference.
    EXPECT_EQ(readBytes(signedPath), readBytes(kData + "test1.sisx"));
    EXPECT_TRUE(contains(run.err, "expired on 2017-08-22 16:15:29 UTC: phones refuse the package"))
        << run.err;
    // Both messages are warnings: they go to the error stream while the status stays 0 and the
    // package is written. The certificate's end lies in the past, so the first one appears under
    // any correct clock.
    EXPECT_TRUE(contains(run.err, "with user capabilities")) << run.err;

    // -u writes over its input when no output is named.
    ASSERT_EQ(signsis({"-u", signedPath}).status, 0);
    EXPECT_EQ(readBytes(signedPath), readBytes(kData + "test1.sis"));
    // The reference's own signed file unsigns to the unsigned reference too.
    const std::string unsignedPath = (dir.path() / "back.sis").string();
    ASSERT_EQ(signsis({"-u", kData + "test1.sisx", unsignedPath}).status, 0);
    EXPECT_EQ(readBytes(unsignedPath), readBytes(kData + "test1.sis"));
}

// Signs a package that is signed already, with another certificate and an encrypted key, then
// looks at the result from three sides: the stored chains, the bytes that must not change, and the
// listing. Unsigning at the end takes the signatures off one by one.
TEST(Signsis, ASecondSignatureCoversTheFirstAndLeavesTheDataAlone) {
    TempFolder dir;
    ASSERT_TRUE(dir.made());
    const std::string two = (dir.path() / "two.sisx").string();
    const Outcome run = signsis({kData + "test1.sisx", two, kData + "rsa.cer",
                                 kData + "rsa-pbes2-aes256.pem", kPassphrase});
    ASSERT_EQ(run.status, 0) << run.err;

    const Read one = readPackageFile(kData + "test1.sisx");
    const Read both = readPackageFile(two);
    // These two stop the test before a chain that isn't there is indexed below.
    ASSERT_EQ(one.layout.chains.size(), 1u);
    ASSERT_EQ(both.layout.chains.size(), 2u);
    // The second covers the body up to itself: the first chain included.
    const Bytes first = signedBytesOfChain(both.package.controller, both.layout, 0);
    const Bytes second = signedBytesOfChain(both.package.controller, both.layout, 1);
    // For test1.sisx the first signature covers 400 bytes, the number the listing shows further
    // down. The second covers those 400 and then the whole stored length of chain 0, its
    // certificates as well as its signature. This is why only the last signature can be taken off
    // without spoiling another.
    EXPECT_EQ(first.size(), 400u);
    EXPECT_EQ(second.size(), first.size() + both.layout.chains[0].whole);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin()));
    // The data and its checksum are the same bytes; the controller's checksum is recomputed.
    for (const std::uint32_t type : {sis9::Data, sis9::DataChecksum}) {
        // The two files are compared as they lie on disk, not through what the reader made of
        // them.
        const Bytes a = readBytes(kData + "test1.sisx"), b = readBytes(two);
        const auto* ca = childOf(one.package, type);
        const auto* cb = childOf(both.package, type);
        ASSERT_TRUE(ca != nullptr && cb != nullptr);
        // Each file is entered at its own child's offset, as a longer controller may move what
        // follows it. With both ends given for both ranges, children of different length count as
        // unequal instead of being read past the end.
        EXPECT_TRUE(std::equal(a.begin() + static_cast<std::ptrdiff_t>(ca->offset),
                               a.begin() + static_cast<std::ptrdiff_t>(ca->offset + ca->whole),
                               b.begin() + static_cast<std::ptrdiff_t>(cb->offset),
                               b.begin() + static_cast<std::ptrdiff_t>(cb->offset + cb->whole)))
            << type;
    }
    const auto* compressed = childOf(both.package, sis9::Compressed);
    const auto* checksum = childOf(both.package, sis9::ControllerChecksum);
    ASSERT_TRUE(compressed != nullptr && checksum != nullptr);
    // A child's raw bytes begin with 8 bytes of type and length, so the checksum's value is read
    // at 8, low byte first. The CRC itself runs over the Compressed child with those 8 bytes
    // included.
    EXPECT_EQ(le16(checksum->raw.data() + 8),
              crc16(compressed->raw.data(), compressed->raw.size()));

    const Outcome listed = signsis({"-o", two});
    // The status is 0 only because both signatures verify; ListsAnAlteredSignatureAsNotVerifying
    // shows the same command ending with 1. A signature is as wide as its key's modulus, so 64
    // bytes mean a 512-bit key and 128 bytes a 1024-bit one.
    EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
    EXPECT_TRUE(contains(listed.out, "Signature 1 (over 400 bytes)\n"
                                     "  SHA-1 with RSA, 64 bytes: verifies\n"))
        << listed.out;
    EXPECT_TRUE(contains(listed.out, "Signature 2 (over " + std::to_string(second.size()) +
                                         " bytes)\n  SHA-1 with RSA, 128 bytes: verifies\n"))
        << listed.out;
    EXPECT_TRUE(contains(listed.out, "    Subject: C=FI, O=Test Org, CN=Test RSA\n")) << listed.out;
    EXPECT_TRUE(contains(listed.out, "to 2017-08-22 16:15:29 UTC (expired: phones refuse it)\n"))
        << listed.out;

    // Unsigning twice gives back the unsigned package.
    ASSERT_EQ(signsis({"-u", two}).status, 0);
    EXPECT_EQ(readBytes(two), readBytes(kData + "test1.sisx"));
    ASSERT_EQ(signsis({"-u", two}).status, 0);
    EXPECT_EQ(readBytes(two), readBytes(kData + "test1.sis"));
}

// Every unsigned package of the test data, RSA over DSA: both verify, and unsigning twice
// gives back the package byte for byte.
TEST(Signsis, SignsAndUnsignsEveryPackageOfTheTestData) {
    TempFolder dir;
    ASSERT_TRUE(dir.made());
    std::size_t packages = 0;
    // The search goes into the subfolders too, so a package added anywhere below the folder is
    // tested without a change here. The extension must match in full, which leaves out the signed
    // .sisx files.
    for (const auto& entry : fs::recursive_directory_iterator(kData)) {
        if (entry.path().extension() != ".sis") {
            continue;
        }
        ++packages;
        const std::string name = entry.path().string();
        // Both names are used again for every package, so from the second package on signsis also
        // writes over an output that exists.
        const std::string once = (dir.path() / "once.sisx").string();
        const std::string twice = (dir.path() / "twice.sisx").string();
        ASSERT_EQ(signsis({name, once, kData + "dsa.cer", kData + "dsa-trad.pem"}).status, 0)
            << name;
        ASSERT_EQ(signsis({once, twice, kData + "rsa.cer", kData + "rsa-pkcs8.der"}).status, 0)
            << name;
        const Outcome listed = signsis({"-o", twice});
        // Status 0 stands for both signatures verifying; the text searched for next only shows
        // that the DSA one is among them.
        EXPECT_EQ(listed.status, 0) << name << ": " << listed.out;
        EXPECT_TRUE(contains(listed.out, "SHA-1 with DSA")) << name;
        ASSERT_EQ(signsis({"-u", twice}).status, 0) << name;
        // The comparison is with the file signed a moment ago, so it holds whatever value the DSA
        // signature took in this run.
        EXPECT_EQ(readBytes(twice), readBytes(once)) << name;
        ASSERT_EQ(signsis({"-u", twice}).status, 0) << name;
        EXPECT_EQ(readBytes(twice), readBytes(name)) << name;
    }
    // Without this the test would pass with no package found, having checked nothing.
    EXPECT_GE(packages, 1u);
}

// Signs one file in place until the limit is reached, then once more. The input is also the
// output, so signsis must have read what it needs before it replaces the file.
TEST(Signsis, SignsAsOftenAsThePackageMayHoldAndNoMore) {
    TempFolder dir;
    ASSERT_TRUE(dir.made());
    const std::string path = (dir.path() / "many.sisx").string();
    // The copy is what gets signed, which keeps the test data as it is.
    fs::copy_file(kData + "test1.sis", path);
    for (std::size_t i = 0; i < kMaxSignatureChains; ++i) {
        const Outcome run =
            signsis({path, path, kData + "selfsigned.cer", kData + "selfsigned.key"});
        ASSERT_EQ(run.status, 0) << i << ": " << run.err;
    }
    // Kept so that the refused attempt can be shown to leave the file unchanged, although that
    // file is its output.
    const Bytes full = readBytes(path);
    const Outcome refused =
        signsis({path, path, kData + "selfsigned.cer", kData + "selfsigned.key"});
    EXPECT_EQ(refused.status, 1);
    // The message carries the number, so a change of kMaxSignatureChains needs a change here and
    // in the listing's last line below.
    EXPECT_TRUE(contains(refused.err, "signed 64 times already")) << refused.err;
    EXPECT_EQ(readBytes(path), full);
    const Outcome listed = signsis({"-o", path});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(contains(listed.out, "Signature 64 (over ")) << listed.out;
}

TEST(Signsis, ListsAnAlteredSignatureAsNotVerifying) {
    TempFolder dir;
    ASSERT_TRUE(dir.made());
    const Read read = readPackageFile(kData + "test1.sisx");
    // Flip a bit of the signature itself, then write the package with that controller.
    Bytes controller = read.package.controller;
    // The chain's offset counts within the controller. The distance of 0x60 suits this one
    // reference package; with another, make sure that the byte still falls inside the signature
    // and not in a length or a certificate, which would fail in another way.
    const std::size_t signatureByte = read.layout.chains[0].offset + 0x60;
    controller[signatureByte] ^= 1;
    const Bytes bytes = readBytes(kData + "test1.sisx");
    MemoryByteSource source(bytes);
    const fs::path altered = dir.path() / "altered.sisx";
    std::string error;
    OutputFile out(altered);
    // The package is written anew because the controller is stored in the Compressed child under a
    // checksum of its own: a bit flipped in the file itself would damage that child instead of the
    // signature. The file is finished only if the writing succeeded, and either step leaves its
    // reason in error.
    ASSERT_TRUE(writeSignable(source, read.package, controller, out, error) && out.finish(error))
        << error;
    const Outcome listed = signsis({"-o", altered.string()});
    EXPECT_EQ(listed.status, 1);
    EXPECT_TRUE(contains(listed.out, "DOES NOT VERIFY")) << listed.out;
    // A package with no signature is no fault for the listing, in contrast to one whose signature
    // fails.
    const Outcome plain = signsis({"-o", kData + "test1.sis"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_TRUE(contains(plain.out, "not signed")) << plain.out;
}

// Runs signsis over a table of bad requests. Each must end with status 1 and its own reason, and
// the folder must afterwards hold just what the test put there.
TEST(Signsis, RefusesWithTheReasonAndWritesNothing) {
    TempFolder dir;
    ASSERT_TRUE(dir.made());
    const std::string out = (dir.path() / "out.sisx").string();
    const Bytes sis = readBytes(kData + "test1.sis");
    // The Contents of this package end at 0x18C, which is 396, so the first 200 bytes keep the
    // header that gives their length but not all that it promises.
    writeFile(dir.path() / "cut.sis", Bytes(sis.begin(), sis.begin() + 200));
    Bytes longer = sis;
    // The Contents begin at 0x10, with their length at 0x14 and their bytes from 0x18. Ending at
    // 0x18C, they are at most 0x174 long. With the low byte set to 0xFF the length becomes 0x1FF
    // and the end 0x217, past the file's last byte.
    longer[0x14] = 0xFF; // the Contents' length beyond the file
    writeFile(dir.path() / "long.sis", longer);
    Bytes trailing = sis;
    // A single byte is enough, and the message names the place where it stands: 0x18C, the first
    // offset after the Contents.
    trailing.push_back(0);
    writeFile(dir.path() / "trailing.sis", trailing);
    struct Row {
        const char* name;
        std::vector<std::string> args;
        // A part of the expected message, searched for anywhere in the error text. Where a file is
        // missing, the part is just its name, so the rest of the wording stays free.
        const char* message;
    };
    const std::string cert = kData + "selfsigned.cer";
    const std::string key = kData + "selfsigned.key";
    const std::vector<Row> rows = {
        {"key of another certificate",
         {kData + "test1.sis", out, cert, kData + "rsa-pkcs1.pem"},
         "not the key of the certificate"},
        {"no passphrase",
         {kData + "test1.sis", out, kData + "rsa.cer", kData + "rsa-trad-des3.pem"},
         "the key is encrypted; give its passphrase after the key"},
        {"wrong passphrase",
         {kData + "test1.sis", out, kData + "rsa.cer", kData + "rsa-trad-des3.pem", "nope"},
         "the passphrase does not open the key"},
        {"a key as certificate",
         {kData + "test1.sis", out, key, key},
         "no certificate in the file"},
        {"a release-6 package",
         {std::string(BW_TEST_DATA) + "/makesis-2.0/test.sis", out, cert, key},
         "not a Symbian OS 9 package"},
        {"a package cut short",
         {(dir.path() / "cut.sis").string(), out, cert, key},
         "offset 0x10: the Contents are longer than the file"},
        {"contents beyond the file",
         {(dir.path() / "long.sis").string(), out, cert, key},
         "offset 0x10: the Contents are longer than the file"},
        {"bytes after the contents",
         {(dir.path() / "trailing.sis").string(), out, cert, key},
         "offset 0x18C: bytes after the package's contents"},
        {"no such package", {(dir.path() / "none.sis").string(), out, cert, key}, "none.sis"},
        {"no such key",
         {kData + "test1.sis", out, cert, (dir.path() / "none.key").string()},
         "none.key"},
        {"unsigning an unsigned package",
         {"-u", kData + "test1.sis", out},
         "the package is not signed"},
        {"too few arguments", {kData + "test1.sis", out, cert}, "wrong number of arguments"},
        {"an unknown option", {"-q", kData + "test1.sis"}, "unknown option -q"},
        {"the key as output",
         {kData + "test1.sis", key, cert, key},
         "the output would replace the key"},
        {"an output folder that does not exist",
         {kData + "test1.sis", (dir.path() / "no" / "out.sisx").string(), cert, key},
         "cannot write the file"},
    };
    for (const Row& row : rows) {
        const Outcome run = signsis(row.args);
        EXPECT_EQ(run.status, 1) << row.name;
        EXPECT_TRUE(contains(run.err, row.message)) << row.name << ": " << run.err;
        // The rows share one output name and none may create it, so a file left by one row would
        // also fail the rows after it.
        EXPECT_FALSE(fs::exists(out)) << row.name;
    }
    // Nothing but the inputs the test wrote is left in the folder.
    std::size_t entries = 0;
    // Counts cut.sis, long.sis and trailing.sis. A temporary file that signsis left behind after a
    // refusal would make a fourth entry. A further input written by the test raises the expected
    // number.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 3u);
}

// What sisinfo calls damaged is neither signed nor unsigned: a signature would vouch for it.
TEST(Signsis, RefusesAPackageThatSisinfoCallsDamaged) {
    TempFolder dir;
    ASSERT_TRUE(dir.made());
    // Writes a number in the package's byte order, lowest byte first: 0x07357011 becomes 11 70 35
    // 07.
    const auto set32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    };
    // The DataChecksum made to agree again, so that only the damage meant is left.
    const auto dataChecksumAgain = [](Bytes& b) {
        MemoryByteSource source(b);
        SignablePackage p;
        std::string error;
        // Succeeds although the data was just changed and its stored checksum no longer fits:
        // readSignable doesn't compare the two, which is what lets this lambda find the data and
        // mend the checksum. A failed ASSERT here leaves only the lambda, not the test.
        ASSERT_TRUE(readSignable(source, p, error)) << error;
        const SignablePackage::Child* data = childOf(p, sis9::Data);
        ASSERT_NE(data, nullptr);
        // The checksum covers the Data child from its first byte, its type and length included.
        const std::uint16_t crc = crc16(b.data() + data->offset, data->whole);
        // The two bytes of the DataChecksum's value, low byte first, at an offset that holds for
        // the packages of this table.
        b[0x2C] = static_cast<std::uint8_t>(crc);
        b[0x2D] = static_cast<std::uint8_t>(crc >> 8);
    };
    struct Row {
        const char* name;
        const char* package; // of the test data
        // A std::function, because some of the lambdas capture the helpers above and others
        // capture nothing, and the rows need one type for all. The captures are references to
        // locals, so the rows can't outlive the test.
        std::function<void(Bytes&)> damage;
        const char* message;
    };
    // The numbers in the messages follow from the flipped bits. Byte 12 is the lowest of the UID
    // checksum, so flipping its bit 0 turns 0xE062AEAF into 0xE062AEAE; at 0x2C the DataChecksum
    // goes from 0x5789 to 0x5788 in the same way.
    const Row rows[] = {
        {"UID checksum", "test1.sis", [](Bytes& b) { b[12] ^= 1; },
         "the package is damaged (offset 0xC: UID checksum 0xE062AEAE, the UIDs give "
         "0xE062AEAF)"},
        {"DataChecksum", "test1.sis", [](Bytes& b) { b[0x2C] ^= 1; },
         "the package is damaged (offset 0x10: DataChecksum 0x5788, the data gives 0x5789)"},
        {"a stored file's bytes", "test12.sis",
         [&](Bytes& b) {
             // The place is found by searching the package for the file's plain text, which works
             // only while the package stores it uncompressed. The ASSERT keeps the write below
             // from going through the end iterator.
             const std::string text = readFile(kData + "data/test.txt");
             const auto at = std::search(b.begin(), b.end(), text.begin(), text.end());
             ASSERT_NE(at, b.end());
             *at ^= 1;
             // Without this the DataChecksum would be wrong as well, and the row would no longer
             // show that the file's own SHA-1 is compared.
             dataChecksumAgain(b);
         },
         "the package is damaged (offset 0x610: the SHA-1 of the data of "
         "\"c:\\resource\\test.txt\" "
         "is not the one its description holds"},
        {"a file's size against its description", "test1.sis",
         [&](Bytes& b) {
             // The plain size is a 64-bit number whose upper half starts at 0x150. Flipping its
             // lowest bit adds 2^32, so 68 becomes 4294967364, the number in the message.
             b[0x150] ^= 1;
             dataChecksumAgain(b);
         },
         "the package is damaged (controller offset 0x100: file \"c:\\resource\\test.txt\": 54 "
         "stored and 68 plain bytes, the data holds 54 and 4294967364 (offset 0x140))"},
        {"UID3 against the controller", "test1.sis",
         [&](Bytes& b) {
             // The UID3 changes by one from the 0x07357010 that the controller names.
             set32(b, 8, 0x07357011);
             // The checksum over the three UIDs is made to fit the new value, so that the
             // disagreement with the controller is the only damage left.
             set32(b, 12, uidChecksum(0x10201A7A, 0, 0x07357011));
         },
         "the package is damaged (offset 0x8: UID3 0x07357011, the controller names 0x07357010)"},
        {"a signed package's UID checksum", "test1.sisx", [](Bytes& b) { b[12] ^= 1; },
         "the package is damaged (offset 0xC: UID checksum"},
    };
    const std::string cert = kData + "selfsigned.cer";
    const std::string key = kData + "selfsigned.key";
    for (const Row& row : rows) {
        Bytes bytes = readBytes(kData + row.package);
        // The damage functions write at fixed offsets, so an empty buffer from a file that
        // couldn't be read must not reach them.
        ASSERT_FALSE(bytes.empty()) << row.package;
        row.damage(bytes);
        const fs::path damaged = dir.path() / "damaged.sis";
        writeFile(damaged, bytes);
        const fs::path out = dir.path() / "out.sisx";
        // Signing and unsigning must give the same reason. Most rows start from an unsigned
        // package, for which -u would otherwise say that it is not signed: the damage has to be
        // found before that question is asked.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{damaged.string(), out.string(), cert, key},
              std::vector<std::string>{"-u", damaged.string(), out.string()}}) {
            const Outcome run = signsis(args);
            EXPECT_EQ(run.status, 1) << row.name << " " << args[0];
            EXPECT_TRUE(contains(run.err, row.message)) << row.name << ": " << run.err;
            EXPECT_FALSE(fs::exists(out)) << row.name;
        }
        // The refusal must leave the input alone too, not just write no output.
        EXPECT_EQ(readBytes(damaged.string()), bytes) << row.name;
    }
}

// Every link of the chain is checked before a signature goes out: a chain that sisinfo and the
// phone refuse is named, and nothing is written.
TEST(Signsis, SignsOnlyWithAChainWhoseLinksVerify) {
    TempFolder dir;
    ASSERT_TRUE(dir.made());
    const std::string chains = kData + "chain/";
    struct Row {
        const char* file;
        const char* message; // empty: signed
    };
    // A certificate is checked with the key of the one after it, so the files run from the signer
    // towards the root. In the last row the signer is followed directly by the root, whose key did
    // not sign it.
    const Row rows[] = {
        {"chain-sound.pem", ""},
        {"chain-to-phone-root.pem", ""},
        {"chain-revocation.pem", ""},
        {"chain-broken-root.pem",
         "the certificate chain is broken: the certificate of CN=Boxwright Test Intermediate does "
         "not verify against the next one's key, of CN=Boxwright Test Root"},
        {"chain-skips-a-link.pem",
         "the certificate chain is broken: the certificate of CN=Boxwright Test Signer does not "
         "verify against the next one's key, of CN=Boxwright Test Root"},
    };
    for (const Row& row : rows) {
        const fs::path out = dir.path() / "out.sisx";
        // A row that succeeds leaves a package behind, which would make the next refusal look as
        // if it had written one. Removing a file that isn't there is no error.
        fs::remove(out);
        const Outcome run =
            signsis({kData + "test1.sis", out.string(), chains + row.file, chains + "leaf.key"});
        // An empty message marks a chain that must be accepted.
        if (*row.message == '\0') {
            EXPECT_EQ(run.status, 0) << row.file << ": " << run.err;
            EXPECT_TRUE(fs::exists(out)) << row.file;
        } else {
            EXPECT_EQ(run.status, 1) << row.file;
            EXPECT_TRUE(contains(run.err, row.message)) << row.file << ": " << run.err;
            EXPECT_FALSE(fs::exists(out)) << row.file;
        }
    }
}

// A chain with one link changed: the self-signed reference certificate with a byte of its
// signature flipped no longer verifies against its own key.
TEST(CertificateChains, EveryLinkIsChecked) {
    std::vector<Certificate> chain;
    std::string error;
    ASSERT_TRUE(readCertificates(readBytes(kData + "selfsigned.cer"), chain, error)) << error;
    // An empty text means that no fault was found.
    EXPECT_EQ(chainFault(chain), "");
    std::vector<Certificate> altered = chain;
    // Only the parsed field is changed, and the certificate's der stays as read. The tests here
    // thus rely on chainFault working from signature, tbs and signatureOid.
    altered[0].signature[5] ^= 1;
    EXPECT_EQ(chainFault(altered), "the self-signed certificate of " + chain[0].subject +
                                       " does not verify against its own key");
    altered = chain;
    // Now the signed part changes and the signature stays. Only the presence of a fault is asked
    // for, not its wording.
    altered[0].tbs[40] ^= 1;
    EXPECT_NE(chainFault(altered), "");
    // A link of an algorithm not checked here is named, not called broken.
    altered = chain;
    altered[0].signatureOid = "1.2.840.113549.1.1.11";
    std::vector<std::string> unchecked;
    // The second argument collects links that were passed over. The fault stays empty for such a
    // link, so a caller that wants to know whether every link was really checked has to look at
    // this list as well.
    EXPECT_EQ(chainFault(altered, &unchecked), "");
    ASSERT_EQ(unchecked.size(), 1u);
    EXPECT_TRUE(
        contains(unchecked[0], "is signed with 1.2.840.113549.1.1.11, which is not checked"))
        << unchecked[0];
}

TEST(CertificateChains, RevocationServicesAreNamed) {
    struct Row {
        const char* file;
        const char* services;
    };
    const Row rows[] = {
        {"chain/chain-revocation.pem", "OCSP and CRL"},
        {"chain/chain-sound.pem", ""},
        {"selfsigned.cer", ""},
    };
    for (const Row& row : rows) {
        std::vector<Certificate> chain;
        std::string error;
        ASSERT_TRUE(readCertificates(readBytes(kData + row.file), chain, error)) << error;
        // Only the first certificate of the revocation chain, the signer's own, names such
        // services; the loop below expects none from the rest. An empty text means none.
        EXPECT_EQ(revocationServices(chain[0]), row.services) << row.file;
        for (std::size_t k = 1; k < chain.size(); ++k) {
            EXPECT_EQ(revocationServices(chain[k]), "") << row.file << " " << k;
        }
    }
}

// The counterpart for RSA of a damaged DSA key. The key still matches the certificate by its
// public numbers, so the test for a key of another certificate lets it pass, and only verifying
// the finished signature shows the damage.
TEST(Signsis, ADamagedKeyGivesNoPackage) {
    TempFolder dir;
    ASSERT_TRUE(dir.made());
    const KeyResult good = readPrivateKey(readBytes(kData + "rsa-pkcs1.der"), "");
    ASSERT_EQ(good.fault, KeyFault::None) << good.error;
    RsaPrivateNumbers damaged;
    damaged.numbers = good.key.rsa;
    // Flipping bit 1 of the last byte changes the private exponent by 2 and keeps it odd, as a
    // sound one is.
    damaged.numbers.d.back() ^= 2; // n and e still those of the certificate
    const fs::path key = dir.path() / "damaged.der";
    writeFile(key, rsaPrivateKeyDer(damaged));
    const fs::path out = dir.path() / "out.sisx";
    const Outcome run =
        signsis({kData + "test1.sis", out.string(), kData + "rsa.cer", key.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "does not verify: the key is damaged")) << run.err;
    EXPECT_FALSE(fs::exists(out));
}

// The key belongs to another certificate, so signing fails while the output already exists. Its
// old text must survive, which means the output may not be opened for writing before the signing
// has succeeded.
TEST(Signsis, AFailedSigningLeavesAnEarlierOutputAsItWas) {
    TempFolder dir;
    ASSERT_TRUE(dir.made());
    const fs::path out = dir.path() / "out.sisx";
    writeFile(out, std::string("earlier"));
    const Outcome run = signsis(
        {kData + "test1.sis", out.string(), kData + "selfsigned.cer", kData + "rsa-pkcs1.pem"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(out), "earlier");
}

// Follows one certificate through its life: made with all its name parts, read back, used to sign
// a package, listed, and at last protected from being made again.
TEST(MakeCert, MakesACertificateAndKeyThatSign) {
    TempFolder dir;
    ASSERT_TRUE(dir.made());
    const std::string cert = (dir.path() / "me.cer").string();
    const std::string key = (dir.path() / "me.key").string();
    const Outcome made =
        signsis({"--make-cert", cert, key, "--cn", "Jane Hobbyist", "--org", "Jane Soft", "--unit",
                 "Games", "--country", "FI", "--email", "jane@example.org", "--days", "400",
                 "--passphrase", kPassphrase});
    ASSERT_EQ(made.status, 0) << made.err;
    // No --bits is given, so 2048 is the default.
    EXPECT_TRUE(contains(made.out, "RSA 2048 bits, valid 400 days")) << made.out;
    EXPECT_TRUE(contains(made.err, "with user capabilities")) << made.err;

    std::vector<Certificate> chain;
    std::string error;
    ASSERT_TRUE(readCertificates(readBytes(cert), chain, error)) << error;
    const Certificate& c = chain.front();
    // The parts of the name come in a fixed order, whatever the order of the options: --cn was
    // given first and stands after the unit.
    EXPECT_EQ(c.subject, "C=FI, O=Jane Soft, OU=Games, CN=Jane Hobbyist, "
                         "emailAddress=jane@example.org");
    EXPECT_TRUE(c.selfIssued());
    EXPECT_EQ(c.keyBits(), 2048u);
    // Dates are packed as year, month, day, so adding 10000 adds a year. With 400 days from
    // 2024-01-01 the end is 2025-02-04, and 20250204 is greater than 20250101.
    EXPECT_EQ(c.notAfter.year * 10000 + c.notAfter.month * 100 + c.notAfter.day >
                  c.notBefore.year * 10000 + c.notBefore.month * 100 + c.notBefore.day + 10000,
              true);
    // A self-signed certificate verifies with the key it holds: its signature is taken over tbs,
    // the part that was signed.
    EXPECT_TRUE(verifyData(c, {c.signatureOid, c.signature}, c.tbs.data(), c.tbs.size()));
    // The empty passphrase stands for none given, and the answer shows that the key was written
    // encrypted.
    EXPECT_EQ(readPrivateKey(readBytes(key), "").fault, KeyFault::NeedsPassphrase);
#ifndef _WIN32
    // The private key may be read and written by its owner alone. The mask keeps just the
    // permission bits for the comparison.
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif

    const std::string out = (dir.path() / "out.sisx").string();
    const Outcome run = signsis({kData + "test1.sis", out, cert, key, kPassphrase});
    ASSERT_EQ(run.status, 0) << run.err;
    const Outcome listed = signsis({"-o", out});
    EXPECT_TRUE(contains(listed.out, "SHA-1 with RSA, 256 bytes: verifies")) << listed.out;

    // Neither file is made again over an existing one.
    const std::string before = readFile(key);
    // The request is complete otherwise, so the existing files are the only reason to refuse.
    // Replacing the key would lose the one that belongs to the certificate already made.
    const Outcome again = signsis({"--make-cert", cert, key, "--cn", "Other"});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(contains(again.err, "exists already")) << again.err;
    EXPECT_EQ(readFile(key), before);
}

TEST(MakeCert, RefusesAnIncompleteRequest) {
    TempFolder dir;
    ASSERT_TRUE(dir.made());
    const std::string cert = (dir.path() / "c.cer").string();
    const std::string key = (dir.path() / "c.key").string();
    struct Row {
        std::vector<std::string> extra;
        const char* message;
    };
    // The dates fail for different reasons: a month 13, a day that February lacks, missing dashes,
    // and a year before 1950. In the last row both dates are good and only their order is wrong.
    const std::vector<Row> rows = {
        {{}, "needs a name (--cn NAME)"},
        {{"--cn", "A", "--country", "Finland"}, "two capital letters"},
        {{"--cn", "A", "--days", "0"}, "the validity must be 1 to 36500 days"},
        {{"--cn", "A", "--bits", "512"}, "--bits must be a multiple of 8 from 1024 to 4096"},
        {{"--cn", "A", "--days", "many"}, "--days needs a number"},
        {{"--cn"}, "--cn needs a value"},
        {{"--cn", "A", "--valid-from", "2000-13-01"}, "--valid-from needs a date YYYY-MM-DD"},
        {{"--cn", "A", "--valid-to", "2049-02-30"}, "--valid-to needs a date YYYY-MM-DD"},
        {{"--cn", "A", "--valid-to", "20491231"}, "--valid-to needs a date YYYY-MM-DD"},
        {{"--cn", "A", "--valid-from", "1949-12-31"}, "--valid-from needs a date YYYY-MM-DD"},
        {{"--cn", "A", "--valid-from", "2010-01-02", "--valid-to", "2010-01-01"},
         "the validity must end after it starts"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args{"--make-cert", cert, key};
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        const Outcome run = signsis(args);
        EXPECT_EQ(run.status, 1) << row.message;
        EXPECT_TRUE(contains(run.err, row.message)) << run.err;
        // A refused request may not leave one half of the pair either, a certificate without its
        // key or the reverse.
        EXPECT_FALSE(fs::exists(cert) || fs::exists(key)) << row.message;
    }
}

struct DayCase {
    const char* text = nullptr;
    // Seconds from the start of 1970 to the start of the day in UTC, or nothing when the text is
    // not a day.
    std::optional<std::int64_t> seconds;
};
TEST(MakeCert, ReadsDaysOfTheCalendar) {
    // From 1970 to 2000 are 10957 days, times 86400 gives 946684800. February 29 exists in 2000,
    // which is divisible by 400, but not in 1900 or 2001. The parts need their full width, so
    // 2000-1-01 is refused.
    const DayCase rows[] = {
        {"1970-01-01", 0},
        {"2000-01-01", 946684800},
        {"2000-02-29", 951782400},
        {"2049-12-31", 2524521600},
        {"2050-01-01", 2524608000},
        {"1900-02-29", std::nullopt},
        {"2001-02-29", std::nullopt},
        {"2000-1-01", std::nullopt},
        {"2000-01-0x", std::nullopt},
        {"", std::nullopt},
    };
    for (const DayCase& row : rows) {
        EXPECT_EQ(dayStart(row.text), row.seconds) << row.text;
    }
}

// The certificate a phone whose clock was reset still takes: from the first day of 2000 to the
// last of 2049, both written as UTCTime.
TEST(MakeCert, TakesTheDaysOfValidity) {
    TempFolder dir;
    ASSERT_TRUE(dir.made());
    const std::string cert = (dir.path() / "me.cer").string();
    const std::string key = (dir.path() / "me.key").string();
    // The last day counts in full: --valid-to 2049-12-31 ends at 23:59:59 of that day. With --der
    // the certificate file holds the plain encoding, which the byte search below needs.
    const Outcome made = signsis({"--make-cert", cert, key, "--cn", "Orlo", "--valid-from",
                                  "2000-01-01", "--valid-to", "2049-12-31", "--der"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(contains(made.out, "valid from 2000-01-01 00:00:00 UTC to 2049-12-31 23:59:59 UTC"))
        << made.out;
    std::vector<Certificate> chain;
    std::string error;
    const Bytes der = readBytes(cert);
    ASSERT_TRUE(readCertificates(der, chain, error)) << error;
    EXPECT_EQ(chain.front().notBefore, (CertificateTime{2000, 1, 1, 0, 0, 0}));
    EXPECT_EQ(chain.front().notAfter, (CertificateTime{2049, 12, 31, 23, 59, 59}));
    const std::string bytes(der.begin(), der.end());
    // 0x17 is the tag of a UTCTime and 0x0D its length, 13 characters. The literal is split
    // because a hex escape takes every hex digit after it: the zeros of the date would become part
    // of \x0D.
    EXPECT_TRUE(contains(bytes, std::string("\x17\x0D") + "000101000000Z"));
    EXPECT_TRUE(contains(bytes, std::string("\x17\x0D") + "491231235959Z"));
}

// openssl checks our signatures and certificates independently of our code.
class WithOpenssl : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "the Windows build has no openssl to run";
#else
        if (std::system("openssl version >/dev/null 2>&1") != 0) {
            // Skipping in SetUp keeps the test's body from running, so the tests below can count
            // on openssl being there.
            GTEST_SKIP() << "openssl is not installed: the independent checks do not run";
        }
        ASSERT_TRUE(m_dir.made());
#endif
    }
    // Runs one openssl command and tells whether it exited with 0. Its output and errors go to a
    // log, which m_log holds until the next call replaces it, so look at m_log before running
    // another command. Paths in the arguments have to be quoted by the caller.
    bool openssl(const std::string& arguments) {
        const std::string log = (m_dir.path() / "openssl.log").string();
        const bool ok = std::system(("openssl " + arguments + " >'" + log + "' 2>&1").c_str()) == 0;
        m_log = readFile(log);
        return ok;
    }
    std::string path(const std::string& name) const {
        return (m_dir.path() / name).string();
    }

    TempFolder m_dir;
    std::string m_log;
};

TEST_F(WithOpenssl, VerifiesEverySignatureWeMake) {
    struct Row {
        const char* cert;
        const char* key;
        const char* passphrase;
        bool fromFile; // the passphrase given with --passphrase-file
    };
    const Row rows[] = {
        {"selfsigned.cer", "selfsigned.key", "", false},
        {"rsa-cer.der", "rsa-pkcs12-3des.pem", "secret words", false},
        {"dsa.cer", "dsa-trad-aes256.pem", "secret words", false},
        {"dsa.cer", "dsa-pkcs8.pem", "", false},
        {"rsa.cer", "rsa-trad-des3.pem", "secret words", true},
    };
    // Becomes the output of each round in turn, so the last package carries one chain for every
    // row.
    std::string input = kData + "test1.sis";
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // Each signature goes over the one before, so the later ones cover chains too.
        const std::string output = path("signed" + std::to_string(i) + ".sisx");
        std::vector<std::string> args{input, output, kData + rows[i].cert, kData + rows[i].key};
        if (rows[i].fromFile) {
            writeFile(path("passphrase"), std::string(rows[i].passphrase) + "\n");
            // The option and its file go in front of the package and the other names. The file
            // written above ends with a newline, which must not count as part of the passphrase.
            args.insert(args.begin(), {"--passphrase-file", path("passphrase")});
        } else if (*rows[i].passphrase != '\0') {
            args.push_back(rows[i].passphrase);
        }
        const Outcome run = signsis(args);
        ASSERT_EQ(run.status, 0) << run.err;
        input = output;
    }
    const Read read = readPackageFile(input);
    // Chains are stored in the order of signing, so chain i belongs to row i; the loop below
    // relies on that.
    ASSERT_EQ(read.layout.chains.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        StoredChain chain;
        std::string error;
        ASSERT_TRUE(readChain(read.package.controller, read.layout.chains[i], chain, error))
            << error;
        const std::string n = std::to_string(i);
        // Hands openssl the three pieces it needs as separate files: the bytes the signature
        // covers, the signature itself, and the signer's certificate, which is the first of its
        // chain.
        writeFile(path("data" + n), signedBytesOfChain(read.package.controller, read.layout, i));
        writeFile(path("signature" + n), chain.signatures.front().blob);
        writeFile(path("cert" + n + ".der"), chain.certificates.front().der);
        // Takes the public key out of the certificate, as dgst verifies with a key and not with a
        // certificate. The key's type decides between RSA and DSA, so one command serves all rows.
        ASSERT_TRUE(openssl("x509 -inform DER -in '" + path("cert" + n + ".der") +
                            "' -pubkey -noout -out '" + path("key" + n + ".pem") + "'"))
            << m_log;
        EXPECT_TRUE(openssl("dgst -sha1 -verify '" + path("key" + n + ".pem") + "' -signature '" +
                            path("signature" + n) + "' '" + path("data" + n) + "'"))
            << rows[i].key << ": " << m_log;
        EXPECT_TRUE(contains(m_log, "Verified OK")) << m_log;
    }
    // And a changed byte fails there too, so the check can fail.
    Bytes data = readBytes(path("data0"));
    data[10] ^= 1;
    writeFile(path("data0"), data);
    EXPECT_FALSE(openssl("dgst -sha1 -verify '" + path("key0.pem") + "' -signature '" +
                         path("signature0") + "' '" + path("data0") + "'"));
}

TEST_F(WithOpenssl, ReadsTheCertificatesWeMake) {
    for (const bool der : {false, true}) {
        const std::string cert = path(der ? "me.der" : "me.pem");
        const std::string key = path(der ? "me-der.key" : "me-pem.key");
        std::vector<std::string> args{"--make-cert", cert,        key,   "--cn",
                                      "Ohjelmat Öy", "--country", "FI",  "--email",
                                      "a@b.fi",      "--bits",    "1024"};
        if (der) {
            // Beyond 2049 the end of validity is a GeneralizedTime.
            args.insert(args.end(), {"--der", "--days", "36500"});
        }
        ASSERT_EQ(signsis(args).status, 0);
        // Asks for the name in UTF-8, since the Ö would otherwise be printed as an escape and the
        // subject below would not be found.
        ASSERT_TRUE(openssl(std::string("x509 -inform ") + (der ? "DER" : "PEM") + " -in '" + cert +
                            "' -noout -text -nameopt utf8"))
            << m_log;
        EXPECT_TRUE(contains(m_log, "Subject: C=FI, CN=Ohjelmat Öy, emailAddress=a@b.fi")) << m_log;
        EXPECT_TRUE(contains(m_log, "Public-Key: (1024 bit)")) << m_log;
        std::vector<Certificate> chain;
        std::string error;
        ASSERT_TRUE(readCertificates(readBytes(cert), chain, error)) << error;
        // 36500 and 3650 days: a few days short of 100 and 10 years.
        const int years = chain.front().notAfter.year - chain.front().notBefore.year;
        // Without --days the certificate lasts 3650 days. Leap days make the end fall short of the
        // full years: 36500 days from 2025-06-01 end on 2125-05-08, a difference of 100, but from
        // 2025-01-10 on 2124-12-17, a difference of 99.
        EXPECT_TRUE(der ? years == 99 || years == 100 : years == 9 || years == 10) << years;
        EXPECT_TRUE(contains(m_log, "Not After : ")) << m_log;
        EXPECT_TRUE(contains(m_log, "CA:TRUE")) << m_log;
        // openssl doesn't check the signature of a self-signed root unless told to with
        // -check_ss_sig. The command runs for both forms, but its result counts only for PEM, the
        // form that -CAfile expects.
        EXPECT_TRUE(
            openssl(std::string("verify -check_ss_sig -CAfile '") + cert + "' '" + cert + "'") ||
            der)
            << m_log;
        // Has openssl test that the numbers of the private key fit together. The keys here were
        // made without a passphrase, so it has nothing to ask for.
        EXPECT_TRUE(openssl("rsa -check -noout -in '" + key + "'")) << m_log;
    }
}

} // namespace
