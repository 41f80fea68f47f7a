// SPDX-License-Identifier: GPL-3.0-or-later
#include "boxwright/version.h"
#include "packager/format/crc.h"
#include "packager/programs/makesis.h"
#include "packager/script/sis6/parser.h"
#include "packager/sis6/writer.h"
#include "tests/packager/makesis_decode.h"
#include "text/encoding.h"

#include <gtest/gtest.h>
#include <sstream>
#include <zlib.h>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;

// The buffer has one byte more than expected: a payload that is one byte too long comes back with
// size + 1 bytes and fails the comparison, and a longer one makes uncompress fail. A failure
// returns two marker bytes, so the caller's EXPECT_EQ reports it.
std::vector<std::uint8_t> inflateAll(const std::vector<std::uint8_t>& data, std::size_t size) {
    std::vector<std::uint8_t> out(size + 1);
    uLongf length = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &length, data.data(), static_cast<uLong>(data.size())) != Z_OK)
        return {0xBA, 0xD0};
    out.resize(length);
    return out;
}

// Blocks of 64 bytes alternate between the letters a to g and pseudo-random bytes, so the data
// shrinks under compression but not to nothing. The same size and seed give the same text. Up to
// 64 bytes there are just letters and the seed has no effect: pattern(10, 2) is "abcdefgabc".
std::string pattern(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = (i / 64) % 2 ? static_cast<char>(x >> 24) : static_cast<char>('a' + i % 7);
    }
    return s;
}

// The CRC runs over everything except its own two bytes: first the part before the field, then the
// part after it, with the first result as the starting value. The fourth UID must be the checksum
// of the first three. The bytes must hold a whole header.
bool checksumHolds(const std::vector<std::uint8_t>& bytes) {
    const test::View v{bytes};
    std::uint16_t crc = crc16(bytes.data(), off::kChecksum);
    crc = crc16(bytes.data() + off::kChecksum + 2, bytes.size() - off::kChecksum - 2, crc);
    return v.u16(off::kChecksum) == crc &&
           v.u32(off::kUid4) ==
               uidChecksum(v.u32(off::kUid1), v.u32(off::kUid2), v.u32(off::kUid3));
}

// The errors list also carries warnings, so it can be filled while ok is true. The bytes stay
// empty when the build fails.
struct Built {
    bool ok = false;
    std::vector<std::string> errors;
    std::vector<std::uint8_t> bytes;
};

// No output path is given, so the package is expected beside the script under its name, p.sis. A
// second build in the same folder replaces both files.
Built build(const test::TempDir& dir, const std::string& script, bool stub = false) {
    test::writeFile(dir / "p.pkg", script);
    Built b;
    BuildOptions options;
    options.pkgPath = (dir / "p.pkg").string();
    options.stub = stub;
    b.ok = buildPackage(options, b.errors);
    if (b.ok)
        b.bytes = test::readBytes(dir / "p.sis");
    return b;
}

// Several payloads, two languages, a dependency and a condition: every per-language list and
// the records come out reversed, and the maximum installed space takes the larger branch.
TEST(MakesisBuild, LaysOutLanguagesRecordsAndDataInStoredOrder) {
    test::TempDir dir("layout");
    const std::string big = pattern(300000, 1); // more than one read chunk
    test::writeFile(dir / "big.bin", big);
    test::writeFile(dir / "a.bin", pattern(10, 2));
    test::writeFile(dir / "b.bin", pattern(30, 3));
    test::writeFile(dir / "en.txt", "hello");
    // The French text begins with a UTF-8 byte order mark and ends in a two-byte letter, so its
    // stored form differs from the file's bytes and has to be taken from textPayload below.
    test::writeFile(dir / "fr.txt", "\xEF\xBB\xBF"
                                    "bonjour \xC3\xA9");
    const Built b = build(dir, "&EN,FR\n"
                               "#{\"n-en\",\"n-fr\"},(0x10000001),1,2,3\n"
                               "(0x101F6F88),0,0,0,{\"dep-en\",\"dep-fr\"}\n"
                               "\"big.bin\"-\"!:\\big.bin\"\n"
                               "IF Language=1\n \"a.bin\"-\"!:\\a.bin\"\n"
                               "ELSE\n \"b.bin\"-\"!:\\b.bin\"\nENDIF\n"
                               "{\"en.txt\" \"fr.txt\"}-\"!:\\t.txt\",FT\n");
    ASSERT_TRUE(b.ok) << b.errors[0];
    ASSERT_TRUE(checksumHolds(b.bytes));
    const test::Decoded d = test::decode(b.bytes);
    // EN is language 1 and FR is 2; the script names EN first, so the stored list is 2, 1. The
    // names follow the same reversal.
    EXPECT_EQ(d.languages, (std::vector<std::uint16_t>{2, 1}));
    EXPECT_EQ(d.names,
              (std::vector<std::vector<std::uint8_t>>{test::wide("n-fr"), test::wide("n-en")}));
    // In script order the records are big.bin 0, IF 3, a.bin 0, ELSE 5, b.bin 0, ENDIF 6 and the
    // two-language text 1. Read backwards, this is the list expected here.
    EXPECT_EQ(d.recordTypes, (std::vector<std::uint32_t>{1, 6, 0, 5, 0, 3, 0}));
    // The branches hold 10 and 30 bytes, so 30 counts on top of the 300000 of big.bin. The text
    // marked FT is shown and not installed, so it adds nothing.
    EXPECT_EQ(test::headerWord(d, off::kMaxInstalledSpace), big.size() + 30);
    EXPECT_EQ(test::headerField(d, off::kInstallDrive), std::uint32_t{'!'});
    EXPECT_EQ(test::headerField(d, off::kRequisiteCount), 1u);
    // Three of the seven records are conditions, which leaves four files. Being reversed, they are
    // the text, b.bin, a.bin and big.bin, at indexes 0 to 3.
    ASSERT_EQ(d.files.size(), 4u);

    const test::FileRecord& text = d.files[0];
    EXPECT_EQ(text.source, test::wide("fr.txt")); // the variant stored first
    ASSERT_EQ(text.data.size(), 2u);
    // Both variants sit in one record, French first. Texts are stored with two bytes per
    // character, so the five letters of "hello" unpack to 10 bytes.
    const std::vector<std::uint8_t> fr = textPayload(test::readBytes(dir / "fr.txt"));
    EXPECT_EQ(inflateAll(text.data[0], fr.size()), fr);
    EXPECT_EQ(inflateAll(text.data[1], 10), test::wide("hello"));
    EXPECT_EQ(text.original,
              (std::vector<std::uint32_t>{static_cast<std::uint32_t>(fr.size()), 10}));

    const test::FileRecord& last = d.files[3];
    EXPECT_EQ(last.source, test::wide("big.bin"));
    EXPECT_EQ(inflateAll(last.data[0], big.size()),
              std::vector<std::uint8_t>(big.begin(), big.end()));
    // Data runs back to back in record order, to the end of the file.
    EXPECT_EQ(last.pointers[0] + last.stored[0], b.bytes.size());
    // The second variant of the text ends where b.bin starts: the variants of one record come
    // before the data of the next.
    EXPECT_EQ(d.files[1].pointers[0], text.pointers[1] + text.stored[1]);
}

TEST(MakesisBuild, StoresRawDataUnderNoCompressAndNoDataInAStub) {
    test::TempDir dir("raw");
    const std::string data = pattern(5000, 4);
    test::writeFile(dir / "a.bin", data);
    // NC turns compression off, and the FN line names a file without a source. Being last in the
    // script, that line becomes the first record.
    const std::string script =
        "#{\"n\"},(1),1,0,0,NC\n\"a.bin\"-\"c:\\a.bin\"\n\"\"-\"c:\\log\",FN\n";
    const Built raw = build(dir, script);
    ASSERT_TRUE(raw.ok) << raw.errors[0];
    EXPECT_TRUE(checksumHolds(raw.bytes));
    const test::Decoded d = test::decode(raw.bytes);
    EXPECT_EQ(test::headerField(d, off::kOptions), std::uint32_t{kOptUnicode | kOptNoCompress});
    // Both destinations are on c:, so the drive is that letter and not '!'.
    EXPECT_EQ(test::headerField(d, off::kInstallDrive), std::uint32_t{'c'});
    ASSERT_EQ(d.files.size(), 2u);
    EXPECT_EQ(d.files[0].stored, std::vector<std::uint32_t>{0}); // FN
    // Without compression the stored bytes equal the input, so they are compared directly and not
    // inflated.
    EXPECT_EQ(d.files[1].data[0], std::vector<std::uint8_t>(data.begin(), data.end()));

    const Built stub = build(dir, script, true);
    ASSERT_TRUE(stub.ok) << stub.errors[0];
    EXPECT_TRUE(checksumHolds(stub.bytes));
    const test::Decoded s = test::decode(stub.bytes);
    // A stub gets drive z although its destinations are on c:, so this field does not follow the
    // destinations here.
    EXPECT_EQ(test::headerField(s, off::kInstallDrive), std::uint32_t{'z'});
    EXPECT_EQ(test::headerField(s, off::kInstallFiles), 2u);
    // No code block, but the pointers still say where the data would lie.
    EXPECT_EQ(s.files[1].pointers[0], stub.bytes.size());
    EXPECT_EQ(s.files[1].stored, d.files[1].stored);
}

// The installation drive is the first letter shared by every destination, '!' when they
// differ (letter case counts, as in makesis 2.0), 0 when no destination is given.
TEST(MakesisBuild, InstallationDriveFollowsTheDestinations) {
    const std::pair<const char*, std::uint32_t> rows[] = {
        {"\"a.txt\"-\"c:\\a\"\n\"a.txt\"-\"c:\\b\"\n", 'c'},
        {"\"a.txt\"-\"e:\\a\"\n", 'e'},
        {"\"a.txt\"-\"c:\\a\"\n\"a.txt\"-\"e:\\b\"\n", '!'},
        {"\"a.txt\"-\"c:\\a\"\n\"a.txt\"-\"C:\\b\"\n", '!'},
        {"\"a.txt\"-\"!:\\a\"\n\"a.txt\"-\"c:\\b\"\n", '!'},
        {"\"a.txt\"-\"\",FT,TC\n", 0},
    };
    for (const auto& [lines, drive] : rows) {
        // A fresh folder for each row keeps a package from an earlier row from being read as this
        // one's result.
        test::TempDir dir("drive");
        test::writeFile(dir / "a.txt", "text");
        const Built built = build(dir, std::string("#{\"n\"},(1),1,0,0\n") + lines);
        ASSERT_TRUE(built.ok) << lines << built.errors[0];
        EXPECT_EQ(test::headerField(test::decode(built.bytes), off::kInstallDrive), drive) << lines;
    }
}

TEST(MakesisBuild, GivesTheSameBytesWhereverTheInputsLieAndOnAnyNumberOfThreads) {
    std::vector<std::vector<std::uint8_t>> outputs;
    // The thread count is part of the folder name, so each round changes both the location and the
    // number of threads. A path or a completion order that leaked into the package would show up
    // as different bytes.
    for (const unsigned threads : {1u, 3u, 0u}) {
        test::TempDir dir("same-" + std::to_string(threads));
        fs::create_directories(dir / "deep" / "er");
        // The sizes go from 0 to 240000 in steps of 40000: an empty file is included, and the
        // payloads take unequal time to compress, so threads may finish out of order.
        for (int i = 0; i < 7; ++i)
            test::writeFile(dir / "deep" / "er" / ("f" + std::to_string(i)),
                            pattern(std::size_t{40000} * static_cast<std::size_t>(i), i));
        std::string script = "#{\"n\"},(1),1,0,0\n";
        for (int i = 0; i < 7; ++i)
            script += "\"deep/er/f" + std::to_string(i) + "\"-\"!:\\f" + std::to_string(i) + "\"\n";
        ParseSettings settings{"p.pkg", dir.path, {}};
        // The script is parsed from memory and "p.pkg" is just its name in messages; the sources
        // are found through the folder in the settings.
        const ParseResult parsed = parsePackage(fromUtf8(script), settings);
        ASSERT_TRUE(parsed.ok) << parsed.errors[0];
        const WriteResult w = writePackage(parsed.package, dir / "p.sis", false, nullptr, threads);
        ASSERT_TRUE(w.ok) << w.error;
        outputs.push_back(test::readBytes(dir / "p.sis"));
        EXPECT_TRUE(checksumHolds(outputs.back()));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
}

// The names are sorted because a directory iterator promises no order, and two listings could not
// be compared otherwise. Subfolders are listed but not entered.
std::vector<std::string> folderEntries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A build that fails, while parsing or while writing, leaves the folder as it was.
TEST(MakesisBuild, FailedBuildLeavesNoPackageAndAnOldOneUntouched) {
    struct Case {
        const char* name;
        const char* script;
    };
    // In the first case one source is found before the missing one, so the failure comes after
    // some progress. In the second the text file exists, but its 17 MiB are too many for a text to
    // be shown.
    const Case cases[] = {
        {"MissingFileLate", "#{\"n\"},(1),1,0,0\n\"a.bin\"-\"c:\\a\"\n\"nope.bin\"-\"c:\\b\"\n"},
        {"TextTooLargeToShow", "#{\"n\"},(1),1,0,0\n\"a.bin\"-\"c:\\a\"\n\"huge.txt\"-\"\",FT\n"},
    };
    for (const Case& c : cases) {
        for (const bool oldPackage : {false, true}) {
            test::TempDir dir("atomic");
            test::writeFile(dir / "a.bin", "data");
            test::writeFile(dir / "huge.txt", "");
            fs::resize_file(dir / "huge.txt", std::uintmax_t{17} * 1024 * 1024); // sparse
            if (oldPackage)
                test::writeFile(dir / "p.sis", "old package");
            // build() itself writes p.pkg, so that name is added to the expected listing
            // beforehand. The list is sorted again because the name belongs before p.sis when an
            // old package is there.
            std::vector<std::string> before = folderEntries(dir.path);
            before.push_back("p.pkg");
            std::sort(before.begin(), before.end());
            const Built b = build(dir, c.script);
            EXPECT_FALSE(b.ok) << c.name;
            EXPECT_FALSE(b.errors.empty()) << c.name;
            EXPECT_EQ(folderEntries(dir.path), before) << c.name; // no package, no temporary
            if (oldPackage) {
                // The listing compares names alone, so the content of the old package is checked
                // separately: a file that was truncated or replaced would still have its name.
                const std::vector<std::uint8_t> kept = test::readBytes(dir / "p.sis");
                EXPECT_EQ(std::string(kept.begin(), kept.end()), "old package") << c.name;
            }
        }
    }
}

// The last step, the rename, fails when a folder is in the way: the temporary file must go.
TEST(MakesisBuild, FailedRenameRemovesTheTemporaryFile) {
    test::TempDir dir("rename");
    test::writeFile(dir / "a.bin", "data");
    // A folder that is not empty holds the output name, so the rename cannot replace it.
    // Everything before the rename still succeeds.
    fs::create_directories(dir / "p.sis" / "inside");
    test::writeFile(dir / "p.pkg", "#{\"n\"},(1),1,0,0\n\"a.bin\"-\"c:\\a\"\n");
    // The script is written before this snapshot and buildPackage is called directly, so the two
    // listings must match without the correction made in the test above.
    const std::vector<std::string> before = folderEntries(dir.path);
    BuildOptions options;
    options.pkgPath = (dir / "p.pkg").string();
    std::vector<std::string> errors;
    EXPECT_FALSE(buildPackage(options, errors));
    ASSERT_EQ(errors.size(), 1u);
    // The reason is the rename's own, not one left behind by the clean-up.
    EXPECT_EQ(errors[0], options.pkgPath + " : error: cannot write file " +
                             (dir / "p.sis").string() + ": " +
                             std::generic_category().message(EISDIR));
    EXPECT_EQ(folderEntries(dir.path), before);
    EXPECT_TRUE(fs::is_directory(dir / "p.sis" / "inside"));
}

// Read but not supported: the package is built, unsigned, with a located warning.
TEST(MakesisBuild, WarnsOfASignatureLineAndBuildsUnsigned) {
    test::TempDir dir("signature");
    test::writeFile(dir / "a.bin", "data");
    // This build without a signature line is the reference: the packages below must match it byte
    // for byte, so neither the line nor its warning leaves a trace in the output.
    const Built plain = build(dir, "#{\"n\"},(1),1,0,0\n\"a.bin\"-\"c:\\a\"\n");
    ASSERT_TRUE(plain.ok);
    EXPECT_TRUE(plain.errors.empty());
    for (const char* line : {"*\"key.key\",\"cert.cer\"", "*\"key.key\",\"cert.cer\",KEY=\"pw\""}) {
        // The signature stands on the second line of the script, which gives the (2) in the
        // expected warning.
        const Built b =
            build(dir, "#{\"n\"},(1),1,0,0\n" + std::string(line) + "\n\"a.bin\"-\"c:\\a\"\n");
        ASSERT_TRUE(b.ok) << line << ": " << (b.errors.empty() ? "" : b.errors[0]);
        // A single warning is expected next to ok being true: the line does not stop the build.
        ASSERT_EQ(b.errors.size(), 1u) << line;
        EXPECT_EQ(b.errors[0], (dir / "p.pkg").string() +
                                   "(2) : warning: digital signatures are not supported: the "
                                   "package is written unsigned")
            << line;
        EXPECT_EQ(b.bytes, plain.bytes) << line;
    }
}

// A source that is found but cannot be read is named at its script line, with the reason.
TEST(MakesisBuild, LocatesASourceThatCannotBeRead) {
#ifdef _WIN32
    GTEST_SKIP() << "no /proc/self/mem here: a file that opens but cannot be read";
#endif

    const fs::path unreadable = "/proc/self/mem"; // a regular file whose first read fails
    std::error_code ec;
    // The overload with an error code does not throw when /proc is absent; the result is then
    // false and the test is skipped.
    if (!fs::is_regular_file(unreadable, ec))
        GTEST_SKIP() << "no " << unreadable << " on this system";
    test::TempDir dir("unreadable");
    test::writeFile(dir / "a.bin", "data");
    const Built b = build(dir, "#{\"n\"},(1),1,0,0\n\"a.bin\"-\"c:\\a\"\n\n\"" +
                                   unreadable.string() + "\"-\"c:\\m\"\n");
    EXPECT_FALSE(b.ok);
    ASSERT_EQ(b.errors.size(), 1u);
    EXPECT_EQ(b.errors[0], (dir / "p.pkg").string() + "(4) : error: cannot read file " +
                               unreadable.string() + ": " + std::generic_category().message(EIO));
}

// Control characters in the script's own name never reach the terminal raw.
TEST(MakesisBuild, ShowsTheScriptNameWithoutControlCharacters) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows allows no control character in a file name";
#endif

    test::TempDir dir("printable");
    // ESC ] 0 ; up to BEL is the sequence by which many terminals set their window title, so a
    // name printed raw would act on the terminal.
    const std::string name = "p\x1B]0;x\x07.pkg";
    test::writeFile(dir / name, "&EN\n");
    BuildOptions options;
    options.pkgPath = (dir / name).string();
    std::vector<std::string> diagnostics;
    std::ostringstream progress;
    EXPECT_FALSE(buildPackage(options, diagnostics, &progress));
    // The doubled backslashes make each control byte four visible characters, such as \x1B. The
    // rest of the name stays as it is.
    const std::string shown = dir.path.string() + "/p\\x1B]0;x\\x07.pkg";
    EXPECT_EQ(progress.str(), "Processing " + shown + "...\n");
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0], shown + "(2) : error: the installation header has not been defined");
}

struct CommandLine {
    const char* name;
    std::vector<std::string> args; // %D stands for the test folder
    int exitCode;
    const char* out; // a line the output must hold
    const char* err; // a line the error output must hold
};

TEST(MakesisCommandLine, ParsesItsArguments) {
    // The script needs lib.bin, which lies in the lib folder, so it builds only with -d and
    // otherwise fails on its second line. In the verbose case 3 bytes become 11: zlib adds a
    // header of 2 bytes and a checksum of 4, and "abc" takes 5 bytes between them. Files such as
    // p.txt do not exist, so the complaint about their ending comes from the name alone.
    const CommandLine cases[] = {
        {"NoArguments", {}, 1, "", "makesis: no source file specified"},
        {"UnknownFlag", {"-x", "%D/p.pkg"}, 1, "", "makesis: unknown flag -x"},
        {"NotAPkg",
         {"%D/p.txt"},
         1,
         "",
         "makesis: invalid source file %D/p.txt (it must end in .pkg)"},
        {"NotASis",
         {"%D/p.pkg", "%D/p.bin"},
         1,
         "",
         "makesis: invalid destination file %D/p.bin (it must end in .sis)"},
        {"ThreeFiles", {"%D/p.pkg", "%D/p.sis", "x"}, 1, "", "makesis: wrong number of arguments"},
        {"SearchDirMissing", {"%D/p.pkg", "-d"}, 1, "", "makesis: -d needs a directory"},
        {"Version", {"--version"}, 0, "makesis (Boxwright) " BW_VERSION, ""},
        {"Help",
         {"--help"},
         0,
         "usage: makesis [-h] [-v] [-s] [-d DIR] [-t TIME] [--sis6|--sis9] PKGFILE [SISFILE]",
         ""},
        {"Syntax", {"-h"}, 0, "  IF condition ... ELSEIF condition ... ELSE ... ENDIF", ""},
        {"SourceNotFound",
         {"%D/p.pkg"},
         1,
         "Processing %D/p.pkg...",
         "%D/p.pkg(2) : error: file not found: lib.bin"},
        {"SearchDirJoined", {"-d%D/lib", "%D/p.pkg"}, 0, "Created %D/p.sis", ""},
        {"SearchDirApart", {"-d", "%D/lib", "%D/p.pkg", "%D/q.sis"}, 0, "Created %D/q.sis", ""},
        {"Verbose", {"-v", "-d%D/lib", "%D/p.pkg"}, 0, "  lib.bin: 3 bytes, stored in 11", ""},
        {"MissingScript",
         {"%D/none.pkg"},
         1,
         "",
         "%D/none.pkg : error: cannot open file, check filename and access rights"},
    };
    for (const CommandLine& c : cases) {
        test::TempDir dir("cli");
        fs::create_directories(dir / "lib");
        test::writeFile(dir / "lib" / "lib.bin", "abc");
        test::writeFile(dir / "p.pkg", "#{\"n\"},(1),1,0,0\n\"lib.bin\"-\"!:\\lib.bin\"\n");
        // Just the first %D in a string is replaced, so a table entry can hold one. Strings
        // without it come back unchanged.
        const auto expand = [&](std::string s) {
            const std::size_t at = s.find("%D");
            return at == std::string::npos ? s : s.replace(at, 2, dir.path.string());
        };
        std::vector<std::string> args{"makesis"};
        for (const std::string& a : c.args)
            args.push_back(expand(a));
        // The pointers are taken after args is complete, because adding to that vector could move
        // its strings and leave earlier pointers dangling. The strings are not const, as argv
        // needs writable characters.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(makesisMain(static_cast<int>(argv.size()), argv.data(), out, err), c.exitCode)
            << c.name << ": " << err.str();
        // A line has to match from start to end. The newline put before the text lets the first
        // line match too, and the one after it rejects a longer line that merely begins the same
        // way. An empty expectation holds for whatever was printed.
        const auto holdsLine = [](const std::string& text, const std::string& line) {
            return line.empty() || ("\n" + text).find("\n" + line + "\n") != std::string::npos;
        };
        EXPECT_TRUE(holdsLine(out.str(), expand(c.out))) << c.name << " printed:\n" << out.str();
        EXPECT_TRUE(holdsLine(err.str(), expand(c.err))) << c.name << " reported:\n" << err.str();
        // A row may leave the error text open, but a failing exit code must still come with some
        // message.
        if (c.exitCode != 0) {
            EXPECT_FALSE(err.str().empty()) << c.name;
        }
    }
}

} // namespace
} // namespace bw::sis
