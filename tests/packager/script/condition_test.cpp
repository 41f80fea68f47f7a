// SPDX-License-Identifier: GPL-3.0-or-later
// The one condition parser under both dialects: how each groups, what each knows and refuses.
#include "packager/script/sis6/condition.h"
#include "packager/script/sis9/condition.h"
#include "tests/packager/script/show_condition.h"
#include "text/encoding.h"

#include <gtest/gtest.h>

namespace {

using bw::sis::TokenStream;

// The tree of `text` read by the dialect of `Node`, or its first error.
template <class Node>
std::string read(const std::string& text) {
    // The stream reads the text where it lies.
    const std::u16string decoded =
        bw::sis::decodeText(std::vector<std::uint8_t>(text.begin(), text.end()));
    TokenStream in(decoded, "t.pkg");
    Node node;
    const bool ok = [&] {
        if constexpr (std::is_same_v<Node, bw::sis::Expr>)
            return bw::sis::parseCondition(in, node);
        else
            return bw::sis9::parseCondition(in, node);
    }();
    if (!ok) {
        const std::vector<std::string> errors = in.takeErrors();
        return errors.empty() ? "failed without an error" : errors[0];
    }
    return bw::test::show(node);
}

// `count` operands joined by AND, one to a line.
std::string chain(int count) {
    std::string s = "1";
    for (int i = 1; i < count; ++i)
        s += "\nAND 1";
    return s;
}

std::string nots(int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "NOT ";
    return s + "1";
}

// What a case expects of a condition too large to spell out: that it is read.
const std::string kAccepted = "accepted";

struct Case {
    std::string text;
    std::string release6;
    std::string symbian9;
};

TEST(Conditions, EachDialectReadsItsOwnWay) {
    const std::string mixed = "t.pkg(1) : error: this condition is for the releases before "
                              "Symbian OS 9 (read 'DEVCAP'), but the package is built for "
                              "Symbian OS 9: a script cannot mix the two";
    const Case cases[] = {
        {"1 AND 2 OR 3", "OR(AND(1,2),3)", "AND(1,OR(2,3))"},
        {"1 OR 2 AND 3", "AND(OR(1,2),3)", "OR(1,AND(2,3))"},
        {"(1 AND 2) OR 3", "OR(AND(1,2),3)", "OR(AND(1,2),3)"},
        {"NOT Language > 2", ">(NOT(@4096),2)", ">(NOT(@4096),2)"},
        {"EXISTS(\"c:\\x\") = 0", "=(EXISTS(\"c:\\x\"),0)", "=(EXISTS(\"c:\\x\"),0)"},
        {"option3 <> 1", "<>(@8195,1)", "<>(#3,1)"},
        {"option3 <> -1", "<>(@8195,4294967295)",
         "t.pkg(1) : error: number out of range (0 to 4294967295): -1"},
        {"NumHalAttributes >= 1", ">=(@89,1)", ">=(@102,1)"},
        {"DEVCAP(5)", "DEVCAP(5)", mixed},
        {"PACKAGE(0x10) AND APPPROP(1,2) <= 3", "t.pkg(1) : error: unknown variable name",
         "AND(PACKAGE(16),<=(APPPROP(1,2),3))"},
        {"= 1", "t.pkg(1) : error: incorrect condition format",
         "t.pkg(1) : error: incorrect condition format"},
        {"(1", "t.pkg(1) : error: unexpected text (expected ')', read end of file)",
         "t.pkg(1) : error: unexpected text (expected ')', read end of file)"},
        // Two hundred levels are taken; the chain fails where the one past them is made:
        // at its last operator when it groups from the left; from the right, at the last
        // operator (folding from the end) that passes them. A Symbian OS 9 tree counts its
        // leaves as a level too.
        {chain(200), kAccepted, kAccepted},
        {chain(201), kAccepted, "t.pkg(2) : error: the condition nests deeper than 200 levels"},
        {chain(202), "t.pkg(202) : error: the condition nests deeper than 200 levels",
         "t.pkg(3) : error: the condition nests deeper than 200 levels"},
        {nots(199), kAccepted, kAccepted},
        {nots(200), kAccepted, "t.pkg(1) : error: the condition nests deeper than 200 levels"},
        {nots(201), "t.pkg(1) : error: the condition nests deeper than 200 levels",
         "t.pkg(1) : error: the condition nests deeper than 200 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const std::string release6 = read<bw::sis::Expr>(c.text);
        const std::string symbian9 = read<bw::sis9::Expression>(c.text);
        const auto check = [](const std::string& got, const std::string& want) {
            if (want == kAccepted)
                EXPECT_EQ(got.find(" : error: "), std::string::npos) << got;
            else
                EXPECT_EQ(got.substr(0, want.size()), want) << got;
        };
        check(release6, c.release6);
        check(symbian9, c.symbian9);
    }
}

} // namespace
