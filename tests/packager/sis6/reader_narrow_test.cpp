// SPDX-License-Identifier: GPL-3.0-or-later
// The older narrow (ER5) layout: 68-byte header, 8-bit strings unless IU, no original lengths
// or MIME types, never compressed.
#include "packager/sis6/reader.h"
#include "tests/packager/reader_bytes.h"

#include <gtest/gtest.h>

namespace {

using namespace bw::sis;
using namespace bw::sis::readertest;

// Builds a small package in the narrow layout and checks it in two ways: decoded directly by
// readPackage, and listed and extracted from disk by the sisinfo command. The bodies are kept
// beside the package bytes, so the tests compare lengths and extracted files with what went in.
// The same content can be built with 8-bit or UTF-16 strings, depending on the option flags.
struct Narrow {
    ByteVector bytes;
    ByteVector app = bytesOf("APP BODY");
    ByteVector english = bytesOf("english resource");
    ByteVector german = bytesOf("deutsche Ressource");
};

// The flags go into the header as given: 0 leaves the strings 8-bit, kOptUnicode makes them
// UTF-16. Names, requisite names and the bodies of a language file follow the order of the
// languages, 1 (EN) and then 3 (GE).
Narrow narrowPackage(std::uint16_t options) {
    Narrow n;
    HandPackage p(true, options);
    p.header.drive = 0;
    p.language(1);
    p.language(3);
    p.name("Caf\xE9"); // Windows-1252 e-acute
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // "e" would be read as part of \xDF.
    p.name("Stra\xDF"
           "e \x80"); // sharp s, euro sign
    const auto app = p.body(n.app);
    const auto en = p.body(n.english);
    const auto ge = p.body(n.german);
    p.file(FileType::File, 0, p.text("x.app"), p.text("c:\\system\\apps\\x\\x.app"), {app});
    // Two bodies turn this into a language file: it is decoded as RecordType::MultiLanguageFile,
    // though FileType::File is passed here.
    p.file(FileType::File, 0, p.text("x.r01"), p.text("c:\\system\\apps\\x\\x.rsc"), {en, ge});
    p.requisite(0x10001234, 1, 5, 7, {p.text("Dep"), p.text("Abh")});
    n.bytes = p.finish();
    return n;
}

TEST(ReaderNarrow, DecodesEightBitPackage) {
    const Narrow n = narrowPackage(0);
    const ReadResult r = readPackage(n.bytes);
    ASSERT_TRUE(r.ok) << r.error;
    const decoded::Package& p = r.package;
    EXPECT_EQ(p.layout, decoded::Layout::Narrow);
    EXPECT_FALSE(p.unicode);
    EXPECT_FALSE(p.compressed);
    EXPECT_EQ(p.header.uid2, kUid2Narrow);
    EXPECT_EQ(p.header.installerVersion, 100u);
    EXPECT_EQ(p.languages, (std::vector<std::uint16_t>{1, 3}));
    ASSERT_EQ(p.names.size(), 2u);
    EXPECT_EQ(p.names[0].utf8, "Caf\u00E9");
    // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so this name
    // tells the two decodings apart.
    EXPECT_EQ(p.names[1].utf8, "Stra\u00DFe \u20AC");
    ASSERT_EQ(p.records.size(), 2u);
    // A narrow simple record is 36 bytes: no original lengths, no MIME type.
    EXPECT_EQ(p.records[1].offset - p.records[0].offset, 36u);
    EXPECT_EQ(p.records[0].destination.utf8, "c:\\system\\apps\\x\\x.app");
    EXPECT_EQ(p.records[0].data.at(0).storedLength, n.app.size());
    // The narrow record stores no original length, so the reader has to fill it in from the stored
    // one: 8 bytes for both here.
    EXPECT_EQ(p.records[0].data.at(0).originalLength, n.app.size());
    EXPECT_EQ(p.records[1].type, RecordType::MultiLanguageFile);
    ASSERT_EQ(p.records[1].data.size(), 2u);
    // The German body has 18 bytes and the English one 16, so swapped languages would show.
    EXPECT_EQ(p.records[1].data[1].storedLength, n.german.size());
    ASSERT_EQ(p.requisites.size(), 1u);
    EXPECT_EQ(p.requisites[0].uid, 0x10001234u);
    EXPECT_EQ(p.requisites[0].minor, 5u);
    EXPECT_EQ(p.requisites[0].build, 7u);
    EXPECT_EQ(p.requisites[0].names[1].utf8, "Abh");
}

TEST(ReaderNarrow, UnicodeOptionGivesUtf16Strings) {
    const Narrow n = narrowPackage(kOptUnicode);
    const ReadResult r = readPackage(n.bytes);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.package.unicode);
    EXPECT_FALSE(r.package.compressed);
    const std::string destination = "c:\\system\\apps\\x\\x.rsc";
    EXPECT_EQ(r.package.records.at(1).destination.utf8, destination);
    // The length counts bytes as stored, not characters: 22 ASCII characters make 44 bytes in
    // UTF-16.
    EXPECT_EQ(r.package.records.at(1).destination.length, 2 * destination.size());
}

// Takes the same package through a file and the command line, so the listing and the written files
// are checked together.
TEST(ReaderNarrow, ListedAndExtracted) {
    const Narrow n = narrowPackage(0);
    TempDir dir;
    writeFile(dir.path() / "n.sis", n.bytes);
    const std::string file = (dir.path() / "n.sis").string();
    const std::string out = (dir.path() / "out").string();
    const CommandRun run = runSisinfo({"-x", out, file});
    EXPECT_EQ(run.code, 0) << run.err;
    const std::string& text = run.out;
    for (const char* line : {"narrow (ER5) layout, 8-bit strings, uncompressed file data",
                             "Names: EN \"Caf\u00E9\", GE \"Stra\u00DFe \u20AC\"",
                             "0x10001234 version 1.05, build 7: EN \"Dep\", GE \"Abh\"",
                             "LANGUAGE FILE FF \"x.r01\" -> \"c:\\system\\apps\\x\\x.rsc\"",
                             "FILE FF \"x.app\" -> \"c:\\system\\apps\\x\\x.app\""}) {
        // The order check below relies on this loop: a missing "x.app" would give npos, which is
        // greater than any position and would pass there.
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // Install order is the reverse of stored order.
    EXPECT_LT(text.find("x.rsc"), text.find("x.app"));
    // The drive is dropped, so c:\system becomes out/system. A language file is written once per
    // language, with the language code put before the extension.
    EXPECT_EQ(readBytes(dir.path() / "out/system/apps/x/x.app"), n.app);
    EXPECT_EQ(readBytes(dir.path() / "out/system/apps/x/x.EN.rsc"), n.english);
    EXPECT_EQ(readBytes(dir.path() / "out/system/apps/x/x.GE.rsc"), n.german);
}

} // namespace
