// SPDX-License-Identifier: GPL-3.0-or-later
// The sisinfo command line: conditions, quoting, listing order, usage, and extraction.
#include "boxwright/version.h"
#include "packager/programs/sis6/sisinfo.h"
#include "packager/programs/sisinfo_extract.h"
#include "tests/packager/reader_bytes.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace bw::sis;
using namespace bw::sis::readertest;
using H = HandPackage;

const std::string kReference = std::string(BW_TEST_DATA) + "/makesis-2.0/test.sis";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every node type, written into an IF record and read back.
TEST(Sisinfo, ConditionsAreDecodedInPkgNotation) {
    struct Row {
        const char* name;
        // Takes the package under construction because strings are added through it; attributes,
        // numbers and nodes are made without one.
        std::function<ByteVector(H&)> expression;
        const char* text;
    };
    const Row rows[] = {
        {"equal",
         [](H&) {
             // Attribute 5 is printed by name, and this large number in hexadecimal with eight
             // digits.
             return H::node(ExprType::Equal, {H::attribute(5), H::number(0x101F4FC3)});
         },
         "MachineUid = 0x101F4FC3"},
        {"not equal",
         [](H&) {
             return H::node(ExprType::NotEqual, {H::attribute(kAttrLanguage), H::number(2)});
         },
         "Language <> 2"},
        {"greater",
         [](H&) {
             // A small number stays decimal: 100 is printed as 100, while 0x100000 in the next row
             // becomes 0x00100000.
             return H::node(ExprType::Greater, {H::attribute(0x0B), H::number(100)});
         },
         "CPUSpeed > 100"},
        {"less",
         [](H&) {
             return H::node(ExprType::Less, {H::attribute(0x0F), H::number(0x100000)});
         },
         "MemoryRAM < 0x00100000"},
        {"greater or equal",
         [](H&) {
             return H::node(ExprType::GreaterEqual,
                            {H::attribute(kAttrRemoteInstall), H::number(0)});
         },
         "RemoteInstall >= 0"},
        {"less or equal",
         [](H&) {
             // Attributes from kAttrOptionBase upwards are numbered options, so base + 3 is
             // printed as option3.
             return H::node(ExprType::LessEqual, {H::attribute(kAttrOptionBase + 3), H::number(1)});
         },
         "option3 <= 1"},
        {"and, or, not, exists, devcap",
         [](H& p) {
             // Operands that are comparisons or AND are put in parentheses, and the outermost OR
             // is not. NOT stands directly before EXISTS, which has brackets of its own.
             return H::node(
                 ExprType::Or,
                 {H::node(
                      ExprType::And,
                      {H::node(ExprType::Equal, {H::attribute(5), H::number(0x101F4FC3)}),
                       H::node(ExprType::Not, {H::node(ExprType::Exists, {p.string("c:\\x")})})}),
                  H::node(ExprType::DevCap, {H::number(3)})});
         },
         "((MachineUid = 0x101F4FC3) AND NOT EXISTS(\"c:\\x\")) OR DEVCAP(3)"},
        {"not of a comparison",
         [](H&) {
             // Round a comparison NOT needs the parentheses, or it would seem to apply to
             // Manufacturer alone.
             return H::node(ExprType::Not,
                            {H::node(ExprType::Equal, {H::attribute(0), H::number(2)})});
         },
         "NOT (Manufacturer = 2)"},
        {"appcap",
         [](H&) {
             return H::node(ExprType::AppCap, {H::number(0x10001234), H::number(7)});
         },
         "APPCAP(0x10001234, 7)"},
        {"unnamed attribute",
         [](H&) {
             // An attribute without a name is shown by its number in four digits, so the condition
             // stays readable and nothing is lost.
             return H::node(ExprType::Equal, {H::attribute(0x0C), H::number(1)});
         },
         "attribute(0x000C) = 1"},
        {"strings",
         [](H& p) {
             // A quote inside a string closes the quotes, appears as <34>, and opens them again.
             // An empty string is still shown as a pair of quotes.
             return H::node(ExprType::Equal, {p.string("a\"b"), p.string("")});
         },
         "\"a\"<34>\"b\" = \"\""},
    };
    for (const Row& row : rows) {
        H p;
        // Records are stored in reverse of install order, so ENDIF goes in before its IF. That is
        // why the condition is found at index 1 below.
        p.plain(RecordType::EndIf);
        p.condition(RecordType::If, row.expression(p));
        const ReadResult r = readPackage(p.finish());
        ASSERT_TRUE(r.ok) << row.name << ": " << r.error;
        EXPECT_EQ(describeCondition(r.package.records.at(1).condition), row.text) << row.name;
    }
}

TEST(Sisinfo, QuotesLikePkgStrings) {
    struct Row {
        const char* name;
        std::string in, out;
    };
    // Control characters leave the quotes as decimal code points: 0x1B is <27>. U+009B gives the
    // single number <155> although UTF-8 stores it as two bytes. No empty pair of quotes is put
    // between neighbours such as <13><10> or after a final <34>.
    const Row rows[] = {
        {"plain", "!:\\a.txt", "\"!:\\a.txt\""},
        {"empty", "", "\"\""},
        {"quote inside", "say \"hi\"", "\"say \"<34>\"hi\"<34>"},
        {"line ends", "a\r\nb", "\"a\"<13><10>\"b\""},
        {"escape sequence", "\x1B[2J", "<27>\"[2J\""},
        {"C1 control", "x\u009By", "\"x\"<155>\"y\""},
        {"non-ASCII kept", "Caf\u00E9", "\"Caf\u00E9\""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(quoteText(row.in), row.out) << row.name;
    }
}

TEST(Sisinfo, ExtractionPathsStayBelowTheFolder) {
    struct Row {
        const char* name;
        const char* destination;
        const char* path; // empty: refused
    };
    // The drive is dropped, both kinds of slash separate, and empty or "." components vanish. A
    // bad component refuses the whole path and is not repaired: "c:\a \b" does not become a/b.
    // Device names count in either case and with an extension, as in aux.txt and COM7.log.
    const Row rows[] = {
        {"chosen drive", "!:\\system\\apps\\a\\a.app", "system/apps/a/a.app"},
        {"fixed drive", "c:\\a.txt", "a.txt"},
        {"forward slashes", "e:/x/y.dat", "x/y.dat"},
        {"no drive", "\\system\\x", "system/x"},
        {"double separators and dots", "c:\\\\a\\.\\b", "a/b"},
        {"parent component", "c:\\..\\evil", ""},
        {"parent deeper", "c:\\a\\..\\..\\evil", ""},
        {"parent with forward slash", "c:/a/../../evil", ""},
        {"second drive", "c:\\d:\\evil", ""},
        {"drive without backslash", "c:d:evil", ""},
        {"control character", "c:\\a\x01.txt", ""},
        {"trailing dot", "c:\\a\\...", ""},
        {"trailing space", "c:\\a \\b", ""},
        {"device name", "c:\\aux.txt", ""},
        {"wildcard", "c:\\*.txt", ""},
        {"no file", "c:\\", ""},
        {"device name in upper case", "c:\\dir\\COM7.log", ""},
        {"pipe", "c:\\pipe|.txt", ""},
    };
    for (const Row& row : rows) {
        // Each row starts with an empty reason, so a reason left by the row before cannot satisfy
        // the check below.
        std::string why;
        EXPECT_EQ(extractionPath(row.destination, why), row.path) << row.name;
        // There is a reason exactly when the path is refused, so a caller may go by either of the
        // two.
        EXPECT_EQ(why.empty(), std::string(row.path) != "") << row.name << ": " << why;
    }
    // The whole phone path counts, its drive included: 256 characters are taken, 257 not.
    const std::string longest = "c:\\" + std::string(253, 'n');
    std::string why;
    // The drive and its backslash take 3 of the 256 characters and are cut off, which leaves 253
    // in the result.
    EXPECT_EQ(extractionPath(longest, why), std::string(253, 'n'));
    EXPECT_EQ(extractionPath(longest + "n", why), "");
    EXPECT_NE(why.find("257 characters"), std::string::npos) << why;
}

TEST(Sisinfo, UsageErrors) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    const Row rows[] = {
        {"nothing", {}, "no package given"},
        {"unknown option", {"-q", kReference}, "unknown option -q"},
        {"two packages", {kReference, kReference}, "more than one package"},
        {"x without folder", {kReference, "-x"}, "-x needs a folder"},
        {"x twice", {"-x", "a", "-x", "b", kReference}, "-x given twice"},
        {"date twice",
         {"--date", "2027-01-02", "--date=2027-01-02", kReference},
         "--date given twice"},
        {"date without a day", {kReference, "--date"}, "--date needs a day of the calendar"},
        {"date of no calendar",
         {"--date", "2027-02-29", kReference},
         "--date needs a day of the calendar as YYYY-MM-DD, not \"2027-02-29\""},
        {"date in another form", {"--date=2.1.2027", kReference}, "not \"2.1.2027\""},
    };
    for (const Row& row : rows) {
        const CommandRun run = runSisinfo(row.args);
        EXPECT_EQ(run.code, 1) << row.name;
        EXPECT_TRUE(contains(run.err, row.message)) << row.name << ": " << run.err;
        EXPECT_TRUE(contains(run.err, "Usage: sisinfo")) << row.name;
        EXPECT_EQ(run.out, "") << row.name;
    }
}

TEST(Sisinfo, HelpAndVersion) {
    const CommandRun help = runSisinfo({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(
        contains(help.out, "Usage: sisinfo [--date YYYY-MM-DD] [--phone] [-x DIR [-o]] FILE.sis"));
    const CommandRun version = runSisinfo({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "sisinfo (Boxwright) " BW_VERSION "\n");
}

TEST(Sisinfo, ListsTheReferencePackage) {
    const CommandRun run = runSisinfo({kReference});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const char* line :
         {"UIDs: 0x0000007B 0x10003A12 0x10000419, UID4 0xD9D4C91A",
          "Version: 45.16675, build 99999", "Type: SA (application)", "Options: 0x0001 IU",
          "Installation: drive '!'", "maximum 68 bytes", "Languages (1): EN UK English (1)",
          "Names: EN \"test\"", "FILE FF \"X:\\MKS0\\test.txt\" -> \"!:\\test.txt\"",
          "stored 54 bytes at 0xDC, original 68", "Sound:"}) {
        EXPECT_TRUE(contains(run.out, line)) << line << "\n" << run.out;
    }
}

// The minor version is shown with two digits at least, as the installer shows it.
TEST(Sisinfo, MinorVersionHasTwoDigitsAtLeast) {
    // The values lie on both sides of each change in width, and 65535 is the largest a 16-bit
    // minor can hold. Without the padding, 1.9 and 1.90 would be easy to confuse.
    const std::pair<std::uint16_t, const char*> rows[] = {
        {0, "Version: 1.00, build 0"},    {9, "Version: 1.09, build 0"},
        {10, "Version: 1.10, build 0"},   {99, "Version: 1.99, build 0"},
        {100, "Version: 1.100, build 0"}, {65535, "Version: 1.65535, build 0"},
    };
    for (const auto& [minor, line] : rows) {
        // Only the version is set. The package is printed straight from memory, with no file to
        // build or read.
        decoded::Package p;
        p.header.major = 1;
        p.header.minor = minor;
        std::ostringstream out;
        printPackage(p, out);
        // The added line end makes sure that the build number ends after its 0.
        EXPECT_TRUE(contains(out.str(), std::string(line) + "\n")) << minor << "\n" << out.str();
    }
}

// Two numbers share the code SF: the name and the number tell them apart. A reserved or unknown
// number has neither code nor name.
TEST(Sisinfo, LanguagesWithTheirNames) {
    decoded::Package p;
    p.languages = {11, 48, 1, 86, 0, 120};
    std::ostringstream out;
    printPackage(p, out);
    EXPECT_TRUE(contains(out.str(), "Languages (6): SF Swiss French (11), SF South African English "
                                    "(48), EN UK English (1), 86 (86), 0 Test (0), 120 (120)\n"))
        << out.str();
}

// One body is "body", none or several "bodies", and the verb follows.
TEST(Sisinfo, BodiesAreCountedInWords) {
    // The row with 0 also shows that a package without any files counts as sound.
    const std::pair<int, const char*> rows[] = {
        {0, "Sound: UID4 and checksum match, every pointer lies inside the file, 0 file bodies "
            "inflate to the original length.\n"},
        {1, "Sound: UID4 and checksum match, every pointer lies inside the file, 1 file body "
            "inflates to the original length.\n"},
        {2, "Sound: UID4 and checksum match, every pointer lies inside the file, 2 file bodies "
            "inflate to the original length.\n"},
    };
    for (const auto& [count, line] : rows) {
        HandPackage p;
        // Each line gets a body and a destination of its own, numbered by i, so the count of
        // bodies equals the count of lines.
        for (int i = 0; i < count; ++i) {
            p.file(FileType::File, 0, p.text("s"), p.text("!:\\f" + std::to_string(i)),
                   {p.body(bytesOf("data " + std::to_string(i)))});
        }
        TempDir dir;
        writeFile(dir.path() / "p.sis", p.finish());
        const CommandRun run = runSisinfo({(dir.path() / "p.sis").string()});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_TRUE(contains(run.out, line)) << count << "\n" << run.out;
    }
}

TEST(Sisinfo, DamagedPackageExitsOneAndExtractsNothing) {
    TempDir dir;
    ByteVector bytes = readBytes(kReference);
    // One flipped bit is enough. The fault is reported at offset 0x10, where the checksum is
    // stored, not at the changed byte.
    bytes[0xA0] ^= 1;
    writeFile(dir.path() / "bad.sis", bytes);
    const CommandRun run =
        runSisinfo({"-x", (dir.path() / "out").string(), (dir.path() / "bad.sis").string()});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(contains(run.err, "error: offset 0x10: the checksum")) << run.err;
    // The package is checked before the target folder is made, so a damaged one leaves no trace on
    // the disk.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
    // A file that does not exist gives the same status, with its name in the message.
    const CommandRun missing = runSisinfo({(dir.path() / "none.sis").string()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(contains(missing.err, "none.sis")) << missing.err;
}

TEST(Sisinfo, RecordsInInstallOrderWithNesting) {
    H p;
    // The records go in backwards, from ENDIF up to the options, because the last one stored is
    // installed and listed first.
    p.plain(RecordType::EndIf);
    // A line of type Null installs no data from the package, so it gets an empty body.
    p.file(FileType::Null, 0, p.text(""), p.text("c:\\b.dat"), {H::Body{}});
    p.plain(RecordType::Else);
    p.file(FileType::Run, kRunBoth | kRunWaitEnd, p.text("a.exe"), p.text("c:\\a.exe"),
           {p.body(bytesOf("exe"))});
    p.condition(RecordType::If,
                H::node(ExprType::Equal, {H::attribute(kAttrLanguage), H::number(1)}));
    // The options are reversed too: Help is stored first and comes out as option2, Tools as
    // option1.
    p.options({{p.text("Help")}, {p.text("Tools")}});
    TempDir dir;
    writeFile(dir.path() / "p.sis", p.finish());
    const CommandRun run = runSisinfo({(dir.path() / "p.sis").string()});
    ASSERT_EQ(run.code, 0) << run.err;
    // Stored last, listed first; the record options hold the last pkg option first.
    const char* const lines[] = {"OPTIONS (2)",
                                 "option1: EN \"Tools\"",
                                 "option2: EN \"Help\"",
                                 "IF Language = 1",
                                 "    FILE FR,RB,RW \"a.exe\" -> \"c:\\a.exe\"",
                                 "  ELSE",
                                 "    FILE FN \"\" -> \"c:\\b.dat\"",
                                 "  ENDIF"};
    // Each search starts where the last text was found, so the lines have to appear in this order
    // and not merely somewhere in the output.
    std::size_t at = 0;
    for (const char* line : lines) {
        const std::size_t found = run.out.find(line, at);
        // This has to end the test: a failed search returns npos, and starting the next one from
        // there would fail for every line that follows.
        ASSERT_NE(found, std::string::npos) << line << "\n" << run.out;
        at = found;
    }
}

TEST(Sisinfo, ExtractsTheReferenceBody) {
    TempDir dir;
    // The target folder exists already, and that alone is no reason to refuse.
    const CommandRun run = runSisinfo({"-x", dir.path().string(), kReference});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Extracted test.txt"));
    EXPECT_EQ(readBytes(dir.path() / "test.txt"),
              readBytes(std::string(BW_TEST_DATA) + "/makesis-2.0/test.txt"));
}

TEST(Sisinfo, ExtractionRefusesEscapesAndKeepsEveryVariant) {
    H p;
    // With two languages a file line may carry two bodies, one for each, in the order in which the
    // languages are declared.
    p.language(1);
    p.language(2);
    p.name("n");
    p.name("n");
    const ByteVector a = bytesOf("branch a"), b = bytesOf("branch b"), en = bytesOf("en"),
                     fr = bytesOf("fr"), text = bytesOf("read me");
    p.plain(RecordType::EndIf);
    // This is the ELSE branch, stored before the IF branch and so installed after it. That is why
    // body b ends up as same~2.txt while body a keeps the plain name.
    p.file(FileType::File, 0, p.text("b"), p.text("!:\\sys\\same.txt"), {p.body(b)});
    p.plain(RecordType::Else);
    p.file(FileType::File, 0, p.text("a"), p.text("!:\\sys\\same.txt"), {p.body(a)});
    // The condition is the constant 1, yet both branches are expected on disk: extraction does not
    // choose between them.
    p.condition(RecordType::If, H::number(1));
    // The refused line makes the status 1, but the files on the other lines are still extracted.
    p.file(FileType::File, 0, p.text("x"), p.text("c:\\..\\..\\escaped.txt"), {p.body(a)});
    // Two bodies on one line are told apart by the language code, put before the extension:
    // res.EN.rsc and res.FR.rsc.
    p.file(FileType::File, 0, p.text("r"), p.text("!:\\sys\\res.rsc"), {p.body(en), p.body(fr)});
    // A text shown during installation has no destination, so the file takes the last part of its
    // source path, readme.txt.
    p.file(FileType::Text, kTextAbort, p.text("d:\\src\\readme.txt"), p.text(""), {p.body(text)});
    // Nothing is stored for this line, so no empty made.dat may appear.
    p.file(FileType::Null, 0, p.text(""), p.text("c:\\made.dat"), {H::Body{}});
    TempDir dir;
    writeFile(dir.path() / "p.sis", p.finish());
    const auto out = dir.path() / "out";
    const CommandRun run = runSisinfo({"-x", out.string(), (dir.path() / "p.sis").string()});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(contains(run.err, "\"c:\\..\\..\\escaped.txt\" not extracted")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "escaped.txt"));
    // From the target folder two steps up lead to the parent of the temporary folder, so this is
    // where the file would land if the dots were followed. The line before covers a single step.
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escaped.txt"));
    EXPECT_EQ(readBytes(out / "readme.txt"), text);
    EXPECT_EQ(readBytes(out / "sys/res.EN.rsc"), en);
    EXPECT_EQ(readBytes(out / "sys/res.FR.rsc"), fr);
    EXPECT_EQ(readBytes(out / "sys/same.txt"), a);
    EXPECT_EQ(readBytes(out / "sys/same~2.txt"), b);
    EXPECT_FALSE(std::filesystem::exists(out / "made.dat"));
    std::size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(out)) {
        // Folders such as sys are not counted. The five files are readme.txt, two variants of res
        // and two of same.
        files += e.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 5u); // and no temporary file left behind
}

} // namespace

// Only regular files are packages: a FIFO would block the reader for ever, a device would feed
// it without end.
TEST(Sisinfo, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    struct Row {
        const char* name;
        std::string path;
        const char* message;
    };
#ifdef _WIN32
    // No FIFO or device in the file system here (NUL is no file to the file API).
    const Row rows[] = {
        {"folder", dir.path().string(), "is a folder, not a package"},
    };
#else
    const auto fifo = dir.path() / "pipe.sis";
    // Nothing ever opens the other end of this pipe, so a reader that tried to open it would hang
    // the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Row rows[] = {
        {"fifo", fifo.string(), "pipe.sis: is not a regular file"},
        {"character device", "/dev/zero", "/dev/zero: is not a regular file"},
        {"folder", dir.path().string(), "is a folder, not a package"},
    };
#endif
    for (const Row& row : rows) {
        const CommandRun run = runSisinfo({row.path});
        EXPECT_EQ(run.code, 1) << row.name;
        EXPECT_TRUE(contains(run.err, row.message)) << row.name << ": " << run.err;
        // The refusal comes before the first line of a listing is printed.
        EXPECT_EQ(run.out, "") << row.name;
        // The same path goes straight to the reader as well, so the refusal has to hold for
        // callers that do not come through the command line.
        const ReadResult read = readPackageFile(row.path);
        EXPECT_FALSE(read.decoded) << row.name;
        EXPECT_TRUE(contains(read.error, row.message)) << row.name << ": " << read.error;
    }
}
