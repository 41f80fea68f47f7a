// SPDX-License-Identifier: GPL-3.0-or-later
// The edges of every limit of the script language: the last value accepted and the first one
// refused, with the refusal located at the line that passes the limit. What the parser accepts
// at an edge is also built and read back, so that the builder never writes what the reader
// refuses.
#include "packager/programs/makesis.h"
#include "packager/script/sis6/parser.h"
#include "packager/sis6/reader.h"
#include "tests/packager/makesis_decode.h"
#include "tests/support/casename.h"
#include "text/encoding.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace bw::sis {
namespace {

const std::string kHeader = "#{\"a\"},(1),1,0,0\n";

// `between` goes in front of each piece but the first, so three times "a" with "," gives "a,a,a"
// and no trailing separator; zero times gives an empty string. The reservation counts one
// separator too many, which is enough to avoid regrowth in rows with many thousands of pieces.
std::string repeat(const std::string& piece, std::size_t times, const std::string& between = {}) {
    std::string out;
    out.reserve((piece.size() + between.size()) * times);
    for (std::size_t i = 0; i < times; ++i) {
        if (i > 0)
            out += between;
        out += piece;
    }
    return out;
}

// A condition of `n` NOTs around one operand: a tree of height n.
std::string nots(std::size_t n) {
    return repeat("NOT ", n) + "1";
}
// `n` brackets around one operand: no tree height, only nesting.
std::string brackets(std::size_t n) {
    return repeat("(", n) + "1" + repeat(")", n);
}
// `n` operands joined by AND: a left-leaning tree of height n - 1.
std::string chain(std::size_t n) {
    // Three operands read as AND(AND(option1,option1),option1), two levels from three operands. So
    // the row at the limit asks for kDepth + 1 operands where the NOT row asks for kDepth.
    return repeat("option1", n, " AND ");
}

std::string ifBlock(const std::string& condition) {
    return kHeader + "IF " + condition + "\nENDIF\n";
}

// The script is held as a function, so the long texts are made when their test runs and not while
// the table is initialised. `error` holds just the location; the test appends kDeeper to it.
struct Edge {
    const char* name;
    std::function<std::string()> script;
    const char* error; // empty: accepted
};

using testsupport::PrintTo;

const std::string kDeeper =
    "the condition nests deeper than " + std::to_string(kMaxConditionDepth) + " levels";
// The limit in the type the helpers count with. NOT binds tighter than a comparison, so `NOT 1=1`
// is a comparison above a NOT, and EXISTS is a level above its string. Rows with either one
// therefore reach the limit with kDepth - 1 NOTs.
const std::size_t kDepth = static_cast<std::size_t>(kMaxConditionDepth);

// Written out because the error texts hold the limits; the rows of each pair differ by one.
const Edge kEdges[] = {
    {"NotsAtTheDepthLimit", [] { return ifBlock(nots(kDepth)); }, ""},
    {"NotsBeyondTheDepthLimit", [] { return ifBlock(nots(kDepth + 1)); }, "t.pkg(2) : error: "},
    {"BracketsAtTheDepthLimit", [] { return ifBlock(brackets(kDepth)); }, ""},
    {"BracketsBeyondTheDepthLimit", [] { return ifBlock(brackets(kDepth + 1)); },
     "t.pkg(2) : error: "},
    {"ChainAtTheDepthLimit", [] { return ifBlock(chain(kDepth + 1)); }, ""},
    {"ChainBeyondTheDepthLimit", [] { return ifBlock(chain(kDepth + 2)); }, "t.pkg(2) : error: "},
    {"ComparisonAtTheDepthLimit", [] { return ifBlock(nots(kDepth - 1) + "=1"); }, ""},
    {"ComparisonBeyondTheDepthLimit", [] { return ifBlock(nots(kDepth) + "=1"); },
     "t.pkg(2) : error: "},
    {"ExistsAtTheDepthLimit", [] { return ifBlock(repeat("NOT ", kDepth - 1) + "EXISTS(\"x\")"); },
     ""},
    {"ExistsBeyondTheDepthLimit", [] { return ifBlock(repeat("NOT ", kDepth) + "EXISTS(\"x\")"); },
     "t.pkg(2) : error: "},
    {"ThousandsOfBrackets", [] { return ifBlock(brackets(50000)); }, "t.pkg(2) : error: "},
    {"ThousandsOfNots", [] { return ifBlock(nots(50000)); }, "t.pkg(2) : error: "},
    {"LongChain", [] { return ifBlock(chain(200000)); }, "t.pkg(2) : error: "},
    {"ThousandsOfNestedIfs",
     [] { return kHeader + repeat("IF 1\n", 20000) + repeat("ENDIF\n", 20000); }, ""},
};

class PkgDepth : public testing::TestWithParam<Edge> {};

TEST_P(PkgDepth, RefusesConditionsDeeperThanTheReaderTakes) {
    const Edge& c = GetParam();
    const std::string script = c.script();
    test::TempDir dir("depth");
    const ParseResult parsed = parsePackage(fromUtf8(script), {"t.pkg", dir.path, {}});
    // An empty `error` marks a row that must pass. A refused row ends inside this branch, since
    // there is no package to build from it.
    if (*c.error != '\0') {
        EXPECT_FALSE(parsed.ok);
        ASSERT_FALSE(parsed.errors.empty());
        EXPECT_EQ(parsed.errors[0], c.error + kDeeper);
        return;
    }
    ASSERT_TRUE(parsed.ok) << parsed.errors[0];
    // buildPackage takes a path, so the text already parsed in memory is written out. Only pkgPath
    // is set, and the package is then looked for beside the script, as p.sis.
    test::writeFile(dir / "p.pkg", script);
    BuildOptions options;
    options.pkgPath = (dir / "p.pkg").string();
    std::vector<std::string> diagnostics;
    ASSERT_TRUE(buildPackage(options, diagnostics)) << diagnostics[0];
    // Reading back ties the two limits together: if the reader took fewer levels than the parser,
    // the rows exactly at the limit would fail here.
    const ReadResult read = readPackage(test::readBytes(dir / "p.sis"));
    EXPECT_TRUE(read.ok) << read.error;
}

INSTANTIATE_TEST_SUITE_P(Table, PkgDepth, testing::ValuesIn(kEdges), bw::testsupport::CaseName());

struct CountEdge {
    const char* name;
    std::function<std::string(std::size_t)> script; // a script with `count` of the item
    std::size_t limit;
    int refusedLine; // where `limit + 1` is refused
    const char* refusal;
};
// Each item has a line of its own, so the refused line shows which item passed the limit. After
// the header, item n is on line n + 1, and item limit + 1 on line limit + 2: 65537 for a limit of
// 65535. The condition row counts IF and ENDIF too, so it adds n - 2 ELSEIF lines and needs n to
// be at least 2.
const CountEdge kCounts[] = {
    {"PackageLines", [](std::size_t n) { return kHeader + repeat("!({\"x\"})\n", n); }, kMaxCount,
     static_cast<int>(kMaxCount) + 2, "too many package lines (files, options and conditions)"},
    {"PackageLinesOfConditions",
     [](std::size_t n) { return kHeader + "IF 1\n" + repeat("ELSEIF 1\n", n - 2) + "ENDIF\n"; },
     kMaxCount, static_cast<int>(kMaxCount) + 2,
     "too many package lines (files, options and conditions)"},
    {"OptionsInOneLine",
     [](std::size_t n) { return kHeader + "!(" + repeat("{\"x\"}", n, ",\n") + ")"; }, kMaxOptions,
     static_cast<int>(kMaxOptions) + 2, "too many options in one line"},
    {"Dependencies", [](std::size_t n) { return kHeader + repeat("(2),1,0,0,{\"d\"}\n", n); },
     kMaxCount, static_cast<int>(kMaxCount) + 2, "too many dependencies"},
    {"Capabilities", [](std::size_t n) { return kHeader + "+(" + repeat("1=2", n, ",\n") + ")"; },
     kMaxCount, static_cast<int>(kMaxCount) + 2, "too many capabilities"},
    {"Languages",
     [](std::size_t n) {
         // The list opens the script, so language n is on line n and the refusal comes one line
         // earlier than in the other rows. The header needs a name per language, hence the second
         // repeat. The same language number is used throughout, so the row also relies on
         // duplicates being accepted.
         return "&" + repeat("1", n, ",\n") + "\n#{" + repeat("\"a\"", n, ",") + "},(1),1,0,0";
     },
     kMaxCount, static_cast<int>(kMaxCount) + 1, "too many languages"},
};

class PkgCounts : public testing::TestWithParam<CountEdge> {};

TEST_P(PkgCounts, TakeTheLastCountTheFormatHoldsAndRefuseTheNext) {
    const CountEdge& c = GetParam();
    test::TempDir dir("counts");
    const ParseSettings settings{"t.pkg", dir.path, {}};
    // Both parses share settings and differ by one item, so a limit that is off by one in either
    // direction fails one of them.
    const ParseResult last = parsePackage(fromUtf8(c.script(c.limit)), settings);
    EXPECT_TRUE(last.ok) << (last.errors.empty() ? "" : last.errors[0]);
    const ParseResult beyond = parsePackage(fromUtf8(c.script(c.limit + 1)), settings);
    EXPECT_FALSE(beyond.ok);
    ASSERT_FALSE(beyond.errors.empty());
    EXPECT_EQ(beyond.errors[0], "t.pkg(" + std::to_string(c.refusedLine) +
                                    ") : error: " + c.refusal + " for a package (at most " +
                                    std::to_string(c.limit) + ")");
}

// The prefix names these suites Table/PkgCounts, which keeps them apart from the plain PkgCounts
// test below that has no fixture.
INSTANTIATE_TEST_SUITE_P(Table, PkgCounts, testing::ValuesIn(kCounts), bw::testsupport::CaseName());

// A count beyond the format's limit is refused by the parser, at its line, before the
// writer reads or compresses a single source.
TEST(PkgCounts, AreRefusedBeforeAnySourceIsRead) {
    test::TempDir dir("count-first");
    test::writeFile(dir / "a.bin", "data");
    test::writeFile(dir / "p.pkg",
                    kHeader + "\"a.bin\"-\"!:\\a.bin\"\n" + repeat("!({\"x\"})\n", kMaxCount));
    BuildOptions options;
    options.pkgPath = (dir / "p.pkg").string();
    // Progress is the evidence here: with verbose output on, the text collected below must not
    // mention a.bin.
    options.verbose = true;
    std::vector<std::string> diagnostics;
    std::ostringstream progress;
    EXPECT_FALSE(buildPackage(options, diagnostics, &progress));
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0], options.pkgPath + "(" + std::to_string(kMaxCount + 2) +
                                  ") : error: too many package lines (files, options and "
                                  "conditions) for a package (at most 65535)");
    EXPECT_EQ(progress.str().find("a.bin"), std::string::npos) << progress.str();
}

struct Lexed {
    const char* name;
    const char* script;
    const char* error; // empty: accepted
};
// Pairs straddle each edge: 0xFFFFFFFF and 4294967295 are the same largest value in two notations,
// and negatives go down to -2147483648. Character escapes are refused from 0x80 to 0x9F and again
// from 65536, one past 0xFFFF. Option variables take nine digits but not ten.
const Lexed kLexed[] = {
    {"LargestNumber", "#{\"a\"},(0xFFFFFFFF),1,0,0", ""},
    {"NumberBeyond32Bits", "#{\"a\"},(0x100000000),1,0,0", "t.pkg(1) : error: number out of range"},
    {"LargestDecimal", "#{\"a\"},(4294967295),1,0,0", ""},
    {"DecimalBeyond32Bits", "#{\"a\"},(4294967296),1,0,0", "t.pkg(1) : error: number out of range"},
    {"MostNegativeNumber", "#{\"a\"},(1),1,0,0\n+(1=-2147483648)", ""},
    {"NegativeBeyond32Bits", "#{\"a\"},(1),-2147483649,0,0",
     "t.pkg(1) : error: number out of range"},
    {"EscapeBelowC1", "#{\"a\"<0x7F>},(1),1,0,0", ""},
    {"EscapeAtC1Start", "#{\"a\"<0x80>},(1),1,0,0",
     "t.pkg(1) : error: invalid UNICODE character value"},
    {"EscapeAtC1End", "#{\"a\"<0x9F>},(1),1,0,0",
     "t.pkg(1) : error: invalid UNICODE character value"},
    {"EscapeAboveC1", "#{\"a\"<0xA0>},(1),1,0,0", ""},
    {"LargestEscape", "#{\"a\"<0xFFFF>},(1),1,0,0", ""},
    {"EscapeBeyond16Bits", "#{\"a\"<65536>},(1),1,0,0",
     "t.pkg(1) : error: invalid UNICODE character value"},
    {"LargestLanguageNumber", "&1000\n#{\"a\"},(1),1,0,0", ""},
    {"LanguageNumberBeyond", "&1001\n#{\"a\"},(1),1,0,0",
     "t.pkg(1) : error: unknown language specified"},
    {"LongestOptionVariable", "#{\"a\"},(1),1,0,0\nIF option999999999=1\nENDIF", ""},
    {"OptionVariableTooLong", "#{\"a\"},(1),1,0,0\nIF option1000000000=1\nENDIF",
     "t.pkg(2) : error: unknown variable name"},
};

class PkgLexEdges : public testing::TestWithParam<Lexed> {};

TEST_P(PkgLexEdges, TakeTheLastValueAndRefuseTheNext) {
    const Lexed& c = GetParam();
    // No row names a source file, so the folder is of no account and nothing is written to disk.
    const ParseResult r = parsePackage(fromUtf8(c.script), {"t.pkg", ".", {}});
    if (*c.error == '\0') {
        EXPECT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors[0]);
    } else {
        EXPECT_FALSE(r.ok);
        ASSERT_FALSE(r.errors.empty());
        EXPECT_EQ(r.errors[0], c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PkgLexEdges, testing::ValuesIn(kLexed),
                         bw::testsupport::CaseName());

} // namespace
} // namespace bw::sis
