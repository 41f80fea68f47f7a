// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/script/sis6/parser.h"
#include "tests/packager/makesis_decode.h"
#include "tests/support/casename.h"
#include "text/encoding.h"

#include <fstream>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <ostream>

namespace bw::sis {
namespace {

// One row of the table: a script that must fail, and the message it must fail with.
struct BadScript {
    const char* name;
    const char* script;
    // Compared for equality with errors[0], so the file name, line number and punctuation all
    // count. Messages after the first are not compared.
    const char* error; // the first diagnostic, whole
};

using testsupport::PrintTo;

#define HEADER "#{\"a\"},(1),1,0,0\n"

const BadScript kBadScripts[] = {
    {"UnterminatedString", HEADER "\"a.txt\"-\"c:\\a\n", "t.pkg(2) : error: invalid string"},
    {"EscapeInTheC1Range", "#{\"a\"<0x85>},(1),1,0,0",
     "t.pkg(1) : error: invalid UNICODE character value"},
    {"EscapeAbove16Bits", "#{<0x10000>},(1),1,0,0",
     "t.pkg(1) : error: invalid UNICODE character value"},
    {"NumberAbove32Bits", "#{\"a\"},(0x100000000),1,0,0", "t.pkg(1) : error: number out of range"},
    {"FileBeforeHeader", "\"a.txt\"-\"c:\\a\"",
     "t.pkg(1) : error: the installation header has not been defined"},
    {"LanguagesAfterHeader", HEADER "&EN",
     "t.pkg(2) : error: the languages have already been defined"},
    {"LanguagesAfterOptions", "!({\"x\"})\n&EN,FR",
     "t.pkg(2) : error: the languages have already been defined"},
    {"SecondHeader", HEADER "#{\"b\"},(2),1,0,0",
     "t.pkg(2) : error: installation header already found"},
    {"UnknownLanguage", "&EN,XX\n#{\"a\",\"b\"},(1),1,0,0",
     "t.pkg(1) : error: unknown language specified"},
    {"LanguageIfIsTheKeyword", "&EN,IF\n#{\"a\",\"b\"},(1),1,0,0",
     "t.pkg(1) : error: unknown language specified"},
    {"LanguageNumberTooLarge", "&1001\n#{\"a\"},(1),1,0,0",
     "t.pkg(1) : error: unknown language specified"},
    {"HeaderOptionOfEr5", "#{\"a\"},(1),1,0,0,ID", "t.pkg(1) : error: invalid option"},
    {"HeaderTypeUnknown", "#{\"a\"},(1),1,0,0,TYPE=SX", "t.pkg(1) : error: invalid option"},
    {"TextWithRunOption", HEADER "\"a.txt\"-\"c:\\a\",FT,RI", "t.pkg(2) : error: invalid option"},
    {"PlainFileWithOption", HEADER "\"a.txt\"-\"c:\\a\",FF,TC", "t.pkg(2) : error: invalid option"},
    {"UnknownFileType", HEADER "\"a.txt\"-\"c:\\a\",FX", "t.pkg(2) : error: invalid option"},
    {"RunStartingWithWait", HEADER "\"a.txt\"-\"c:\\a\",FR,RW", "t.pkg(2) : error: invalid option"},
    {"RunRemoveWithoutWait", HEADER "\"a.txt\"-\"c:\\a\",FR,RR",
     "t.pkg(2) : error: RW/RUNWAITEND option required with RR/RUNREMOVE or RB/RUNBOTH options"},
    {"RunBothWithSendOnly", HEADER "\"a.txt\"-\"c:\\a\",FR,RB,RS",
     "t.pkg(2) : error: RW/RUNWAITEND option required with RR/RUNREMOVE or RB/RUNBOTH options"},
    {"MimeWithoutType", HEADER "\"a.txt\"-\"c:\\a\",FM,RW",
     "t.pkg(2) : error: unexpected text (expected quoted string, read alphanumeric value)"},
    {"MimeAtEndOfScript", HEADER "\"a.txt\"-\"c:\\a\",FM",
     "t.pkg(2) : error: unexpected text (expected ',', read end of file)"},
    {"NullInLanguageBlock", HEADER "{\"a.txt\"}-\"c:\\a\",FN", "t.pkg(2) : error: invalid option"},
    {"MissingFile", HEADER "\"missing.txt\"-\"c:\\m\"",
     "t.pkg(2) : error: file not found: missing.txt"},
    {"MissingFileOnItsOwnLine", HEADER "{\n\"missing.txt\"\n}-\"c:\\m\"",
     "t.pkg(3) : error: file not found: missing.txt"},
    {"ComponentUidMismatch", HEADER "@\"comp.sis\",(0x10000002)",
     "t.pkg(2) : error: UID in the embedded SIS file is not the same as the UID given in the "
     "package file."},
    {"ComponentNotSis", HEADER "@\"a.txt\",(1)", "t.pkg(2) : error: component is not a SIS file"},
    {"ComponentMissing", HEADER "@\"gone.sis\",(1)", "t.pkg(2) : error: file not found: gone.sis"},
    {"SignatureBeforeHeader", "*\"key.pem\",\"cert.cer\"",
     "t.pkg(1) : error: the installation header has not been defined"},
    {"SignatureWithoutCertificate", HEADER "*\"key.pem\"",
     "t.pkg(2) : error: unexpected text (expected ',', read end of file)"},
    {"SignatureWithBadOption", HEADER "*\"key.pem\",\"cert.cer\",PASS=\"x\"",
     "t.pkg(2) : error: invalid option"},
    {"SignatureInsideIf", HEADER "IF 1\n*\"key.pem\",\"cert.cer\"\nENDIF",
     "t.pkg(3) : error: unknown line (read '*')"},
    {"UnknownVariable", HEADER "IF Colour=1\nENDIF", "t.pkg(2) : error: unknown variable name"},
    {"ConditionStartingWithOperator", HEADER "IF =1\nENDIF",
     "t.pkg(2) : error: incorrect condition format"},
    {"ConditionMissingOperand", HEADER "IF Language=\nENDIF",
     "t.pkg(3) : error: incorrect condition format"},
    {"ExistsWithoutString", HEADER "IF EXISTS(1)\nENDIF",
     "t.pkg(2) : error: unexpected text (expected quoted string, read numeric value)"},
    {"FewerNamesThanLanguages", "&EN,FR\n#{\"a\"},(1),1,0,0",
     "t.pkg(2) : error: unexpected text (expected ',', read '}')"},
    {"MoreNamesThanLanguages", "#{\"a\",\"b\"},(1),1,0,0",
     "t.pkg(1) : error: unexpected text (expected '}', read ',')"},
    {"FewerSourcesThanLanguages", "&EN,FR\n#{\"a\",\"b\"},(1),1,0,0\n{\"a.txt\"}-\"c:\\a\"",
     "t.pkg(3) : error: unexpected text (expected quoted string, read '}')"},
    {"FewerOptionTextsThanLanguages", "&EN,FR\n#{\"a\",\"b\"},(1),1,0,0\n!({\"x\"})",
     "t.pkg(3) : error: unexpected text (expected ',', read '}')"},
    {"MissingBuildSeenOnNextLine", "#{\"a\"},(1),1,0,\n\"a.txt\"-\"c:\\a\"",
     "t.pkg(2) : error: unexpected text (expected numeric value, read quoted string)"},
    {"UnknownLine", HEADER "hello", "t.pkg(2) : error: unknown line (read 'hello')"},
    {"UnknownLineOfANumber", HEADER "0x10 \"a.txt\"",
     "t.pkg(2) : error: unknown line (read '0x10')"},
    {"UnknownLineOfALongWord", HEADER "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz",
     "t.pkg(2) : error: unknown line (read 'abcdefghijklmnopqrstuvwxyzabcdefghijklmn...')"},
    // Long words are kept only in part; they must still differ from every name.
    {"LongWordStartingWithAKeyword",
     HEADER "ENDIFxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
     "t.pkg(2) : error: unknown line (read 'ENDIFxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...')"},
    {"LongVariableName",
     HEADER
     "IF Languagexxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx=1\nENDIF",
     "t.pkg(2) : error: unknown variable name"},
    {"UnknownLineOfAnEscapeCharacter", HEADER "\x1B[2J",
     "t.pkg(2) : error: unknown line (read '\\x1B')"},
    {"UnknownLineOfABidiOverride", HEADER "\xE2\x80\xAE",
     "t.pkg(2) : error: unknown line (read '\\u202E')"},
    {"ElseWithoutIf", HEADER "ELSE", "t.pkg(2) : error: unknown line (read 'ELSE')"},
    {"EndIfWithoutIf", HEADER "ENDIF", "t.pkg(2) : error: unknown line (read 'ENDIF')"},
    {"SecondElse", HEADER "IF 1\nELSE\nELSE\nENDIF",
     "t.pkg(4) : error: unknown line (read 'ELSE')"},
    {"ElseIfAfterElse", HEADER "IF 1\nELSE\nELSEIF 2\nENDIF",
     "t.pkg(4) : error: unknown line (read 'ELSEIF')"},
    {"DependencyInsideIf", HEADER "IF 1\n(0x5),1,0,0,{\"x\"}\nENDIF",
     "t.pkg(3) : error: unknown line (read '(')"},
    {"MissingEndIfOfAnInnerBlock", HEADER "IF 1\nIF 2\nENDIF\n", "t.pkg(5) : error: syntax error"},
    {"EmptyScript", "", "t.pkg(1) : error: the installation header has not been defined"},
    {"OnlyComments", "; nothing\n; here\n",
     "t.pkg(3) : error: the installation header has not been defined"},
    {"OnlyLanguages", "&EN,FR", "t.pkg(1) : error: the installation header has not been defined"},
    {"OnlyOptions", "!({\"x\"})", "t.pkg(1) : error: the installation header has not been defined"},
    {"MissingFileWithControlCharacters", HEADER "\"a\x1B]0;x\x07.txt\"-\"c:\\m\"",
     "t.pkg(2) : error: file not found: a\\x1B]0;x\\x07.txt"},
    {"LocalisedVendorLine", HEADER "%{\"Vendor\"}",
     "t.pkg(2) : error: this line is for Symbian OS 9 or later (read '%'), but the package is "
     "built for the releases before it: a script cannot mix the two"},
    {"UniqueVendorLine", HEADER ":\"Vendor\"",
     "t.pkg(2) : error: this line is for Symbian OS 9 or later (read ':'), but the package is "
     "built for the releases before it: a script cannot mix the two"},
    {"PlatformDependencyLine", HEADER "[0x101F7961],0,0,0,{\"Series60ProductID\"}",
     "t.pkg(2) : error: this line is for Symbian OS 9 or later (read '['), but the package is "
     "built for the releases before it: a script cannot mix the two"},
    {"LaterReleaseLineBeforeHeader", "&EN\n%{\"Vendor\"}\n#{\"a\"},(1),1,0,0",
     "t.pkg(2) : error: this line is for Symbian OS 9 or later (read '%'), but the package is "
     "built for the releases before it: a script cannot mix the two"},
    {"LaterReleaseLineInsideIf", HEADER "IF 1\n[0x101F7961],0,0,0,{\"x\"}\nENDIF",
     "t.pkg(3) : error: this line is for Symbian OS 9 or later (read '['), but the package is "
     "built for the releases before it: a script cannot mix the two"},
    {"MissingEndIf", HEADER "IF Language=1\n\"a.txt\"-\"c:\\a\"\n",
     "t.pkg(4) : error: syntax error"},
    {"PatchWithoutMainDependency", "#{\"a\"},(0x10000005),1,0,0,TYPE=SP",
     "t.pkg(1) : error: missing main component dependency"},
    {"DestinationStartingWithColon", HEADER "\"a.txt\"-\":\\a\"",
     "t.pkg(2) : error: Bad destination path for file."},
    // Each number is refused at its line when its field cannot hold it, never wrapped.
    {"MinorBeyond16Bits", "#{\"a\"},(1),1,70000,0",
     "t.pkg(1) : error: number out of range (0 to 65535): 70000"},
    {"NegativeMajor", "#{\"a\"},(1),-2,0,0",
     "t.pkg(1) : error: number out of range (0 to 65535): -2"},
    {"NegativeBuild", "#{\"a\"},(1),1,0,\n-5",
     "t.pkg(2) : error: number out of range (0 to 4294967295): -5"},
    {"NegativeUid", "#{\"a\"},(-1),1,0,0",
     "t.pkg(1) : error: number out of range (0 to 4294967295): -1"},
    {"DependencyMinorBeyond16Bits", HEADER "(0x101F6F88),0,65536,0,{\"x\"}",
     "t.pkg(2) : error: number out of range (0 to 65535): 65536"},
    {"NegativeComponentUid", HEADER "@\"comp.sis\",(-3)",
     "t.pkg(2) : error: number out of range (0 to 4294967295): -3"},
    {"NumberOutOfRangeAfterCrLf", "#{\"a\"},\r\n(1),\r\n1,\r\n0x10000,0",
     "t.pkg(4) : error: number out of range (0 to 65535): 0x10000"},
    // What the phone cannot hold is refused at the destination's line.
    {"DestinationWithPipe", HEADER "\"a.txt\"-\"c:\\a|b\"",
     "t.pkg(2) : error: the phone can't hold this destination (it holds the character |): c:\\a|b"},
    {"DestinationDeviceName", HEADER "\"a.txt\"-\n\"!:\\sys\\Con.txt\"",
     "t.pkg(3) : error: the phone can't hold this destination (\"Con.txt\" is a reserved device "
     "name): !:\\sys\\Con.txt"},
    {"LanguageBlockDestinationTrailingDot",
     "&EN,FR\n#{\"a\",\"b\"},(1),1,0,0\n"
     "{\"a.txt\" \"a.txt\"}-\"c:\\x.\"",
     "t.pkg(3) : error: the phone can't hold this destination (a component ends in a dot or a "
     "space): c:\\x."},
    {"SourceIsAFolder", HEADER "\".\"-\"c:\\x\"", "t.pkg(2) : error: not a regular file: ."},
};

// The fixture holds no state; it only carries the row as the test parameter.
class PkgErrors : public testing::TestWithParam<BadScript> {};

TEST_P(PkgErrors, ReportsTheFaultAtItsLine) {
    // Each row gets its own folder holding a.txt and comp.sis and nothing else, so missing.txt and
    // gone.sis are truly absent. The first four bytes of comp.sis are passed with an explicit
    // length because two of them are zero and would otherwise end the string. Read with the lowest
    // byte first they are 0x10000001, one less than the UID that ComponentUidMismatch asks for.
    test::TempDir dir("errors");
    // The source must exist, or a row about a bad option or destination could fail with "file not
    // found" instead.
    test::writeFile(dir / "a.txt", "text");
    // A component whose UID1 is 0x10000001.
    test::writeFile(dir / "comp.sis", std::string("\x01\x00\x00\x10", 4) + std::string(96, '\0'));
    const BadScript& c = GetParam();
    const std::string script = c.script;
    // Relative source names are looked up in the temporary folder, so "." in SourceIsAFolder is
    // that folder itself.
    ParseSettings settings{"t.pkg", dir.path, {}};
    const ParseResult r = parsePackage(fromUtf8(script), settings);
    EXPECT_FALSE(r.ok);
    // Stops the test here when there is no message, since the next line indexes the first one.
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.errors[0], c.error);
}

// Makes one test per row. GoogleTest needs the generated names to be unique within the suite, so a
// new row needs a name of its own.
INSTANTIATE_TEST_SUITE_P(Table, PkgErrors, testing::ValuesIn(kBadScripts),
                         bw::testsupport::CaseName());

// The largest values each field holds are taken as they are.
TEST(PkgNumbers, LargestValuesOfEachFieldAreKept) {
    // The script names no source file, so no temporary folder is needed.
    ParseSettings settings{"t.pkg", ".", {}};
    // Each number sits on the upper edge of its field: 65535 is the last value of 16 bits and
    // 4294967295 the last of 32. One more is refused, as DependencyMinorBeyond16Bits shows with
    // 65536. The capability key alone may be negative here: -1 becomes 2^32 - 1 = 0xFFFFFFFF,
    // whereas a UID of -1 is an error in the table above.
    const ParseResult r = parsePackage(
        u"#{\"a\"},(0xFFFFFFFF),65535,65535,4294967295\n(0),0,0,0,{\"d\"}\n+(-1=0xFFFFFFFF)",
        settings);
    // The message is evaluated only on failure, and it counts on a failed parse having at least
    // one error.
    ASSERT_TRUE(r.ok) << r.errors[0];
    EXPECT_EQ(r.package.uid, 0xFFFFFFFFu);
    EXPECT_EQ(r.package.major, 65535);
    EXPECT_EQ(r.package.minor, 65535);
    EXPECT_EQ(r.package.build, 0xFFFFFFFFu);
    // Must hold before the element is read below, so it ends the test on failure.
    ASSERT_EQ(r.package.capabilities.size(), 1u);
    EXPECT_EQ(r.package.capabilities[0].key, 0xFFFFFFFFu); // a negative key as two's complement
}

// A destination named twice, in any letter case, is built with a warning at the second line;
// a removal line (FN) names a phone file without putting one there.
TEST(PkgDestinations, RepeatedDestinationWarnsAndBuilds) {
    test::TempDir dir("repeats");
    test::writeFile(dir / "a.txt", "text");
    ParseSettings settings{"t.pkg", dir.path, {}};
    const ParseResult r = parsePackage(u"#{\"a\"},(1),1,0,0\r\n"
                                       u"\"a.txt\"-\"c:\\Sys\\A.txt\"\r\n"
                                       u"\"\"-\"C:\\sys\\a.TXT\",FN\r\n"
                                       u"\"a.txt\"-\"C:\\sys\\a.TXT\"\r\n"
                                       u"\"a.txt\"-\"c:\\sys\\b.txt\"\r\n",
                                       settings);
    ASSERT_TRUE(r.ok) << r.errors[0];
    // The repeat is kept along with the others: three files and one removal make four lines.
    EXPECT_EQ(r.package.lines.size(), 4u);
    EXPECT_EQ(r.warnings,
              (std::vector<std::string>{"t.pkg(4) : warning: destination C:\\sys\\a.TXT repeats "
                                        "that of line 2; the phone keeps one file there"}));
}

// A file whose size is beyond the format's 32-bit lengths is refused before it is read.
TEST(PkgSources, FileTooLargeIsRefusedBeforeItIsRead) {
    test::TempDir dir("large");
    {
        // The inner block closes the stream, so the byte is flushed and the size is final before
        // the parser looks at the file.
        std::ofstream big(dir / "big.bin", std::ios::binary);
        // Seeking to 2^32 and writing one byte gives a size of 4294967297, two more than the
        // largest 32-bit length. Where the file system supports sparse files, the gap takes almost
        // no disk space.
        big.seekp(std::streamoff{0x100000000LL});
        big.put('x');
    }
    ParseSettings settings{"t.pkg", dir.path, {}};
    const ParseResult r =
        parsePackage(u"#{\"a\"},(1),1,0,0\n\"big.bin\"-\"c:\\big.bin\"", settings);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.errors[0],
              "t.pkg(2) : error: file too large for a package (4 GiB or more): big.bin");
}

#ifndef _WIN32
// Devices and FIFOs are named as what they are, not as missing, and nothing is read from them
// (a read of /dev/zero or of a FIFO without a writer would never end).
TEST(PkgSources, SourceThatIsNoRegularFileSaysSo) {
    test::TempDir dir("special");
    // The return value is checked because without the pipe the last source would be reported as
    // missing, a different error. Mode 0600 lets only the owner open it.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    ParseSettings settings{"t.pkg", dir.path, {}};
    // The device names are absolute and must be taken as they stand, while "pipe" is relative and
    // is found in the temporary folder. /dev/null is included because it would read as an empty
    // file, so only its kind gives it away.
    for (const char* source : {"/dev/zero", "/dev/null", "pipe"}) {
        const ParseResult r = parsePackage(
            fromUtf8(std::string("#{\"a\"},(1),1,0,0\n\"") + source + "\"-\"c:\\x\""), settings);
        // The source is printed so that a failure tells which of the three it was.
        ASSERT_FALSE(r.ok) << source;
        EXPECT_EQ(r.errors[0], std::string("t.pkg(2) : error: not a regular file: ") + source);
    }
}
#endif

// A few messages carry a second line that tells what would have been accepted.
TEST(PkgErrorHelp, ListsWhatIsKnown) {
    ParseSettings settings{"t.pkg", ".", {}};
    // The language line fails at once, so the script needs no header to reach this message.
    const ParseResult language = parsePackage(u"&EN,XX", settings);
    // Exactly two entries: the diagnostic itself, then the help line that is searched next.
    ASSERT_EQ(language.errors.size(), 2u);
    // The spaces on both sides make this match a whole code in the list, not two letters inside a
    // longer word.
    EXPECT_NE(language.errors[1].find(" FR "), std::string::npos);
    // A variable is looked up only inside a condition, and a condition needs a header before it,
    // so this script is longer than the one above.
    const ParseResult variable = parsePackage(u"#{\"a\"},(1),1,0,0\nIF Colour=1\nENDIF", settings);
    ASSERT_EQ(variable.errors.size(), 2u);
    EXPECT_NE(variable.errors[1].find(" MachineUid "), std::string::npos);
}

} // namespace
} // namespace bw::sis

namespace bw::sis {
namespace {

// Cut anywhere, a script must give a package or a located diagnostic, never both or neither.
TEST(PkgErrorPrefixes, EveryPrefixGivesAPackageOrALocatedError) {
    test::TempDir dir("prefixes");
    test::writeFile(dir / "a.txt", "text");
    // The script passes through many kinds of line, so that the cuts fall in many states: inside a
    // string, an escape such as <65>, a number, a language block, a nested condition or an open
    // IF. Two languages are declared, so names, dependency texts, option texts and the braced
    // sources come in pairs, and a cut can fall between the two. It is plain ASCII, so no cut
    // splits a UTF-8 sequence.
    const std::string script =
        "&EN,FR ; two\n#{\"a\"<65>,\"b\"},(0x10),1,2,3,SH,TYPE=SO\n(0x5),1,0,0,{\"d\",\"e\"}\n"
        "!({\"x\",\"y\"})\n+(1=2)\nIF NOT (option1 = 1 OR EXISTS(\"c:\\f\")) AND APPCAP(1,2)<>3\n"
        "{\"a.txt\" \"a.txt\"}-\"!:\\t\",FR,RB,RW\nELSEIF DEVCAP(4)\n\"a.txt\"-\"\",FT,TE\n"
        "ELSE\n\"a.txt\"-\"c:\\m\",FM,\"a/b\",RS\nENDIF\n";
    ParseSettings settings{"t.pkg", dir.path, {}};
    // Both ends are included: n = 0 is the empty script, which must give an error, and n = size is
    // the whole one. Each round parses from the start, so the cost grows with the square of the
    // length; keep the script short.
    for (std::size_t n = 0; n <= script.size(); ++n) {
        const ParseResult r = parsePackage(fromUtf8(script.substr(0, n)), settings);
        // The two values must differ. A package with errors gives true and true, a failure without
        // a message gives false and false, and either one fails the test.
        EXPECT_NE(r.ok, !r.errors.empty()) << "prefix " << n;
        if (!r.errors.empty()) {
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the message begins with the script's name and an opening bracket.
            EXPECT_EQ(r.errors[0].rfind("t.pkg(", 0), 0u) << "prefix " << n;
        }
    }
    // The loop would also pass if each prefix failed, so this shows that the uncut script is
    // accepted and that the cuts were made in a valid one.
    EXPECT_TRUE(parsePackage(fromUtf8(script), settings).ok);
}

} // namespace
} // namespace bw::sis
