// SPDX-License-Identifier: GPL-3.0-or-later
// Symbian OS 9 packages: the reference cases byte for byte, the choice of generation, the
// faults and warnings at their lines, and output that depends on nothing but the inputs.
#include "packager/programs/makesis.h"
#include "packager/programs/sis9/makesis.h"
#include "packager/script/sis9/parser.h"
#include "packager/sis9/writer.h"
#include "tests/packager/makesis_decode.h"
#include "tests/packager/makesis_run.h"
#include "tests/support/casename.h"
#include "text/encoding.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string_view>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;
using testsupport::PrintTo;

// Runs the package builder on stored and inline scripts and compares exit codes, diagnostics and
// package bytes with fixed expectations. Two value-parameterised tests run scripts through
// runMakesis in a temporary folder: one takes its rows from cases.txt files on disk, the other
// from a table in the code. Other tests call the parser, writer, generation detector, time
// functions and capability reader directly, so a fault there shows without a whole build. The
// stored packages are shared: sub.sis serves as an embedded package in the build table and as the
// innermost package of the nesting test, and both depend on its UID, 0x80000002.
const fs::path kCases = fs::path(BW_TEST_DATA) / "sis9";

using test::runMakesis;

// One build of cases.txt: the folder it runs in and its arguments, the script last.
struct ReferenceCase {
    // The base for the script, for a -d folder and for the expected package, none of which
    // cases.txt gives as a full path.
    fs::path folder;
    // Split at white space only, with no quoting, so an argument that holds a space cannot be
    // written in cases.txt.
    std::vector<std::string> args;
    // Needs at least one argument, since back() on an empty vector is undefined. referenceCases()
    // keeps this rule by dropping blank lines.
    std::string name() const { return args.back(); }
};

// Reads cases.txt from both folders, one case per line, and ties each case to the folder its line
// came from. A cases.txt that cannot be opened adds no cases and raises no error; the test of the
// table's size is what notices it.
std::vector<ReferenceCase> referenceCases() {
    std::vector<ReferenceCase> cases;
    for (const fs::path& folder : {kCases, kCases / "symbian"}) {
        std::ifstream in(folder / "cases.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            ReferenceCase c{folder, {}};
            for (std::string w; words >> w;)
                c.args.push_back(w);
            // The signed form is the signing tool's case, not the builder's.
            if (!c.args.empty() && c.args[0] != "signsis")
                cases.push_back(std::move(c));
        }
    }
    return cases;
}

class Sis9Reference : public testing::TestWithParam<ReferenceCase> {};

// Rebuilds the case with its own options but writes the result to a temporary folder, then
// compares it with the stored package. Only the script and -d arguments are rewritten to full
// paths, because the test does not run in the case's folder.
TEST_P(Sis9Reference, GivesTheReferencePackageByteForByte) {
    const ReferenceCase& c = GetParam();
    test::TempDir dir("sis9-reference");
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        // -d names a folder relative to where the case ran.
        if (a.rfind("-d", 0) == 0)
            args.push_back("-d" + pathText(c.folder / a.substr(2)));
        else if (&a == &c.args.back())
            args.push_back(pathText(c.folder / a));
        else
            args.push_back(a);
    }
    // The output path goes after the script as the last argument; otherwise the build would write
    // beside the script, into the test data.
    const fs::path out = dir / "out.sis";
    args.push_back(pathText(out));
    std::string errors;
    ASSERT_EQ(runMakesis(args, errors), 0) << errors;
    // The expected package has the script's name with another extension: testif.pkg is compared
    // with testif.sis in the same folder.
    const fs::path reference = c.folder / fs::path(c.name()).replace_extension(".sis");
    const std::vector<std::uint8_t> expected = test::readBytes(reference);
    // An empty reference would equal an empty output, and the case would pass without having
    // compared anything.
    ASSERT_FALSE(expected.empty()) << reference;
    EXPECT_EQ(test::readBytes(out), expected) << c.name();
}

INSTANTIATE_TEST_SUITE_P(Cases, Sis9Reference, testing::ValuesIn(referenceCases()),
                         [](const testing::TestParamInfo<ReferenceCase>& row) {
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter name, so testif.pkg becomes testifpkg. The names must
                             // also be unique, so two scripts that differ only in punctuation, or
                             // share a name across the two folders, would clash.
                             std::string name;
                             for (const char c : row.param.name())
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

TEST(Sis9Reference, EveryCaseIsInTheTable) {
    // Pins the number of cases so that a lost file or line cannot shrink the suite unnoticed.
    // Adding a case to either cases.txt means raising this number.
    EXPECT_EQ(referenceCases().size(), 25u);
}

// The same package from two folders, on one thread and on many, gives the same bytes.
TEST(Sis9Determinism, BytesDependOnNeitherFolderNorThreads) {
    std::vector<std::vector<std::uint8_t>> outputs;
    for (const unsigned threads : {1u, 4u}) {
        // Declared inside the loop, so the second round copies and builds afresh and takes nothing
        // from the first.
        test::TempDir dir("sis9-determinism");
        fs::create_directories(dir.path / "deep" / "copy");
        fs::copy(kCases / "symbian", dir.path / "deep" / "copy", fs::copy_options::recursive);
        const fs::path pkg = dir.path / "deep" / "copy" / "testif.pkg";
        const std::vector<std::uint8_t> script = test::readBytes(pkg);
        // The script's name is given without a folder and the folder separately, as the place
        // where its sources are found. The output must not depend on that second value.
        ParseSettings settings{"testif.pkg", pkg.parent_path(), {}};
        sis9::ParseResult parsed = sis9::parsePackage(decodeText(script), settings);
        ASSERT_TRUE(parsed.ok) << (parsed.errors.empty() ? "" : parsed.errors[0]);
        // The time is set by hand because the result is compared with a stored package below. The
        // fields are hexadecimal with the month from 0: 27 August 2007, 14:10:18. The optional is
        // dereferenced without a check, so the literal must stay valid.
        parsed.package.created = *parseCreationTime("7d7,7,1b,e,a,12");
        const sis9::WriteResult written =
            sis9::writePackage(parsed.package, dir / "out.sis", threads);
        ASSERT_TRUE(written.ok) << written.error;
        outputs.push_back(test::readBytes(dir / "out.sis"));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    // One comparison with the stored package is enough, since the line above already ties the
    // second output to the first. Both entries exist here because a failed ASSERT in the loop
    // leaves the test.
    EXPECT_EQ(outputs[0], test::readBytes(kCases / "symbian" / "testif.sis"));
}

struct DetectCase {
    const char* name;
    const char* script;
    sis9::Generation generation;
    // Counted from 1, blank lines included: the script with two empty lines before its vendor
    // expects 3. It is 0 when no line decides and the result falls back to Release6.
    int line;
};

const DetectCase kDetectCases[] = {
    {"NoMarkerIsRelease6", "#{\"a\"},(0x80000001),1,0,0\n\"a.txt\"-\"c:\\a\"",
     sis9::Generation::Release6, 0},
    {"LocalisedVendor", "&EN\n%{\"V\"}", sis9::Generation::Symbian9, 2},
    {"UniqueVendor", "\n\n:\"V\"", sis9::Generation::Symbian9, 3},
    {"PlatformLine", "[0x101F7961],0,0,0,{\"S60\"}", sis9::Generation::Symbian9, 1},
    {"PartialUpgrade", "#{\"a\"},(1),1,0,0,TYPE=PU", sis9::Generation::Symbian9, 1},
    {"PackageCondition", "IF\npackage(0x1)", sis9::Generation::Symbian9, 2},
    {"AppPropCondition", "IF appprop(1,2)=1", sis9::Generation::Symbian9, 1},
    {"SystemType", "#{\"a\"},(1),1,0,0,TYPE=SY\n%{\"V\"}", sis9::Generation::Release6, 1},
    {"DevCapFirst", "IF DEVCAP(1)\n%{\"V\"}", sis9::Generation::Release6, 1},
    // Both generations have language blocks of components: the vendor line decides.
    {"LanguageComponents", "\n{@\"a.sis\" @\"b.sis\"},(1)\n:\"V\"", sis9::Generation::Symbian9, 3},
    {"ColonInsideAStringIsNoMarker", "\"c:\\a.txt\"-\"c:\\a\"", sis9::Generation::Release6, 0},
};

class Sis9Detect : public testing::TestWithParam<DetectCase> {};

TEST_P(Sis9Detect, TheFirstLineOfOneGenerationDecides) {
    const DetectCase& c = GetParam();
    // The bytes go through decodeText as a script file's would; strlen leaves the closing zero out
    // of them.
    const sis9::Detection d = sis9::detectGeneration(
        decodeText(std::vector<std::uint8_t>(c.script, c.script + std::strlen(c.script))));
    EXPECT_EQ(d.generation, c.generation);
    EXPECT_EQ(d.line, c.line);
}

INSTANTIATE_TEST_SUITE_P(Rows, Sis9Detect, testing::ValuesIn(kDetectCases),
                         testsupport::CaseName());

#define HEAD9 "&EN\n#{\"a\"},(0x80000001),1,0,0\n%{\"V\"}\n:\"V\"\n"

// What makesis says for a script, run in a folder with a few sources.
struct BuildCase {
    const char* name;
    std::vector<std::string> options;
    const char* script;
    int exitCode;
    // Compared in three ways. Text ending in a line break must equal the whole output; other text
    // need only occur somewhere in it; an empty string means nothing beyond the unsigned warning
    // when the build succeeds, and no output at all when it fails.
    const char* message; // a line the diagnostics must hold
};

// Rows that embed sub.sis rely on its UID: 0x80000002 is accepted, and 0x80000009 gives the
// mismatch error. A message that stops after a colon and a space, as for the embedded Release 6
// package, leaves the rest of the line open.
const BuildCase kBuildCases[] = {
    {"ForcedRelease6RefusesVendorLine",
     {"--sis6"},
     HEAD9,
     1,
     "t.pkg(3) : error: this line is for Symbian OS 9 or later (read '%'), but the package is "
     "built for the releases before it: a script cannot mix the two"},
    {"ForcedSymbian9NeedsVendors",
     {"--sis9"},
     "#{\"a\"},(0x80000001),1,0,0\n\"a.txt\"-\"c:\\a\"",
     1,
     "t.pkg(1) : error: the localised vendor names (%{\"Vendor\",...}) are missing: a Symbian OS "
     "9 package needs them"},
    {"Symbian9ThenSystemType",
     {},
     "&EN\n%{\"V\"}\n:\"V\"\n#{\"a\"},(0x80000001),1,0,0,TYPE=SY",
     1,
     "t.pkg(4) : error: this line is for the releases before Symbian OS 9 (read 'SY'), but the "
     "package is built for Symbian OS 9: a script cannot mix the two"},
    {"Symbian9ThenDevCap",
     {},
     HEAD9 "IF DEVCAP(3)\nENDIF",
     1,
     "t.pkg(5) : error: this condition is for the releases before Symbian OS 9 (read 'DEVCAP'), "
     "but the package is built for Symbian OS 9: a script cannot mix the two"},
    // A message of whole lines is all that the build may say.
    {"Symbian9LanguageComponents",
     {},
     HEAD9 "{@\"sub.sis\"},(0x80000002)",
     0,
     "t.pkg : warning: a phone will refuse it: the signature: unsigned: a Symbian OS 9 phone "
     "installs only a signed package\n"
     "t.pkg : warning: a phone will refuse it: the embedded package 0x80000002: the signature: "
     "unsigned: a Symbian OS 9 phone installs only a signed package\n"},
    {"Symbian9LanguageComponentsUidDiffers",
     {},
     HEAD9 "{@\"sub.sis\"},(0x80000009)",
     1,
     "t.pkg(5) : error: UID in the embedded SIS file is not the same as the UID given in the "
     "package file."},
    {"Symbian9LanguageComponentMissing",
     {},
     HEAD9 "{@\"gone.sis\"},(0x80000002)",
     1,
     "t.pkg(5) : error: file not found: gone.sis"},
    {"Release6ThenVendor",
     {},
     "#{\"a\"},(0x80000001),1,0,0,TYPE=SY\n%{\"V\"}",
     1,
     "t.pkg(2) : error: this line is for Symbian OS 9 or later (read '%'), but the package is "
     "built for the releases before it: a script cannot mix the two"},
    {"MissingSource",
     {},
     HEAD9 "\n\"gone.txt\"-\"c:\\a\"",
     1,
     "t.pkg(6) : error: file not found: gone.txt"},
    {"MissingUniqueVendor",
     {},
     "&EN\n#{\"a\"},(0x80000001),1,0,0\n%{\"V\"}\n",
     1,
     "t.pkg(2) : error: the unique vendor name (:\"Vendor\") is missing: a Symbian OS 9 package "
     "needs it"},
    {"TextFlagOnRunFile",
     {},
     HEAD9 "\"a.txt\"-\"c:\\a\",FR,TC",
     1,
     "t.pkg(5) : error: invalid option: the flags do not fit the file type"},
    {"UnknownFileOption",
     {},
     HEAD9 "\"a.txt\"-\"c:\\a\",FX",
     1,
     "t.pkg(5) : error: invalid option"},
    {"UnknownVariable",
     {},
     HEAD9 "IF Colour=1\nENDIF",
     1,
     "t.pkg(5) : error: unknown variable name"},
    {"MissingEndIf", {}, HEAD9 "IF exists(\"c:\\x\")\n", 1, "t.pkg(6) : error: syntax error"},
    {"NullFileInLanguageBlock",
     {},
     HEAD9 "{\"a.txt\"}-\"c:\\a\",FN",
     1,
     "t.pkg(5) : error: invalid option: a language block cannot hold null files"},
    {"EmbeddedUidDiffers",
     {},
     HEAD9 "@\"sub.sis\",(0x80000009)",
     1,
     "t.pkg(5) : error: UID in the embedded SIS file is not the same as the UID given in the "
     "package file."},
    {"EmbeddedRelease6Package",
     {},
     HEAD9 "@\"old.sis\",(0x80000002)",
     1,
     "t.pkg(5) : error: the embedded file is no Symbian OS 9 package: "},
    {"BadTime",
     {"-t7d7,c,1,0,0,0"},
     HEAD9,
     1,
     "makesis: -t needs a time YYYY,M,D,h,m,s in hexadecimal, the month from 0 (read "
     "'7d7,c,1,0,0,0')"},
    {"StubBuilt", {"-s"}, HEAD9 "\"a.txt\"-\"c:\\data\\a.txt\"", 0, ""},
    // The phone's rules are the install check's, warned of once after the build: the script's
    // lines add no second warning of their own.
    {"BinaryOutsideSysBin",
     {},
     HEAD9 "\"a.txt\"-\"!:\\resource\\a.exe\"",
     0,
     "t.pkg : warning: a phone will refuse it: the signature: unsigned: a Symbian OS 9 phone "
     "installs only a signed package\n"
     "t.pkg : warning: a phone will refuse it: \"!:\\resource\\a.exe\": an executable outside "
     "\\sys\\bin\\: the phone loads code from \\sys\\bin\\ only\n"},
    {"ProtectedUid",
     {},
     "&EN\n#{\"a\"},(0x10000001),1,0,0\n%{\"V\"}\n:\"V\"\n",
     0,
     "t.pkg : warning: a phone will refuse it: the signature: unsigned: a Symbian OS 9 phone "
     "installs only a signed package\n"
     "t.pkg : warning: a phone will refuse it: UID 0x10000001: in the protected range "
     "0x00000000-0x7FFFFFFF, which needs a trusted signature (the phone says \"Unable to install "
     "a protected application from an untrusted supplier\")\n"},
    {"OtherPackagesPrivateFolder",
     {},
     HEAD9 "\"a.txt\"-\"c:\\private\\10003A3F\\x.txt\"",
     0,
     "t.pkg : warning: a phone will refuse it: the signature: unsigned: a Symbian OS 9 phone "
     "installs only a signed package\n"
     "t.pkg : warning: a phone will refuse it: \"c:\\private\\10003A3F\\x.txt\": lies in the "
     "private folder of another program (SID 0x10003a3f): a package writes only to the private "
     "folders of its own programs and to the import folders of others\n"},
    {"ImportFolderOfAnotherPackageIsFine",
     {},
     HEAD9 "\"a.txt\"-\"c:\\private\\10003A3F\\import\\apps\\x_reg.rsc\"",
     0,
     ""},
};

class Sis9Build : public testing::TestWithParam<BuildCase> {};

// Gives each row a folder of its own with the same few sources, builds the script there, and
// checks the exit code, the messages and whether a package was left behind.
TEST_P(Sis9Build, ReportsAtTheLine) {
    const BuildCase& c = GetParam();
    test::TempDir dir("sis9-build");
    // The names gone.txt and gone.sis in the table must stay absent from this folder, as their
    // rows expect a file not to be found. The source holds plain text, so no row relies on a real
    // executable image.
    test::writeFile(dir / "a.txt", "text");
    test::writeFile(dir / "t.pkg", c.script);
    fs::copy_file(kCases / "symbian" / "sub.sis", dir / "sub.sis");
    fs::copy_file(fs::path(BW_TEST_DATA) / "makesis-2.0" / "test.sis", dir / "old.sis");
    std::vector<std::string> args = c.options;
    args.push_back(pathText(dir / "t.pkg"));
    std::string errors;
    // EXPECT and not ASSERT, so that a wrong exit code still lets the messages be compared.
    EXPECT_EQ(runMakesis(args, errors), c.exitCode) << errors;
    // Messages name the script as it was given; compare from its base name on.
    std::string named;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        // Cuts off the temporary folder, which changes from run to run: a path ending in t.pkg(5)
        // is compared from t.pkg(5) on. A line that does not name the script, such as the one
        // about -t, is kept whole.
        const std::size_t at = line.find("t.pkg");
        named += (at == std::string::npos ? line : line.substr(at)) + "\n";
    }
    // A package just built is not signed yet: the phone's one refusal of a sound script.
    if (*c.message == '\0')
        EXPECT_EQ(named, c.exitCode == 0 ? "t.pkg : warning: a phone will refuse it: the "
                                           "signature: unsigned: a Symbian OS 9 phone installs "
                                           "only a signed package\n"
                                         : "");
    else if (std::string_view(c.message).ends_with('\n'))
        EXPECT_EQ(named, c.message);
    else
        EXPECT_NE(named.find(c.message), std::string::npos) << named;
    // No output name was passed, so the package lands beside the script as t.sis. A failed build
    // must leave no such file.
    EXPECT_EQ(fs::exists(dir / "t.sis"), c.exitCode == 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, Sis9Build, testing::ValuesIn(kBuildCases), testsupport::CaseName());

TEST(Sis9Verbose, ListsEveryFileWithItsSizes) {
    test::TempDir dir("sis9-verbose");
    // 3000 equal bytes compress to very little, so the two sizes in the listing differ clearly.
    test::writeFile(dir / "a.txt", std::string(3000, 'a'));
    test::writeFile(dir / "t.pkg", HEAD9 "\"a.txt\"-\"c:\\private\\80000001\\a.txt\"\n");
    std::string errors;
    std::string output;
    ASSERT_EQ(runMakesis({"-v", pathText(dir / "t.pkg")}, errors, &output), 0) << errors;
    // The line breaks at both ends make this match a whole line. The 27 depends on the compressor
    // and its settings, so a change there alters it even if the listing is right.
    EXPECT_NE(output.find("\n  a.txt: 3000 bytes, stored in 27\n"), std::string::npos) << output;
}

// Each field is hexadecimal, so 18 is day 24, 11 is 17 hours, 20 is 32 minutes and 35 is 53
// seconds. The month counts from 0, which makes 7 August.
TEST(Sis9Time, ReadsTheSdkForm) {
    const auto t = parseCreationTime("7d7,7,18,11,20,35");
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->year, 2007);
    EXPECT_EQ(t->month, 7);
    EXPECT_EQ(t->day, 0x18);
    EXPECT_EQ(t->hour, 0x11);
    EXPECT_EQ(t->minute, 0x20);
    EXPECT_EQ(t->second, 0x35);
    // In order: no text, five fields, seven fields, month 12, day 0, hour 24 (0x18), minute 60
    // (0x3c) and a year that is not hexadecimal.
    for (const char* bad : {"", "7d7,7,18,11,20", "7d7,7,18,11,20,35,1", "7d7,c,1,0,0,0",
                            "7d7,0,0,0,0,0", "7d7,0,1,18,0,0", "7d7,0,1,0,3c,0", "x,0,1,0,0,0"})
        EXPECT_FALSE(parseCreationTime(bad).has_value()) << bad;
}

TEST(Sis9Time, EpochSecondsGiveTheUtcDateWithTheMonthFromZero) {
    const auto epoch = creationTimeAt(0);
    ASSERT_TRUE(epoch.has_value());
    EXPECT_EQ(epoch->year, 1970);
    EXPECT_EQ(epoch->month, 0);
    EXPECT_EQ(epoch->day, 1);
    const auto t = creationTimeAt(1700000000); // 2023-11-14 22:13:20 UTC
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->year, 2023);
    // November, since the month counts from 0 while the day counts from 1.
    EXPECT_EQ(t->month, 10);
    EXPECT_EQ(t->day, 14);
    EXPECT_EQ(t->hour, 22);
    EXPECT_EQ(t->minute, 13);
    EXPECT_EQ(t->second, 20);
    // 2000 is a leap year because 400 divides it, although it is a century year; a conversion that
    // skips this rule would give 1 March.
    const auto leap = creationTimeAt(951782400); // 2000-02-29
    ASSERT_TRUE(leap.has_value());
    EXPECT_EQ(leap->month, 1);
    EXPECT_EQ(leap->day, 29);
}

TEST(Sis9Time, SourceDateEpochComesBeforeTheClock) {
    std::string error;
    // The clock argument is 0, which is 1970, so the year 2023 can only have come from the string.
    const auto pinned = creationTimeFrom("1700000000", 0, error);
    ASSERT_TRUE(pinned.has_value()) << error;
    EXPECT_EQ(pinned->year, 2023);
    EXPECT_EQ(pinned->hour, 22);
    // A null string stands for an unset variable, and only then is the clock value used.
    const auto now = creationTimeFrom(nullptr, 951782400, error);
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->year, 2000);
    EXPECT_EQ(error, "");
    // A variable that is set but malformed is an error and does not fall back to the clock. That
    // includes the empty string, trailing letters, a negative number and a value too large for 64
    // bits.
    for (const char* bad : {"", "12x", "-5", "99999999999999999999"}) {
        // Emptied each round, so that a message left by the previous value cannot satisfy the
        // check.
        error.clear();
        EXPECT_FALSE(creationTimeFrom(bad, 0, error).has_value()) << bad;
        EXPECT_NE(error.find("SOURCE_DATE_EPOCH is not a number of seconds"), std::string::npos);
    }
}

// Starts from a header of 0x90 bytes with the EPOC mark at 0x10 and changes one thing at a time.
// An empty result covers both a header without capabilities and data that is no such header.
TEST(Sis9Capabilities, ComeFromTheImageHeaderOnly) {
    std::vector<std::uint8_t> head(0x90, 0);
    head[0x10] = 'E';
    head[0x11] = 'P';
    head[0x12] = 'O';
    head[0x13] = 'C';
    EXPECT_TRUE(sis9::executableCapabilities(head.data(), head.size()).empty());
    // The capability bits start at 0x88. Two non-zero bytes there give a result of four bytes, the
    // zeros after them included.
    head[0x88] = 0x41;
    head[0x89] = 0x08;
    EXPECT_EQ(sis9::executableCapabilities(head.data(), head.size()),
              (std::vector<std::uint8_t>{0x41, 0x08, 0, 0}));
    // One byte short of the full header gives nothing, even though the bytes set above lie within
    // that length.
    EXPECT_TRUE(sis9::executableCapabilities(head.data(), 0x8F).empty());
    // The capability bytes stay set, so the empty result can only be due to the broken mark.
    head[0x10] = 'X';
    EXPECT_TRUE(sis9::executableCapabilities(head.data(), head.size()).empty());
}

} // namespace
} // namespace bw::sis

namespace bw::sis {
namespace {

// Each package embeds the one before it; the installer takes eight levels in all.
TEST(Sis9Embedding, StopsAtTheInstallersDepth) {
    test::TempDir dir("sis9-embedding");
    fs::copy_file(kCases / "symbian" / "sub.sis", dir / "p0.sis");
    // Must be the UID of the package copied as p0, because a build fails if the UID in the script
    // differs from that of the embedded file.
    std::uint32_t inner = 0x80000002;
    for (int level = 1; level <= 8; ++level) {
        const std::uint32_t uid = 0x80000100 + static_cast<std::uint32_t>(level);
        // The UIDs are written in decimal, so level 1 has 2147483905 for 0x80000101. The embedding
        // line is the fifth of the script, which the error checked for p8 names.
        const std::string script = "&EN\n#{\"p\"},(" + std::to_string(uid) +
                                   "),1,0,0\n%{\"V\"}\n:\"V\"\n@\"p" + std::to_string(level - 1) +
                                   ".sis\",(" + std::to_string(inner) + ")\n";
        const std::string name = "p" + std::to_string(level);
        test::writeFile(dir / (name + ".pkg"), script);
        std::string errors;
        // Without an output name the package is written beside its script, where the next level
        // looks for it. Level 7 holds eight packages counting itself and p0, and still builds;
        // level 8 would make nine.
        const int code = runMakesis({"-t7e8,0,1,0,0,0", pathText(dir / (name + ".pkg"))}, errors);
        if (level < 8) {
            // ASSERT, because the next level cannot be built without this package.
            ASSERT_EQ(code, 0) << level << ": " << errors;
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_NE(errors.find("p8.pkg(5) : error: the embedded package is damaged: "),
                      std::string::npos)
                << errors;
            EXPECT_NE(errors.find("packages are embedded deeper than 8 levels"), std::string::npos)
                << errors;
        }
        // Updated only after the build, since the script above needs the UID of the level below.
        inner = uid;
    }
}

} // namespace
} // namespace bw::sis
