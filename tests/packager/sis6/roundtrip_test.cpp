// SPDX-License-Identifier: GPL-3.0-or-later
// Round trips: a pkg built with the builder, read back with the reader, checked field by field.
#include "packager/programs/makesis.h"
#include "packager/programs/sis6/sisinfo.h"
#include "packager/sis6/reader.h"
#include "tests/packager/reader_bytes.h"

#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace {

using namespace bw::sis;
using namespace bw::sis::readertest;

using Files = std::vector<std::pair<std::string, ByteVector>>;

// Builds packages from small pkg scripts in a temporary directory, reads them back and compares
// the decoded fields and bodies with what the script asked for. The build function writes the
// inputs, runs the builder and fills a Built, which the tests then query. The package holds
// records, languages and per-language texts in reverse, so checks use the install list for script
// order and expect the last language first. Two tests also run sisinfo on the package that build
// left on disk.
struct Built {
    // True only when both the building and the reading back succeeded.
    bool ok = false;
    std::string error;
    ByteVector bytes;
    decoded::Package package;
    // These point into package.records, so a copy of a Built would still refer to the records of
    // the one it was copied from.
    std::vector<const decoded::Record*> install; // records in install order

    // Streams one data entry out of the bytes kept in memory. A problem is recorded as a test
    // failure without stopping, and whatever arrived until then is returned.
    ByteVector body(const decoded::FileData& data) const {
        MemoryByteSource source(bytes);
        ByteVector out;
        const std::string problem =
            streamFileData(source, package, data, [&](const std::uint8_t* p, std::size_t n) {
                out.insert(out.end(), p, p + n);
                return true;
            });
        EXPECT_EQ(problem, "");
        return out;
    }
};

// The script and the package are p.pkg and p.sis in every call, so a second build in the same
// directory overwrites the first. The result of a failed build must not be indexed: callers assert
// ok first.
Built build(const TempDir& dir, const std::string& pkg, const Files& files, bool stub = false) {
    for (const auto& [name, content] : files) {
        writeFile(dir.path() / name, content);
    }
    writeFile(dir.path() / "p.pkg", bytesOf(pkg));
    BuildOptions options;
    options.pkgPath = (dir.path() / "p.pkg").string();
    options.sisPath = (dir.path() / "p.sis").string();
    options.stub = stub;
    std::vector<std::string> errors;
    Built b;
    // On failure the error lines are joined and bytes, package and install stay empty.
    if (!buildPackage(options, errors)) {
        for (const std::string& e : errors)
            b.error += e + "\n";
        return b;
    }
    b.bytes = readBytes(dir.path() / "p.sis");
    ReadResult r = readPackage(b.bytes);
    b.ok = r.ok;
    b.error = r.error;
    // The package has to be in its final place before the loop below takes addresses of its
    // records.
    b.package = std::move(r.package);
    // Records are stored last line first, so walking them backwards gives install[0] for the first
    // line of the script.
    for (auto it = b.package.records.rbegin(); it != b.package.records.rend(); ++it) {
        b.install.push_back(&*it);
    }
    return b;
}

// Right for ASCII only: each character becomes its byte and a zero, low byte first and with no
// byte order mark. "hi" gives 68 00 69 00.
ByteVector utf16(const std::string& ascii) {
    ByteVector out;
    for (const char c : ascii) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

// The loop in Features checks UID 0x10001234 and version 1, 2, 3 for each row, so a script in that
// table has to start with these values.
const std::string kHeader1 = "#{\"Name\"},(0x10001234),1,2,3\n";
// With two languages declared, scripts using this header give their texts in pairs, English first
// and then French.
const std::string kHeader2 = "&EN,FR\n#{\"Name\",\"Nom\"},(0x10001234),1,2,3\n";

// One row of the table: a script, the files it needs beside it, and the checks for what is special
// to it. The check runs only on a package that was built and read.
struct Feature {
    const char* name;
    std::string pkg;
    Files files;
    std::function<void(const Built&)> check;
};

TEST(RoundTrip, Features) {
    // The checks in the table capture these by reference, so they are declared before it in the
    // same scope.
    const ByteVector hello = bytesOf("hello\n"), en = bytesOf("english"), fr = bytesOf("french");
    const Feature features[] = {
        {"two languages, reversed",
         kHeader2 + "{\"a.en\" \"a.fr\"}-\"!:\\a.rsc\"\n\"h.txt\"-\"!:\\h.txt\"\n",
         {{"a.en", en}, {"a.fr", fr}, {"h.txt", hello}},
         [&](const Built& b) {
             // EN is 1 and FR is 2. The script says EN,FR and the package holds 2, 1; names, file
             // variants and option texts follow that order, hence "Nom" before "Name".
             EXPECT_EQ(b.package.languages, (std::vector<std::uint16_t>{2, 1}));
             ASSERT_EQ(b.package.names.size(), 2u);
             EXPECT_EQ(b.package.names[0].utf8, "Nom");
             EXPECT_EQ(b.package.names[1].utf8, "Name");
             ASSERT_EQ(b.install.size(), 2u);
             const decoded::Record& r = *b.install[0];
             EXPECT_EQ(r.type, RecordType::MultiLanguageFile);
             EXPECT_EQ(r.destination.utf8, "!:\\a.rsc");
             EXPECT_EQ(r.source.utf8, "a.fr"); // the variant stored first
             ASSERT_EQ(r.data.size(), 2u);
             EXPECT_EQ(b.body(r.data[0]), fr);
             EXPECT_EQ(b.body(r.data[1]), en);
             EXPECT_EQ(b.body(b.install[1]->data.at(0)), hello);
             // All language variants count, not just one: 7 + 6 + 6 = 19 bytes.
             EXPECT_EQ(b.package.header.maxInstalledSpace, en.size() + fr.size() + hello.size());
         }},
        {"options",
         kHeader2 + "!({\"Help\",\"Aide\"},{\"Tools\",\"Outils\"})\n",
         {},
         [](const Built& b) {
             // The whole option list makes one record, however many options it has.
             ASSERT_EQ(b.install.size(), 1u);
             const decoded::Record& r = *b.install[0];
             ASSERT_EQ(r.type, RecordType::Options);
             ASSERT_EQ(r.options.size(), 2u);
             // Last option first, each with its languages in language-record order.
             EXPECT_EQ(r.options[0][0].utf8, "Outils");
             EXPECT_EQ(r.options[0][1].utf8, "Tools");
             EXPECT_EQ(r.options[1][0].utf8, "Aide");
             EXPECT_EQ(r.options[1][1].utf8, "Help");
             for (const std::uint32_t w : r.selected)
                 EXPECT_EQ(w, 0xFFFFFFFFu);
         }},
        {"conditions of every node type",
         kHeader1 + "IF (MachineUid = 0x101F4FC3) AND NOT EXISTS(\"c:\\x\")\n\"h.txt\"-\"c:\\1\"\n"
                    "ELSEIF Language <> 2 OR option1 > 0\n\"h.txt\"-\"c:\\2\"\n"
                    "ELSEIF DEVCAP(3)\n\"h.txt\"-\"c:\\3\"\n"
                    "ELSEIF APPCAP(0x10001234, 7)\n\"h.txt\"-\"c:\\4\"\n"
                    "ELSEIF CPUSpeed >= 100 AND MemoryRAM <= 0x100000 AND Manufacturer < 3\n"
                    "\"h.txt\"-\"c:\\5\"\n"
                    "ELSE\n\"h.txt\"-\"c:\\6\"\nENDIF\n",
         {{"h.txt", hello}},
         [&](const Built& b) {
             // The second member is the condition for If and ElseIf and the destination for File;
             // for Else and EndIf it is not compared. The expected text shows the grouping that
             // was stored: A AND B AND C comes back as ((A) AND (B)) AND (C), and 0x100000 is
             // printed with eight digits.
             const std::pair<RecordType, const char*> expected[] = {
                 {RecordType::If, "(MachineUid = 0x101F4FC3) AND NOT EXISTS(\"c:\\x\")"},
                 {RecordType::File, "c:\\1"},
                 {RecordType::ElseIf, "(Language <> 2) OR (option1 > 0)"},
                 {RecordType::File, "c:\\2"},
                 {RecordType::ElseIf, "DEVCAP(3)"},
                 {RecordType::File, "c:\\3"},
                 {RecordType::ElseIf, "APPCAP(0x10001234, 7)"},
                 {RecordType::File, "c:\\4"},
                 {RecordType::ElseIf,
                  "((CPUSpeed >= 100) AND (MemoryRAM <= 0x00100000)) AND (Manufacturer < 3)"},
                 {RecordType::File, "c:\\5"},
                 {RecordType::Else, ""},
                 {RecordType::File, "c:\\6"},
                 {RecordType::EndIf, ""},
             };
             // The loop indexes both lists, so a different count has to end the check here.
             ASSERT_EQ(b.install.size(), std::size(expected));
             for (std::size_t i = 0; i < std::size(expected); ++i) {
                 const decoded::Record& r = *b.install[i];
                 EXPECT_EQ(r.type, expected[i].first) << i;
                 if (r.type == RecordType::If || r.type == RecordType::ElseIf) {
                     EXPECT_EQ(describeCondition(r.condition), expected[i].second) << i;
                 } else if (r.type == RecordType::File) {
                     EXPECT_EQ(r.destination.utf8, expected[i].second) << i;
                 }
             }
             // Only the largest branch of a chain counts.
             EXPECT_EQ(b.package.header.maxInstalledSpace, hello.size());
         }},
        {"every file type and detail",
         kHeader1 + "\"h.txt\"-\"!:\\ff.txt\",FF\n"
                    "\"t.txt\"-\"!:\\kept.txt\",FT\n"
                    "\"t.txt\"-\"!:\\gone.txt\",FT,TC\n\"t.txt\"-\"\",FT,TS\n"
                    "\"t.txt\"-\"\",FT,TA\n\"t.txt\"-\"\",FT,TE\n"
                    "\"r.exe\"-\"!:\\ri.exe\",FR,RI\n\"r.exe\"-\"!:\\rr.exe\",FR,RR,RW\n"
                    "\"r.exe\"-\"!:\\rb.exe\",FR,RB,RW\n\"r.exe\"-\"!:\\rs.exe\",FR,RI,RS\n"
                    "\"\"-\"!:\\made.dat\",FN\n"
                    "\"m.txt\"-\"!:\\m1.txt\",FM,\"text/plain\"\n"
                    "\"m.txt\"-\"!:\\m2.txt\",FM,\"text/plain\",RW\n"
                    "\"m.txt\"-\"!:\\m3.txt\",FM,\"text/x\",RS\n",
         {{"h.txt", hello},
          {"t.txt", bytesOf("read me")},
          {"r.exe", bytesOf("EXE")},
          {"m.txt", bytesOf("mime")}},
         [&](const Built& b) {
             // The meaning of details depends on the type: text flags for Text, run flags for Run
             // and Mime.
             struct Row {
                 FileType type;
                 std::uint32_t details;
                 const char* destination;
                 const char* mime;
             };
             // In script order, so the install indexes further down are row numbers here. FT alone
             // and FT,TC both give kTextContinue, but only FT alone keeps its destination; with TC
             // the path "gone.txt" is dropped.
             const Row rows[] = {
                 {FileType::File, 0, "!:\\ff.txt", ""},
                 {FileType::Text, kTextContinue, "!:\\kept.txt", ""},
                 {FileType::Text, kTextContinue, "", ""},
                 {FileType::Text, kTextSkip, "", ""},
                 {FileType::Text, kTextAbort, "", ""},
                 {FileType::Text, kTextExit, "", ""},
                 {FileType::Run, kRunInstall, "!:\\ri.exe", ""},
                 {FileType::Run, kRunRemove | kRunWaitEnd, "!:\\rr.exe", ""},
                 {FileType::Run, kRunBoth | kRunWaitEnd, "!:\\rb.exe", ""},
                 {FileType::Run, kRunInstall | kRunSendEnd, "!:\\rs.exe", ""},
                 {FileType::Null, 0, "!:\\made.dat", ""},
                 {FileType::Mime, 0, "!:\\m1.txt", "text/plain"},
                 {FileType::Mime, kRunWaitEnd, "!:\\m2.txt", "text/plain"},
                 {FileType::Mime, kRunSendEnd, "!:\\m3.txt", "text/x"},
             };
             ASSERT_EQ(b.install.size(), std::size(rows));
             for (std::size_t i = 0; i < std::size(rows); ++i) {
                 const decoded::Record& r = *b.install[i];
                 EXPECT_EQ(r.fileType, rows[i].type) << i;
                 EXPECT_EQ(r.details, rows[i].details) << i;
                 EXPECT_EQ(r.destination.utf8, rows[i].destination) << i;
                 EXPECT_EQ(r.mime.utf8, rows[i].mime) << i;
             }
             EXPECT_EQ(b.body(b.install[0]->data.at(0)), hello);
             EXPECT_EQ(b.body(b.install[1]->data.at(0)), utf16("read me")); // texts become UTF-16
             EXPECT_EQ(b.body(b.install[6]->data.at(0)), bytesOf("EXE"));
             // A file made at install time has no content, yet its record still carries one data
             // entry, with length 0.
             EXPECT_EQ(b.install[10]->data.at(0).storedLength, 0u);
             EXPECT_EQ(b.body(b.install[11]->data.at(0)), bytesOf("mime"));
             // FT, FN and FM files do not count towards the installed space.
             EXPECT_EQ(b.package.header.maxInstalledSpace, hello.size() + std::uint64_t{4} * 3);
         }},
        {"NC and SH",
         "#{\"Name\"},(0x10001234),1,2,3,NC,SH\n\"h.txt\"-\"!:\\h.txt\"\n",
         {{"h.txt", hello}},
         [&](const Built& b) {
             // The Unicode flag is set although the script does not ask for it.
             EXPECT_EQ(b.package.header.options, kOptUnicode | kOptNoCompress | kOptShutdownApps);
             EXPECT_FALSE(b.package.compressed);
             const decoded::FileData& d = b.install.at(0)->data.at(0);
             EXPECT_EQ(d.storedLength, hello.size());
             EXPECT_EQ(d.originalLength, hello.size());
             // Compares the slice of the package itself instead of going through body(), to show
             // that the input lies there unchanged.
             EXPECT_EQ(ByteVector(b.bytes.begin() + d.pointer,
                                  b.bytes.begin() + d.pointer + d.storedLength),
                       hello);
         }},
        {"dependencies and capabilities",
         kHeader2 + "(0x101F6F88),0,0,0,{\"Series60ProductID\",\"S60\"}\n"
                    "(0x10005555),2,10,77,{\"Lib\",\"Bib\"}\n+(1=2,3=4)\n",
         {},
         [](const Built& b) {
             ASSERT_EQ(b.package.requisites.size(), 2u);
             const decoded::Requisite& lib = b.package.requisites[0]; // reversed
             EXPECT_EQ(lib.uid, 0x10005555u);
             EXPECT_EQ(lib.major, 2u);
             EXPECT_EQ(lib.minor, 10u);
             EXPECT_EQ(lib.build, 77u);
             ASSERT_EQ(lib.names.size(), 2u);
             EXPECT_EQ(lib.names[0].utf8, "Bib");
             EXPECT_EQ(lib.names[1].utf8, "Lib");
             EXPECT_EQ(b.package.requisites[1].uid, 0x101F6F88u);
             EXPECT_EQ(b.package.requisites[1].names[1].utf8, "Series60ProductID");
             ASSERT_EQ(b.package.capabilities.size(), 2u);
             // Capabilities are reversed as well: 1=2,3=4 in the script puts the pair 3, 4 first.
             EXPECT_EQ(b.package.capabilities[0], (decoded::Capability{3, 4}));
             EXPECT_EQ(b.package.capabilities[1], (decoded::Capability{1, 2}));
         }},
    };
    for (const Feature& f : features) {
        SCOPED_TRACE(f.name);
        // A fresh directory for each row, so that files of the same name in other rows cannot
        // stand in for one that is absent.
        TempDir dir;
        const Built b = build(dir, f.pkg, f.files);
        ASSERT_TRUE(b.ok) << b.error;
        EXPECT_EQ(b.package.header.uid1, 0x10001234u);
        EXPECT_EQ(b.package.header.major, 1u);
        EXPECT_EQ(b.package.header.minor, 2u);
        EXPECT_EQ(b.package.header.build, 3u);
        // A failed ASSERT within a check returns from that lambda only, and the next row still
        // runs. The ASSERT on b.ok above ends the whole test.
        f.check(b);
    }
}

TEST(RoundTrip, PackageTypes) {
    // SP and SISPATCH are two spellings of one type.
    const std::pair<const char*, PackageType> types[] = {
        {"SA", PackageType::App},         {"SY", PackageType::System}, {"SO", PackageType::Option},
        {"SC", PackageType::Config},      {"SP", PackageType::Patch},  {"SU", PackageType::Upgrade},
        {"SISPATCH", PackageType::Patch},
    };
    for (const auto& [code, type] : types) {
        TempDir dir;
        // SC, SP and SU need a dependency on their own UID; the others take it too.
        const Built b = build(dir,
                              std::string("#{\"Name\"},(0x10001234),1,2,3,TYPE=") + code +
                                  "\n(0x10001234),1,0,0,{\"Main\"}\n",
                              {});
        ASSERT_TRUE(b.ok) << code << ": " << b.error;
        EXPECT_EQ(b.package.header.type, static_cast<std::uint16_t>(type)) << code;
    }
}

TEST(RoundTrip, EmbeddedComponent) {
    TempDir dir;
    const Built inner = build(dir, "#{\"Inner\"},(0x10009999),1,0,0\n\"h.txt\"-\"!:\\h.txt\"\n",
                              {{"h.txt", ByteVector(1000, 'h')}});
    ASSERT_TRUE(inner.ok) << inner.error;
    // The next build writes its own p.sis in this directory, so the inner package needs another
    // name before it can be embedded.
    std::filesystem::rename(dir.path() / "p.sis", dir.path() / "c.sis");
    const Built b = build(dir, kHeader1 + "@\"c.sis\",(0x10009999)\n", {});
    ASSERT_TRUE(b.ok) << b.error;
    const decoded::Record& r = *b.install.at(0);
    EXPECT_EQ(r.fileType, FileType::Component);
    // For a component, details holds its UID in place of flags.
    EXPECT_EQ(r.details, 0x10009999u);
    EXPECT_EQ(r.destination.utf8, "");
    // The body is the complete inner package, byte for byte, and not just its files.
    EXPECT_EQ(b.body(r.data.at(0)), inner.bytes);
    // A component counts with the installed space its own header states.
    EXPECT_EQ(b.package.header.maxInstalledSpace, inner.package.header.maxInstalledSpace);
}

TEST(RoundTrip, ExtractionGivesTheOriginalBytes) {
    TempDir dir;
    // Large enough to need more than one piece of output, with a pattern whose values wrap at 256.
    ByteVector big(300000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 7 / 3);
    const ByteVector en = bytesOf("english"), fr = bytesOf("french");
    const Built b = build(dir,
                          kHeader2 + "\"big.bin\"-\"!:\\system\\apps\\x\\big.bin\"\n"
                                     "{\"a.en\" \"a.fr\"}-\"!:\\system\\apps\\x\\x.rsc\"\n"
                                     "\"t.txt\"-\"\",FT,TC\n",
                          {{"big.bin", big}, {"a.en", en}, {"a.fr", fr}, {"t.txt", bytesOf("hi")}});
    ASSERT_TRUE(b.ok) << b.error;
    const auto out = dir.path() / "out";
    const CommandRun run = runSisinfo({"-x", out.string(), (dir.path() / "p.sis").string()});
    ASSERT_EQ(run.code, 0) << run.err;
    // The drive is left out and the rest of the destination becomes folders under the output
    // directory.
    EXPECT_EQ(readBytes(out / "system/apps/x/big.bin"), big);
    // Both variants share the destination x.rsc, so the language code goes in before the
    // extension; otherwise one would overwrite the other.
    EXPECT_EQ(readBytes(out / "system/apps/x/x.EN.rsc"), en);
    EXPECT_EQ(readBytes(out / "system/apps/x/x.FR.rsc"), fr);
    // With no destination, the text takes its source name at the top of the output directory. It
    // comes out as stored, in UTF-16, not as the bytes of the input.
    EXPECT_EQ(readBytes(out / "t.txt"), utf16("hi"));
}

// A stub keeps the records but no code block: its data pointers lie past its end.
TEST(RoundTrip, StubIsSoundWithoutData) {
    TempDir dir;
    const Built b = build(dir, kHeader1 + "\"h.txt\"-\"!:\\h.txt\"\n\"h.txt\"-\"!:\\i.txt\"\n",
                          {{"h.txt", ByteVector(5000, 'h')}}, true);
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_TRUE(b.package.stub);
    // A stub has 'z' as its install drive, although the script's destinations say "!".
    EXPECT_EQ(b.package.header.installDrive, 'z');
    EXPECT_EQ(b.package.header.installFiles, 2u);
    // No body may be asked for here, because there are no bytes behind the pointer.
    EXPECT_GE(b.install.at(0)->data.at(0).pointer, b.bytes.size());
    const CommandRun run =
        runSisinfo({"-x", (dir.path() / "out").string(), (dir.path() / "p.sis").string()});
    // Extracting from a stub is not an error: sisinfo prints a note, exits with 0 and does not
    // even create the output directory.
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("stub without file data"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
}

} // namespace
