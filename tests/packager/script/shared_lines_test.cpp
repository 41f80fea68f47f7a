// SPDX-License-Identifier: GPL-3.0-or-later
// The lines both dialects read alike (languages, header, dependencies, the end of the script),
// each with what it alone allows: the same script through both parsers.
#include "packager/script/sis6/parser.h"
#include "packager/script/sis9/parser.h"
#include "tests/support/casename.h"
#include "text/encoding.h"

#include <gtest/gtest.h>
#include <string>

namespace bw::sis {
namespace {

using testsupport::PrintTo;

const ParseSettings kSettings{"t.pkg", ".", {}};

std::u16string text(const std::string& s) {
    return decodeText(std::vector<std::uint8_t>(s.begin(), s.end()));
}

template <class Numbers>
std::string listed(const Numbers& numbers) {
    std::string out;
    for (const auto n : numbers)
        out += (out.empty() ? "" : ",") + std::to_string(n);
    return out;
}

// "#H" in a script stands for the header line with `names`; Symbian OS 9 also needs its vendor
// lines, which go on the header's line so that both dialects count the same lines.
std::string withHeader(std::string script, const std::string& names, bool symbian9) {
    const std::string header =
        "#" + names + ",(0x80000001),1,0,0" + (symbian9 ? " %" + names + " :\"V\"" : std::string());
    const std::size_t at = script.find("#H");
    if (at != std::string::npos)
        script.replace(at, 2, header);
    return script;
}

// The first error, or the languages and the dependencies read.
std::string release6(const std::string& script, const std::string& names) {
    const ParseResult r = parsePackage(text(withHeader(script, names, false)), kSettings);
    if (!r.ok)
        return r.errors.empty() ? "failed without an error" : r.errors[0];
    std::string out = "languages " + listed(r.package.languages);
    for (const Dependency& d : r.package.dependencies)
        out += "; " + std::to_string(d.uid) + " " + std::to_string(d.major) + "." +
               std::to_string(d.minor) + "." + std::to_string(d.build);
    return out;
}

std::string version(const sis9::Version& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
}

std::string symbian9(const std::string& script, const std::string& names) {
    const sis9::ParseResult r =
        sis9::parsePackage(text(withHeader(script, names, true)), kSettings);
    if (!r.ok)
        return r.errors.empty() ? "failed without an error" : r.errors[0];
    std::string out = "languages " + listed(r.package.languages);
    const auto add = [&](const char* what, const std::vector<sis9::Dependency>& list) {
        for (const sis9::Dependency& d : list)
            out += std::string("; ") + what + std::to_string(d.uid) + " " + version(d.from) +
                   (d.hasTo ? "~" + version(d.to) : std::string());
    };
    add("", r.package.dependencies);
    add("device ", r.package.targetDevices);
    return out;
}

struct SharedLineCase {
    const char* name;
    std::string script;
    std::string names; // the header's names, one per language
    std::string release6;
    std::string symbian9;
};

const std::string kNoHeader = "error: the installation header has not been defined";
const std::string kShortList = "t.pkg(2) : error: unexpected text (expected ',', read '}')";
const std::string kEndedEarly =
    "t.pkg(3) : error: unexpected text (expected ',', read end of file)";
const std::string kLaterLine = "t.pkg(2) : error: this line is for Symbian OS 9 or later (read "
                               "'['), but the package is built for the releases before it: a "
                               "script cannot mix the two";

const SharedLineCase kSharedLineCases[] = {
    {"LanguagesByNameAndNumber", "&EN,fr,1000\n#H\n", "{\"a\",\"b\",\"c\"}", "languages 1,2,1000",
     "languages 1,2,1000"},
    // Only Symbian OS 9 has numbers past 1000 and dialects; in release 6 the list ends before
    // the dialect's bracket, which then reads as a dependency line before the header.
    {"LanguageNumberPastAThousand", "&EN,1001\n#H\n", "{\"a\",\"b\"}",
     "t.pkg(1) : error: unknown language specified", "languages 1,1001"},
    {"LanguageWithItsDialect", "&1(1024),FR\n#H\n", "{\"a\",\"b\"}", "t.pkg(1) : " + kNoHeader,
     "languages 1025,2"},
    {"UnknownLanguageName", "&EN,XX\n#H\n", "{\"a\",\"b\"}",
     "t.pkg(1) : error: unknown language specified",
     "t.pkg(1) : error: unknown language specified"},
    {"LanguagesTwice", "&EN\n&FR\n#H\n", "{\"a\"}",
     "t.pkg(2) : error: the languages have already been defined",
     "t.pkg(2) : error: the languages have already been defined"},
    {"HeaderTwice", "#H\n#H\n", "{\"a\"}", "t.pkg(2) : error: installation header already found",
     "t.pkg(2) : error: installation header already found"},
    {"HeaderWithTooFewNames", "&EN,FR\n#H\n", "{\"a\"}", kShortList, kShortList},
    {"NoHeader", "&EN\n", "", "t.pkg(2) : " + kNoHeader, "t.pkg(2) : " + kNoHeader},
    {"DependencyBeforeTheHeader", "(0x1),1,2,3,{\"d\"}\n#H\n", "{\"a\"}", "t.pkg(1) : " + kNoHeader,
     "t.pkg(1) : " + kNoHeader},
    {"Dependency", "#H\n(0x10),1,2,3,{\"d\"}\n(0x11),4,5,6,{\"e\"}\n", "{\"a\"}",
     "languages 1; 16 1.2.3; 17 4.5.6", "languages 1; 16 1.2.3; 17 4.5.6"},
    // Only Symbian OS 9 has wildcard parts and version ranges.
    {"DependencyWithAWildcard", "#H\n(0x10),1,*,3,{\"d\"}\n", "{\"a\"}",
     "t.pkg(2) : error: unexpected text (expected numeric value, read '*')",
     "languages 1; 16 1.-1.3"},
    {"DependencyWithARange", "#H\n(0x10),1,0,0~2,*,*,{\"d\"}\n", "{\"a\"}",
     "t.pkg(2) : error: unexpected text (expected ',', read '~')", "languages 1; 16 1.0.0~2.-1.-1"},
    {"DependencyWithoutNames", "#H\n(0x10),1,2,3\n", "{\"a\"}", kEndedEarly, kEndedEarly},
    {"TargetDevice", "#H\n[0x10],1,2,3,{\"d\"}\n", "{\"a\"}", kLaterLine,
     "languages 1; device 16 1.2.3"},
    {"IfLeftOpen", "#H\nIF 1=1\n", "{\"a\"}", "t.pkg(3) : error: syntax error",
     "t.pkg(3) : error: syntax error"},
};

class SharedLines : public testing::TestWithParam<SharedLineCase> {};

TEST_P(SharedLines, EachDialectReadsItsOwnForms) {
    const SharedLineCase& c = GetParam();
    EXPECT_EQ(release6(c.script, c.names), c.release6);
    EXPECT_EQ(symbian9(c.script, c.names), c.symbian9);
}

INSTANTIATE_TEST_SUITE_P(Rows, SharedLines, testing::ValuesIn(kSharedLineCases),
                         testsupport::CaseName());

} // namespace
} // namespace bw::sis
