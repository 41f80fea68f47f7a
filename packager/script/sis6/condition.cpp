// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/script/sis6/condition.h"

#include "packager/script/condition.h"
#include "packager/sis6/format.h"

namespace bw::sis {
namespace {

// variable() below stores the id it is given without translating it, so an option's id must
// already be the number the package holds. If either base changes alone, the build stops here.
static_assert(kOptionVariableBase == kAttrOptionBase, "optionN is stored as its attribute id");

// TYPE and KEY are reserved although no condition in function() starts with them.
constexpr const char* kKeywords[] = {"IF",     "ELSEIF", "ELSE", "ENDIF", "EXISTS", "DEVCAP",
                                     "APPCAP", "NOT",    "AND",  "OR",    "TYPE",   "KEY"};

using condition::Step;

// The release-6 conditions: AND and OR group from the left; EXISTS, DEVCAP and APPCAP are
// nodes over their operands.
struct Release6 {
    using Node = Expr;
    static constexpr condition::Chain kChain = condition::Chain::FromLeft;
    static constexpr int kMaxDepth = kMaxConditionDepth;
    // The reader counts the operators' levels, not the leaves.
    static constexpr int kLeafDepth = 0;
    static constexpr const char* kHelp =
        "conditions: EXISTS(\"file\"), DEVCAP(n), APPCAP(n,n), NOT c, c AND c, "
        "c OR c, (c), and a variable, number or string compared with = <> > < >= <=";

    // Tells condition::node which field of a node holds its type; the Symbian OS 9 rules pass a
    // differently named one.
    static constexpr auto kKind = &Expr::type;
    // Six comparisons, then AND, OR and NOT, the same order as in sis9/condition.cpp. Only its
    // position ties an entry to its operator.
    static constexpr ExprType kOperators[] = {
        ExprType::Equal, ExprType::NotEqual,     ExprType::Greater,
        ExprType::Less,  ExprType::GreaterEqual, ExprType::LessEqual,
        ExprType::And,   ExprType::Or,           ExprType::Not};

    static bool number(TokenStream& in, Expr& out) {
        out.type = ExprType::Number;
        return in.expectSigned32(out.value);
    }

    static bool string(TokenStream& in, Expr& out) {
        out.type = ExprType::String;
        return in.expectString(out.text);
    }

    // NotMine is returned with no token consumed, so the caller can still try the token as
    // something else. Once the keyword is passed, a fault gives Failed and leaves out untouched,
    // since the operands are read into locals.
    static Step function(TokenStream& in, Expr& out, int& height) {
        if (isWord(in.cur(), "EXISTS")) {
            in.advance();
            Expr arg;
            arg.type = ExprType::String;
            if (!in.expectSymbol("(") || !in.expectString(arg.text) || !in.expectSymbol(")"))
                return Step::Failed;
            out = condition::node(kKind, ExprType::Exists, std::move(arg));
            // One operator level over a leaf that counts as 0.
            height = 1;
            return Step::Read;
        }
        if (isWord(in.cur(), "DEVCAP")) {
            in.advance();
            Expr arg;
            if (!in.expectSymbol("(") || !number(in, arg) || !in.expectSymbol(")"))
                return Step::Failed;
            out = condition::node(kKind, ExprType::DevCap, std::move(arg));
            height = 1;
            return Step::Read;
        }
        if (isWord(in.cur(), "APPCAP")) {
            in.advance();
            Expr a;
            Expr b;
            if (!in.expectSymbol("(") || !number(in, a) || !in.expectSymbol(",") ||
                !number(in, b) || !in.expectSymbol(")"))
                return Step::Failed;
            out = condition::node(kKind, ExprType::AppCap, std::move(a), std::move(b));
            height = 1;
            return Step::Read;
        }
        return Step::NotMine;
    }

    // The qualified name is needed: a plain isKeyword would find this member and call itself
    // without end. The same holds for variableId below.
    static bool isKeyword(const Token& token) { return bw::sis::isKeyword(token); }
    static long long variableId(std::u16string_view name) { return bw::sis::variableId(name); }
    // Options and other variables share the type Attribute here; only the id tells them apart.
    static Expr variable(long long id) {
        Expr e;
        e.type = ExprType::Attribute;
        e.value = static_cast<std::uint32_t>(id);
        return e;
    }
};

} // namespace

bool parseCondition(TokenStream& in, Expr& out) {
    return condition::parse<Release6>(in, out);
}

// The parser also uses this to keep keywords from being read as language names.
bool isKeyword(const Token& token) {
    for (const char* k : kKeywords)
        if (isWord(token, k))
            return true;
    return false;
}

} // namespace bw::sis
