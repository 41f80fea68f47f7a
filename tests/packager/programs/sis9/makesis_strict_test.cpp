// SPDX-License-Identifier: GPL-3.0-or-later
// The Symbian OS 9 builder holds its scripts to the release-6 builder's rules: destinations the
// phone cannot hold, repeated destinations, sources that are no regular files, creation times
// that are no dates, and arrays longer than the reader takes.
#include "packager/programs/makesis.h"
#include "packager/programs/sis9/makesis.h"
#include "packager/programs/sisinfo.h"
#include "packager/script/sis9/parser.h"
#include "packager/sis9/limits.h"
#include "packager/sis9/writer.h"
#include "tests/packager/makesis_decode.h"
#include "tests/support/casename.h"
#include "text/encoding.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace bw::sis {
namespace {

namespace fs = std::filesystem;
using testsupport::PrintTo;

const std::string kHead = "&EN\n#{\"a\"},(0x80000001),1,0,0\n%{\"V\"}\n:\"V\"\n";

sis9::ParseResult parseIn(const fs::path& dir, const std::string& body) {
    const ParseSettings settings{"t.pkg", dir, {}};
    return sis9::parsePackage(fromUtf8(kHead + body), settings);
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

struct DestinationCase {
    const char* name;
    std::string body;    // after the four header lines: the first line of it is line 5
    std::string error;   // the whole first error; empty when the script is taken
    const char* warning; // a warning the parse must give; empty when it must give none
};

const std::string kLongName = std::string(250, 'n');

const DestinationCase kDestinationCases[] = {
    {"Wildcard", "\"a.txt\"-\"!:\\sys\\bin\\a*.exe\"",
     "t.pkg(5) : error: the phone can't hold this destination (it holds the character *): "
     "!:\\sys\\bin\\a*.exe",
     ""},
    {"QuestionMark", "\"a.txt\"-\"c:\\data\\a?.txt\"",
     "t.pkg(5) : error: the phone can't hold this destination (it holds the character ?): "
     "c:\\data\\a?.txt",
     ""},
    {"Bar", "\"a.txt\"-\"c:\\data\\a|b\"",
     "t.pkg(5) : error: the phone can't hold this destination (it holds the character |): "
     "c:\\data\\a|b",
     ""},
    {"ControlCharacter", "\"a.txt\"-\"c:\\data\\a\"<9>\"b\"",
     "t.pkg(5) : error: the phone can't hold this destination (it holds a control character): "
     "c:\\data\\a\\x09b",
     ""},
    {"DotDot", "\"a.txt\"-\"c:\\private\\80000001\\..\\x.txt\"",
     "t.pkg(5) : error: the phone can't hold this destination (a component ends in a dot or a "
     "space): c:\\private\\80000001\\..\\x.txt",
     ""},
    {"PastTheLongestPath", "\"a.txt\"-\"c:\\data\\" + kLongName + "\"",
     "t.pkg(5) : error: the phone can't hold this destination (it is 258 characters long, and "
     "the phone takes at most 256): c:\\data\\" +
         kLongName,
     ""},
    {"AtTheLongestPath", "\"a.txt\"-\"c:\\data\\" + kLongName.substr(2) + "\"", "", ""},
    {"LanguageBlockTarget", "{\"a.txt\"}-\"c:\\data\\a*\"",
     "t.pkg(5) : error: the phone can't hold this destination (it holds the character *): "
     "c:\\data\\a*",
     ""},
    {"LogoTarget", "=\"a.txt\",\"image/gif\",\"c:\\data\\a?\"",
     "t.pkg(5) : error: the phone can't hold this destination (it holds the character ?): "
     "c:\\data\\a?",
     ""},
    {"NullFileStillChecked", "\"\"-\"c:\\data\\a|*\",FN",
     "t.pkg(5) : error: the phone can't hold this destination (it holds the character |): "
     "c:\\data\\a|*",
     ""},
    {"NullFileMayBeAPattern", "\"\"-\"c:\\data\\*.*\",FN\n\"\"-\"c:\\data\\a?.txt\",FN", "", ""},
    {"RepeatedInAnotherCase", "\"a.txt\"-\"c:\\data\\a.txt\"\n\"a.txt\"-\"C:\\DATA\\A.TXT\"", "",
     "t.pkg(6) : warning: destination C:\\DATA\\A.TXT repeats that of line 5; the phone keeps one "
     "file there"},
    {"RepeatedByLanguageBlock", "\"a.txt\"-\"c:\\data\\a.txt\"\n{\"a.txt\"}-\"c:\\data\\a.txt\"",
     "",
     "t.pkg(6) : warning: destination c:\\data\\a.txt repeats that of line 5; the phone keeps one "
     "file there"},
    {"RepeatedByNullFileIsFine", "\"a.txt\"-\"c:\\data\\a.txt\"\n\"\"-\"c:\\data\\a.txt\",FN", "",
     ""},
    {"DistinctDestinations", "\"a.txt\"-\"c:\\data\\a.txt\"\n\"a.txt\"-\"c:\\data\\b.txt\"", "",
     ""},
    {"TextWithoutDestination", "\"a.txt\"-\"\",FT,TC", "", ""},
};

class Sis9Destinations : public testing::TestWithParam<DestinationCase> {};

TEST_P(Sis9Destinations, FollowThePhonesRule) {
    const DestinationCase& c = GetParam();
    test::TempDir dir("sis9-destinations");
    test::writeFile(dir / "a.txt", "text");
    const sis9::ParseResult r = parseIn(dir.path, c.body);
    if (c.error.empty()) {
        EXPECT_TRUE(r.ok) << joined(r.errors);
    } else {
        ASSERT_FALSE(r.ok);
        ASSERT_FALSE(r.errors.empty());
        EXPECT_EQ(r.errors[0], c.error);
    }
    if (*c.warning == '\0')
        EXPECT_EQ(joined(r.warnings), "");
    else
        EXPECT_NE(joined(r.warnings).find(c.warning), std::string::npos) << joined(r.warnings);
}

INSTANTIATE_TEST_SUITE_P(Rows, Sis9Destinations, testing::ValuesIn(kDestinationCases),
                         testsupport::CaseName());

#ifndef _WIN32
// Nothing is read from a device or a FIFO (the read would never end); the message says the
// name is there but is no file to package.
TEST(Sis9Sources, SourceThatIsNoRegularFileSaysSo) {
    test::TempDir dir("sis9-special");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directories(dir / "folder");
    for (const std::string source : {"/dev/zero", "/dev/null", "pipe", "folder"}) {
        for (const std::string& line :
             {"\"" + source + "\"-\"c:\\data\\x\"", "{\"" + source + "\"}-\"c:\\data\\x\"",
              "=\"" + source + "\",\"image/gif\",\"\"", "@\"" + source + "\",(0x80000002)"}) {
            const sis9::ParseResult r = parseIn(dir.path, line);
            ASSERT_FALSE(r.ok) << line;
            EXPECT_EQ(r.errors[0], "t.pkg(5) : error: not a regular file: " + source) << line;
        }
    }
    const sis9::ParseResult missing = parseIn(dir.path, "\"gone\"-\"c:\\data\\x\"");
    ASSERT_FALSE(missing.ok);
    EXPECT_EQ(missing.errors[0], "t.pkg(5) : error: file not found: gone");
}
#endif

struct DateCase {
    const char* name;
    const char* text; // -t's form: hexadecimal, the month from 0
    bool taken;
};

const DateCase kDateCases[] = {
    {"LastOfJanuary", "7d7,0,1f,0,0,0", true},
    {"FebruaryTwentyNinthInACommonYear", "7d7,1,1d,0,0,0", false},
    {"FebruaryThirtieth", "7d7,1,1e,0,0,0", false},
    {"FebruaryTwentyEighth", "7d7,1,1c,0,0,0", true},
    {"LeapDayEveryFourYears", "7d8,1,1d,0,0,0", true},
    {"NoLeapDayInACentury", "76c,1,1d,0,0,0", false},
    {"LeapDayInAFourthCentury", "7d0,1,1d,0,0,0", true},
    {"AprilThirtieth", "7d7,3,1e,0,0,0", true},
    {"AprilThirtyFirst", "7d7,3,1f,0,0,0", false},
    {"JuneThirtyFirst", "7d7,5,1f,0,0,0", false},
    {"SeptemberThirtyFirst", "7d7,8,1f,0,0,0", false},
    {"NovemberThirtyFirst", "7d7,a,1f,0,0,0", false},
    {"DecemberThirtyFirst", "7d7,b,1f,17,3b,3b", true},
    {"DayZero", "7d7,b,0,0,0,0", false},
};

class Sis9CreationDate : public testing::TestWithParam<DateCase> {};

TEST_P(Sis9CreationDate, IsADayOfItsMonth) {
    const DateCase& c = GetParam();
    EXPECT_EQ(parseCreationTime(c.text).has_value(), c.taken) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Rows, Sis9CreationDate, testing::ValuesIn(kDateCases),
                         testsupport::CaseName());

// Every file with data is an element of one array of the data unit, and the reader takes no
// array of more than kMaxArrayElements: at the limit the package is built and read back, one
// more is refused by the builder at its line.
std::string manyFiles(std::size_t n, const char* options = "") {
    std::string body;
    body.reserve(n * 40);
    for (std::size_t i = 0; i < n; ++i)
        body += "\"a.txt\"-\"c:\\data\\f" + std::to_string(i) + "\"" + options + "\n";
    return body;
}

TEST(Sis9Limits, FilesOneOverTheReadersLimitAreRefused) {
    test::TempDir dir("sis9-files");
    test::writeFile(dir / "a.txt", "x");
    const std::size_t limit = sis9::kMaxArrayElements;
    const std::string refusal = "t.pkg(" + std::to_string(limit + 5) +
                                ") : error: too many files for a package (at most " +
                                std::to_string(limit) + ")";
    const sis9::ParseResult over = parseIn(dir.path, manyFiles(limit + 1));
    ASSERT_FALSE(over.ok);
    EXPECT_EQ(over.errors[0], refusal);
    // A logo is a file of the data unit too.
    const sis9::ParseResult logo =
        parseIn(dir.path, "=\"a.txt\",\"image/gif\",\"\"\n" + manyFiles(limit));
    ASSERT_FALSE(logo.ok);
    EXPECT_EQ(logo.errors[0], refusal);
    // Null files have no data but are elements of their block's array.
    const sis9::ParseResult nulls = parseIn(dir.path, manyFiles(limit + 1, ",FN"));
    ASSERT_FALSE(nulls.ok);
    EXPECT_EQ(nulls.errors[0], "t.pkg(" + std::to_string(limit + 5) +
                                   ") : error: too many files in one block for a package (at "
                                   "most " +
                                   std::to_string(limit) + ")");
}

TEST(Sis9Limits, FilesAtTheReadersLimitAreBuiltAndRead) {
    test::TempDir dir("sis9-files");
    test::writeFile(dir / "a.txt", "x");
    sis9::ParseResult at = parseIn(dir.path, manyFiles(sis9::kMaxArrayElements));
    ASSERT_TRUE(at.ok) << joined(at.errors);
    at.package.created = *parseCreationTime("7d7,0,1,0,0,0");
    const sis9::WriteResult written = sis9::writePackage(at.package, dir / "p.sis");
    ASSERT_TRUE(written.ok) << written.error;
    std::string args[] = {"sisinfo", pathText(dir / "p.sis")};
    char* argv[] = {args[0].data(), args[1].data()};
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(sisinfoMain(2, argv, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
}

// Null files need no data and each block may hold 65536 of them, so a script can describe
// more fields than the reader takes in one controller: the builder refuses it by name and
// writes nothing.
TEST(Sis9Limits, ControllerOfMoreFieldsThanTheReaderTakesIsRefused) {
    test::TempDir dir("sis9-fields");
    std::string body;
    for (int b = 0; b < 4; ++b)
        body += "IF exists(\"c:\\x\")\n" + manyFiles(sis9::kMaxArrayElements, ",FN") + "ENDIF\n";
    sis9::ParseResult parsed = parseIn(dir.path, body);
    ASSERT_TRUE(parsed.ok) << joined(parsed.errors);
    const sis9::WriteResult written = sis9::writePackage(parsed.package, dir / "p.sis");
    EXPECT_FALSE(written.ok);
    EXPECT_NE(written.error.find("the package would hold more than a reader takes (controller "
                                 "offset 0x"),
              std::string::npos)
        << written.error;
    EXPECT_NE(
        written.error.find("more than " + std::to_string(sis9::kMaxControllerFields) + " fields"),
        std::string::npos)
        << written.error;
    EXPECT_FALSE(fs::exists(dir / "p.sis"));
}

struct ProgramRun {
    int code = -1;
    std::string out, err;
};

ProgramRun runProgram(int (*main)(int, char**, std::ostream&, std::ostream&),
                      std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    std::ostringstream out;
    std::ostringstream err;
    ProgramRun run;
    run.code = main(static_cast<int>(argv.size()), argv.data(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// makesis -s writes the bare controller, as a phone's ROM keeps it for preinstalled files:
// the files described with their sizes and hashes but no data, dated as every stub is; sisinfo
// reads it back as a stub.
TEST(Sis9Stub, IsTheBareControllerAndReadsBack) {
    test::TempDir dir("sis9-stub");
    const std::string text = "a stub describes this file";
    test::writeFile(dir / "a.txt", text);
    test::writeFile(dir / "t.pkg", kHead + "\"a.txt\"-\"c:\\data\\a.txt\"\n");
    const std::string stub = pathText(dir / "t.sis");
    const ProgramRun built = runProgram(
        makesisMain, {"makesis", "-s", "-t7d7,7,18,11,20,35", pathText(dir / "t.pkg"), stub});
    ASSERT_EQ(built.code, 0) << built.err;
    const std::vector<std::uint8_t> bytes = test::readBytes(dir / "t.sis");
    ASSERT_GE(bytes.size(), 8u);
    // One Controller field (type 13) that is the whole file, padding included.
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24, 13);
    const std::uint32_t length = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24;
    EXPECT_EQ((8 + length + 3) / 4 * 4, bytes.size());
    // No byte of the file is in it.
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), text.begin(), text.end()), bytes.end());

    const ProgramRun listed = runProgram(sisinfoMain, {"sisinfo", stub});
    EXPECT_EQ(listed.code, 0) << listed.err;
    for (const std::string& line :
         {"Package: " + std::to_string(bytes.size()) +
              " bytes, a Symbian OS 9 stub: the bare controller, plain, without data\n",
          std::string("Created: 2004-01-01 00:00:00 UTC\n"),
          std::string("install -> \"c:\\data\\a.txt\"\n"),
          std::string("          26 bytes, stored 26"),
          std::string("Sound: a stub, every field lies inside its parent, 1 file described without "
                      "data, as stubs have them, no signature.\n")})
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << "\n" << listed.out;
    const ProgramRun extracted =
        runProgram(sisinfoMain, {"sisinfo", "-x", pathText(dir / "out"), stub});
    EXPECT_EQ(extracted.code, 0) << extracted.err;
    EXPECT_NE(extracted.out.find("Extracting 0 files, 0 bytes, below "), std::string::npos)
        << extracted.out;
    // Cut anywhere, the stub is refused with the place of the fault.
    for (std::size_t n = 4; n < bytes.size(); ++n) {
        test::writeFile(dir / "cut.sis",
                        std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
        const ProgramRun cut = runProgram(sisinfoMain, {"sisinfo", pathText(dir / "cut.sis")});
        EXPECT_EQ(cut.code, 1) << n;
        EXPECT_NE(cut.err.find("offset 0x"), std::string::npos) << n << ": " << cut.err;
    }
}

} // namespace
} // namespace bw::sis
