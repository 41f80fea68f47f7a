// SPDX-License-Identifier: GPL-3.0-or-later
// sisinfo on Symbian OS 9 packages: the listing, the verdict, and extraction.
#include "packager/programs/makesis.h"
#include "packager/programs/sis9/sisinfo.h"
#include "packager/sis9/sha1.h"
#include "tests/packager/reader_bytes.h"
#include "tests/packager/sis9_hand.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>

#ifdef __linux__
#include <sys/mount.h>
#endif

namespace {

using namespace bw::sis;
using namespace bw::sis::readertest;
namespace sis9 = bw::sis9;

// These tests run sisinfo on reference packages, on packages damaged or put together by hand, and
// on packages built with makesis, and compare its exit code, its text and the files it extracts.
// All but the last go through runSisinfo and search the captured output with contains. The last
// calls readPackage and verifySignatures directly, as it damages the package after it has been
// read. Tests that write do so below a temporary folder of their own, so the reference data is
// only read and the tests can run in any order.
const std::string kData = std::string(BW_TEST_DATA) + "/sis9/";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Hashes the bytes in one go and writes the digest in lower case, as the listing prints it, so the
// two can be compared as text.
std::string sha1Hex(const std::vector<std::uint8_t>& bytes) {
    sis9::Sha1 sha;
    sha.update(bytes.data(), bytes.size());
    std::string text;
    for (const std::uint8_t b : sha.finish()) {
        static const char* const kDigits = "0123456789abcdef";
        // The high half comes first: 0xE1 gives index 14, 'e', and then index 1, '1'.
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// The certificate of this package has expired. That is listed as a refusal, yet the exit code
// stays 0, the error stream stays empty and the verdict is still Sound: expiry is kept apart from
// damage.
TEST(Sisinfo9, ListsTheSignedReferencePackage) {
    const CommandRun run = runSisinfo({kData + "test1.sisx"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Each piece is searched for by itself, so their order in the listing is not checked. The last
    // one stops after "before " and leaves open what follows.
    for (const char* line : {
             "Package: 892 bytes, Symbian OS 9 layout, controller 1148 bytes deflated to 707\n",
             "UIDs: 0x10201A7A 0x00000000 0x07357010, UID checksum 0xE062AEAF\n",
             "Checksums: controller 0xF7DA, data 0x5789\n",
             "Names: EN \"Test 1\"\n",
             "Version: 1.0.0\n",
             "Created: 2007-08-24 17:32:53 UTC\n",
             "Type: SA (application), flags 0x00\n",
             "Languages (1): EN UK English (1)\n",
             "  0x0100  install -> \"c:\\resource\\test.txt\"\n",
             "          68 bytes, stored 54 deflated, unit 0 file 0\n",
             "          SHA-1 12e1fd9bfdd30416a034f16a135ba9340d1372f6\n",
             // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line, split to fit
             "  0x0198  1.2.840.113549.1.1.5 (SHA-1 with RSA), 64 bytes over 400 bytes of the "
             "controller: verifies against its certificate\n",
             "        subject: \"C=AU, ST=Some-State, O=Internet Widgits Pty Ltd\"\n",
             "        valid: 2007-08-25 16:15:29 to 2017-08-22 16:15:29 UTC\n",
             "Data: 1 unit, 1 file\n",
             "Sound: the UID checksum and both CRCs match, every field lies inside its parent, 1 "
             "file matches its size and SHA-1, 1 signature verifies.\n",
             "  Refused: the certificate of C=AU, ST=Some-State, O=Internet Widgits Pty Ltd: "
             "expired on 2017-08-22 16:15:29 UTC, before ",
         }) {
        EXPECT_TRUE(contains(run.out, line)) << line << "\n" << run.out;
    }
}

TEST(Sisinfo9, ListsConditionsAndEmbeddedPackages) {
    const CommandRun run = runSisinfo({kData + "symbian/testif.sis"});
    EXPECT_EQ(run.code, 0) << run.err;
    // The leading spaces are part of the match: the lines of the embedded package must stand
    // deeper than those of the package around it.
    for (const char* line : {
             "  0x0C60  EMBEDDED 0x80000002\n",
             "        Names: EN \"Sub-EN\", GE \"Sub-GE\"\n",
             // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line, split to fit
             "          0x0EB8  null -> "
             "\"!:\\private\\80000002\\import\\InstTest\\sub-created.txt\"\n",
             "  0x11E0  IF MemoryRAM > 0\n",
             "  0x135C  ELSEIF exists(\"c:\\private\\1000000F\\import\\test.txt\")\n",
             "  0x15F8  ELSE\n",
             "  0x80000003 version 1.2.3: EN \"Depend-EN\", FR \"Depend-FR\"\n",
         }) {
        EXPECT_TRUE(contains(run.out, line)) << line << "\n" << run.out;
    }
}

TEST(Sisinfo9, CallsEveryReferencePackageSound) {
    std::size_t packages = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kData)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".sis" && extension != ".sisx")) {
            continue; // keys and certificates lie beside the packages
        }
        const std::string path = entry.path().string();
        const CommandRun run = runSisinfo({path});
        EXPECT_EQ(run.code, 0) << path << ": " << run.err;
        EXPECT_EQ(run.err, "") << path;
        // The newline in front ties the word to the start of a line, so the same word further
        // along a line does not count.
        EXPECT_TRUE(contains(run.out, "\nSound: ")) << path;
        EXPECT_TRUE(contains(run.out, "\nData: ")) << path;
        ++packages;
    }
    // Without this count the test would pass on a folder with no packages at all. It has to be
    // changed whenever a package is added to the data or taken away.
    EXPECT_EQ(packages, 26u);
}

TEST(Sisinfo9, DamagedPackageIsNamedAndNothingExtracted) {
    std::vector<std::uint8_t> bytes = bw::testsupport::readBytes(kData + "test1.sis");
    ASSERT_GT(bytes.size(), 0x20u);
    // XOR with 0xFF flips all eight bits, so the byte is certain to change. Here the low byte 0x89
    // becomes 0x76, and the stored checksum 0x5789 reads as 0x5776.
    bytes[0x2C] ^= 0xFF; // the stored data checksum
    bw::testsupport::TempFolder temp;
    ASSERT_TRUE(temp.made());
    const std::string file = (temp.path() / "bad.sis").string();
    ASSERT_TRUE(bw::testsupport::writeFile(file, bytes));
    const std::string out = (temp.path() / "out").string();
    const CommandRun run = runSisinfo({"-x", out, file});
    EXPECT_EQ(run.code, 1);
    // The offset in the message is 0x10, not that of the changed byte at 0x2C. Both values are
    // given, the stored one first.
    EXPECT_TRUE(contains(run.err,
                         file + ": error: offset 0x10: DataChecksum 0x5776, the data gives 0x5789"))
        << run.err;
    EXPECT_TRUE(contains(run.err, "nothing extracted")) << run.err;
    EXPECT_FALSE(contains(run.out, "Sound"));
    // The folder must not even have been made: the fault has to be found before extraction touches
    // the disk.
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The phone installs a package whose controller checksum does not match: sisinfo says so and
// still calls it sound and extracts it.
TEST(Sisinfo9, ControllerChecksumMismatchIsNotedAndExtracted) {
    std::vector<std::uint8_t> bytes = bw::testsupport::readBytes(kData + "test1.sis");
    ASSERT_GT(bytes.size(), 0x20u);
    // The low byte 0x1B becomes 0xE4, so the stored checksum reads 0x74E4 while the controller
    // still gives 0x741B.
    bytes[0x20] ^= 0xFF;
    bw::testsupport::TempFolder temp;
    ASSERT_TRUE(temp.made());
    const std::string file = (temp.path() / "odd.sis").string();
    ASSERT_TRUE(bw::testsupport::writeFile(file, bytes));
    const std::string out = (temp.path() / "out").string();
    const CommandRun run = runSisinfo({"-x", out, file});
    EXPECT_EQ(run.code, 0) << run.err;
    // The verdict is worded for this case: it vouches for the data's CRC alone, where a package
    // with nothing amiss is told that both CRCs match.
    EXPECT_TRUE(contains(run.out, "Sound: the UID checksum and the data's CRC match, every field "
                                  "lies inside its parent, 1 file matches its size and SHA-1"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "Note: offset 0x10: ControllerChecksum 0x74E4, the controller "
                                  "gives 0x741B; the phone does not check it\n"))
        << run.out;
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "out" / "resource" / "test.txt"));
}

// A preinstalled package's files are on the medium already: the verdict says they carry no
// data, and nothing is extracted for them.
TEST(Sisinfo9, PreinstalledFilesWithoutDataAreSound) {
    namespace hand = bw::sis9::handtest;
    // The package describes a single file and holds no data for it. That file is counted as
    // preinstalled and not as matched, so the verdict speaks of 0 files and the plan of 0 files
    // and 0 bytes, while the exit code remains 0.
    const auto files = hand::installBlock({}, {}, {hand::fileDescription(hand::kAbcHash, 3, 0)});
    bw::testsupport::TempFolder temp;
    ASSERT_TRUE(temp.made());
    const std::string file = (temp.path() / "pa.sis").string();
    ASSERT_TRUE(bw::testsupport::writeFile(
        file, hand::package(hand::kUid, hand::controller(hand::kUid, files, {}, 3))));
    const std::string out = (temp.path() / "out").string();
    const CommandRun run = runSisinfo({"-x", out, file});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "0 files match their size and SHA-1, 1 preinstalled file "
                                  "carries no data, as the type has it, "))
        << run.out;
    EXPECT_TRUE(contains(run.out, "Extracting 0 files, 0 bytes, below ")) << run.out;
}

// The three runs share one output folder and depend on their order: the first fills it, the second
// must stop at the file it finds there, and the third may replace that file because of -o.
TEST(Sisinfo9, ExtractsFilesOnceAndReplacesOnlyWithO) {
    bw::testsupport::TempFolder temp;
    ASSERT_TRUE(temp.made());
    const std::string out = (temp.path() / "out").string();
    const std::string package = kData + "test1.sis";
    const CommandRun first = runSisinfo({"-x", out, package});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_TRUE(contains(first.out, "Extracted resource/test.txt\n")) << first.out;
    const auto written = bw::testsupport::readBytes(temp.path() / "out" / "resource" / "test.txt");
    EXPECT_EQ(written.size(), 68u);
    // This is the digest that the listing shows for the file, so the extracted bytes are checked
    // against what the package itself states.
    EXPECT_EQ(sha1Hex(written), "12e1fd9bfdd30416a034f16a135ba9340d1372f6");
    const CommandRun again = runSisinfo({"-x", out, package});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(contains(again.err, "resource/test.txt")) << again.err;
    const CommandRun replaced = runSisinfo({"-x", out, "-o", package});
    EXPECT_EQ(replaced.code, 0) << replaced.err;
}

// A Symbian OS 9 package of the given files (name and size, each of repeated 'x'), built with
// makesis into `folder`.
std::string builtPackage(const std::filesystem::path& folder,
                         const std::vector<std::pair<std::string, std::size_t>>& files) {
    // The fixed head gives the language, name, UID, version and vendor. Each file then adds one
    // line; a.txt, for instance, gives "a.txt"-"c:\data\a.txt".
    std::string script = "&EN\n#{\"a\"},(0xE0000001),1,0,0\n%{\"V\"}\n:\"V\"\n";
    for (const auto& [name, size] : files) {
        // The script names its sources without a folder, so they are written beside it.
        bw::testsupport::writeFile(folder / name, std::string(size, 'x'));
        script += "\"" + name + "\"-\"c:\\data\\" + name + "\"\n";
    }
    bw::testsupport::writeFile(folder / "p.pkg", script);
    std::string args[] = {"makesis", (folder / "p.pkg").string(), (folder / "p.sis").string()};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data()};
    std::ostringstream out, err;
    // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT. When makesis
    // fails the path is returned all the same, and the caller's run then reports its own failure.
    EXPECT_EQ(makesisMain(3, argv, out, err), 0) << err.str();
    return (folder / "p.sis").string();
}

// Before a byte is written the plan is told, as for release 6: files and bytes.
TEST(Sisinfo9, SaysWhatItWillWriteFirst) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::size_t>> files;
        const char* line;
    };
    // The rows cover the plural, the singular and zero, and the first also checks the sum: 10 + 15
    // = 25 bytes.
    const Row rows[] = {
        {"two files", {{"a.txt", 10}, {"b.txt", 15}}, "Extracting 2 files, 25 bytes, below "},
        {"one file", {{"a.txt", 1}}, "Extracting 1 file, 1 byte, below "},
        {"no file", {}, "Extracting 0 files, 0 bytes, below "},
    };
    for (const Row& row : rows) {
        bw::testsupport::TempFolder temp;
        ASSERT_TRUE(temp.made());
        const std::string package = builtPackage(temp.path(), row.files);
        const std::string out = (temp.path() / "out").string();
        const CommandRun run = runSisinfo({"-x", out, package});
        EXPECT_EQ(run.code, 0) << row.name << run.err;
        EXPECT_TRUE(contains(run.out, row.line + out + "\n")) << row.name << run.out;
    }
}

#ifdef __linux__
// On a file system with too little room nothing is made at all, not part of the files. Needs
// the right to mount.
TEST(Sisinfo9, TooLittleRoomMakesNothing) {
    bw::testsupport::TempFolder temp;
    ASSERT_TRUE(temp.made());
    // The two files take 2 x 204800 = 409600 bytes and the file system has 262144, so one alone
    // would fit. Writing without first adding up the sizes would leave that one behind. The
    // package lies outside the small file system and takes none of its room.
    const std::string package =
        builtPackage(temp.path(), {{"a.bin", 200 * 1024}, {"b.bin", 200 * 1024}});
    const std::filesystem::path small = temp.path() / "small";
    std::filesystem::create_directories(small);
    // Mounting usually needs administrator rights, so a refusal skips the test and does not fail
    // it.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    const CommandRun run = runSisinfo({"-x", (small / "new").string(), package});
    // This has to be asked while the file system is mounted: after umount the path shows the
    // folder beneath, which is empty whatever sisinfo did. The unmounting comes before the checks
    // so that the temporary folder can be removed.
    const bool empty = std::filesystem::is_empty(small);
    ::umount(small.c_str());
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(contains(run.out, "Extracting 2 files, 409600 bytes, below ")) << run.out;
    EXPECT_TRUE(contains(run.err, "nothing extracted: " + (small / "new").string() +
                                      ": not enough room: the files take 409600 bytes, and "
                                      "the file system has "))
        << run.err;
    EXPECT_TRUE(empty);
}
#endif

TEST(Sisinfo9, LanguageVariantsGetNamesOfTheirOwn) {
    bw::testsupport::TempFolder temp;
    ASSERT_TRUE(temp.made());
    const std::string out = (temp.path() / "out").string();
    const CommandRun run = runSisinfo({"-x", out, kData + "symbian/testif.sis"});
    EXPECT_EQ(run.code, 0) << run.err;
    // Two language variants share one destination, and the second gets ~2 before its extension so
    // that both are kept. The third name comes from the embedded package, whose files go below the
    // same folder.
    for (const char* name : {"Extracted private/1000000F/import/lang.txt\n",
                             "Extracted private/1000000F/import/lang~2.txt\n",
                             "Extracted private/80000002/import/InstTest/sub-file1.txt\n"}) {
        EXPECT_TRUE(contains(run.out, name)) << name << "\n" << run.out;
    }
    EXPECT_EQ(bw::testsupport::readFile(temp.path() / "out" / "private" / "1000000F" / "import" /
                                        "lang~2.txt")
                  .size(),
              12u);
}

// A signature changed, or the bytes it covers, or its algorithm: each one is named.
TEST(Sisinfo9, SignatureThatDoesNotVerifyIsAFault) {
    const auto bytes = bw::testsupport::readBytes(kData + "test1.sisx");
    MemoryByteSource source(bytes);
    const sis9::ReadResult sound = sis9::readPackage(source);
    ASSERT_TRUE(sound.ok) << sound.error;
    struct Row {
        const char* name;
        // Changes the package in place after it was read without fault, so that what is reported
        // afterwards comes from this change alone.
        std::function<void(sis9::Package&)> damage;
        const char* message;
    };
    // The rows damage different inputs of the check: the signature's own bytes, the controller
    // bytes it signs, the algorithm identifier and the certificate. The first row changes nothing
    // and shows that the untouched package passes the same steps.
    const Row rows[] = {
        {"sound", [](sis9::Package&) {}, ""},
        {"signature byte",
         [](sis9::Package& p) { p.controller.chains[0].signatures[0].blob[9] ^= 1; },
         "controller offset 0x198: the signature of 0x07357010: it does not verify against the "
         "certificate of C=AU, ST=Some-State, O=Internet Widgits Pty Ltd"},
        {"signed byte", [](sis9::Package& p) { p.plainController[0x30] ^= 1; },
         "it does not verify"},
        {"algorithm",
         [](sis9::Package& p) { p.controller.chains[0].signatures[0].algorithm = "1.2.3"; },
         "its algorithm 1.2.3 is unknown"},
        {"DSA from an RSA key",
         [](sis9::Package& p) {
             // This is the identifier of DSA with SHA-1, while the certificate holds an RSA key.
             // The algorithm is known here, so the message must name the mismatch and not an
             // unknown algorithm as for 1.2.3.
             p.controller.chains[0].signatures[0].algorithm = "1.2.840.10040.4.3";
         },
         "a DSA signature from a certificate without a DSA key"},
        {"certificate", [](sis9::Package& p) { p.controller.chains[0].certificateBytes.resize(9); },
         "its certificate cannot be read"},
    };
    for (const Row& row : rows) {
        // Each row damages a copy, so no change carries over into the next row.
        sis9::ReadResult r = sound;
        row.damage(r.package);
        sis9::verifySignatures(r);
        const bool expectSound = std::string(row.message).empty();
        EXPECT_EQ(r.ok, expectSound) << row.name;
        // The package holds one signature, so the count is 1 or 0 and must agree with both the
        // overall result and the flag on the signature itself.
        EXPECT_EQ(r.signaturesVerified, expectSound ? 1u : 0u) << row.name;
        EXPECT_EQ(r.package.controller.chains[0].signatures[0].verified, expectSound) << row.name;
        if (!expectSound) {
            // Exactly one problem is wanted, so a fault reported twice fails as well. It is an
            // ASSERT because the next line reads the first element.
            ASSERT_EQ(r.problems.size(), 1u) << row.name;
            EXPECT_TRUE(contains(r.problems[0], row.message)) << row.name << ": " << r.problems[0];
        }
    }
}

} // namespace
