// SPDX-License-Identifier: GPL-3.0-or-later
// The edges of every count and depth of the Symbian OS 9 script: one under the limit and the
// limit itself are built and read back by sisinfo as sound, one over is refused at its line by
// name, so that the builder never writes what the reader refuses.
#include "packager/programs/makesis.h"
#include "packager/programs/sisinfo.h"
#include "packager/sis6/format.h"
#include "packager/sis9/limits.h"
#include "tests/support/casename.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using bw::testsupport::PrintTo;

// Generates scripts with a chosen number of items or levels, runs makesis on them in this process
// and compares the outcome with the limits from the headers. The small text makers produce the
// scripts, and kEdges pairs each one with the error it must give. The parameterized test writes
// the script to a temporary folder and builds it. A row with an empty error then goes on to
// sisinfo, which has to accept the package. Both programs go through run, which catches their exit
// code and output in a ProgramRun.
struct ProgramRun {
    int code = -1;
    std::string out, err;
};

// The arguments are taken by value because argv needs writable character pointers, and these stay
// valid only while the strings in args are neither moved nor resized. No null pointer closes argv,
// so the program has to go by the count.
ProgramRun run(int (*main)(int, char**, std::ostream&, std::ostream&),
               std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    std::ostringstream out, err;
    ProgramRun r;
    r.code = main(static_cast<int>(argv.size()), argv.data(), out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The separator goes before each piece but the first, so none trails: "EN" three times with ","
// gives "EN,EN,EN". Zero times gives an empty string.
std::string repeat(const std::string& piece, std::size_t times, const std::string& between = {}) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += (i == 0 ? "" : between) + piece;
    return out;
}

const std::string kHead = "&EN\n#{\"a\"},(0xE0000001),1,0,0\n%{\"V\"}\n:\"V\"\n";

// `n` languages, with a name and a vendor for each.
std::string languages(std::size_t n) {
    // The same list serves names and vendors, so their counts match the languages and the language
    // count is the one thing that can be wrong.
    const std::string names = "{" + repeat("\"n\"", n, ",") + "}";
    return "&" + repeat("EN", n, ",") + "\n#" + names + ",(0xE0000001),1,0,0\n%" + names +
           "\n:\"V\"\n";
}

// Item number i lands on line i + 4, so the first one over the limit, kCount + 1, is reported at
// line kCount + 5.
std::string lines(const std::string& line, std::size_t n) {
    return kHead + repeat(line + "\n", n);
}

std::string options(std::size_t n) {
    return kHead + "!(" + repeat("{\"o\"}", n, ",") + ")\n";
}

std::string properties(std::size_t n) {
    return kHead + "+(" + repeat("1=2", n, ",") + ")\n";
}

// The IFs all come before the first ENDIF, which makes them nest instead of following one another.
// Level n opens on line n + 4.
std::string nestedIfs(std::size_t n) {
    return kHead + repeat("IF exists(\"c:\\x\")\n", n) + repeat("ENDIF\n", n);
}

// A condition `n` NOTs deep around a comparison.
std::string nots(std::size_t n) {
    return kHead + "IF " + repeat("NOT ", n) + "(LANGUAGE=1)\nENDIF\n";
}

// The script is a function, so a long text is made when its test runs and not while the table is
// set up.
struct Edge {
    const char* name;
    std::function<std::string()> script;
    std::string error; // empty: built and read as sound
};

const std::size_t kCount = bw::sis::kMaxCount;
const std::size_t kIfs = bw::sis9::kMaxConditionDepth;
// With kNots NOTs the whole expression is exactly kMaxExpressionDepth deep: the NOTs, the
// comparison and its operands below it.
const std::size_t kNots = bw::sis9::kMaxExpressionDepth - 2; // the comparison takes two levels
const std::string kAtMost = " for a package (at most " + std::to_string(kCount) + ")";

// Target devices over the limit are reported as dependencies, with the same message.
const Edge kEdges[] = {
    {"LanguagesUnder", [] { return languages(kCount - 1); }, ""},
    {"LanguagesAt", [] { return languages(kCount); }, ""},
    {"LanguagesOver", [] { return languages(kCount + 1); },
     "t.pkg(1) : error: too many languages" + kAtMost},
    {"DependenciesUnder", [] { return lines("(0x1),1,0,0,{\"d\"}", kCount - 1); }, ""},
    {"DependenciesAt", [] { return lines("(0x1),1,0,0,{\"d\"}", kCount); }, ""},
    {"DependenciesOver", [] { return lines("(0x1),1,0,0,{\"d\"}", kCount + 1); },
     "t.pkg(" + std::to_string(kCount + 5) + ") : error: too many dependencies" + kAtMost},
    {"TargetDevicesAt", [] { return lines("[0x101F7961],0,0,0,{\"S60\"}", kCount); }, ""},
    {"TargetDevicesOver", [] { return lines("[0x101F7961],0,0,0,{\"S60\"}", kCount + 1); },
     "t.pkg(" + std::to_string(kCount + 5) + ") : error: too many dependencies" + kAtMost},
    {"OptionsUnder", [] { return options(kCount - 1); }, ""},
    {"OptionsAt", [] { return options(kCount); }, ""},
    {"OptionsOver", [] { return options(kCount + 1); },
     "t.pkg(5) : error: too many options" + kAtMost},
    {"PropertiesUnder", [] { return properties(kCount - 1); }, ""},
    {"PropertiesAt", [] { return properties(kCount); }, ""},
    {"PropertiesOver", [] { return properties(kCount + 1); },
     "t.pkg(5) : error: too many properties" + kAtMost},
    {"IfsUnder", [] { return nestedIfs(kIfs - 1); }, ""},
    {"IfsAt", [] { return nestedIfs(kIfs); }, ""},
    {"IfsOver", [] { return nestedIfs(kIfs + 1); },
     "t.pkg(" + std::to_string(kIfs + 5) + ") : error: IF blocks nest deeper than " +
         std::to_string(kIfs) + " levels"},
    {"ConditionUnder", [] { return nots(kNots - 1); }, ""},
    {"ConditionAt", [] { return nots(kNots); }, ""},
    {"ConditionOver", [] { return nots(kNots + 1); },
     "t.pkg(5) : error: the condition nests deeper than " +
         std::to_string(bw::sis9::kMaxExpressionDepth) + " levels"},
};

class Sis9Edges : public testing::TestWithParam<Edge> {};

TEST_P(Sis9Edges, UnderAndAtAreBuiltOverIsRefused) {
    const Edge& e = GetParam();
    bw::testsupport::TempFolder dir;
    ASSERT_TRUE(dir.made());
    const fs::path pkg = dir.path() / "t.pkg";
    const fs::path sis = dir.path() / "t.sis";
    ASSERT_TRUE(bw::testsupport::writeFile(pkg, e.script()));
    const ProgramRun built = run(bw::sis::makesisMain, {"makesis", pkg.string(), sis.string()});
    // A refused script must leave no package behind. The message is searched for inside stderr,
    // since other text may stand around it.
    if (!e.error.empty()) {
        EXPECT_EQ(built.code, 1);
        EXPECT_NE(built.err.find(e.error), std::string::npos) << built.err;
        EXPECT_FALSE(fs::exists(sis));
        return;
    }
    // Stops here on a failed build, as sisinfo would have no package to read. The cut to 500
    // characters keeps a failure report short.
    ASSERT_EQ(built.code, 0) << built.err.substr(0, 500);
    const ProgramRun read = run(bw::sis::sisinfoMain, {"sisinfo", sis.string()});
    EXPECT_EQ(read.code, 0) << read.err.substr(0, 500);
    // The line break before the word ties the verdict to the start of a line.
    EXPECT_NE(read.out.find("\nSound: "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Rows, Sis9Edges, testing::ValuesIn(kEdges), bw::testsupport::CaseName());

} // namespace
