// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/script/sis9/condition.h"

#include "packager/script/condition.h"
#include "packager/script/names.h"
#include "packager/sis9/limits.h"

#include <algorithm>

namespace bw::sis9 {
namespace {

using bw::sis::isSymbol;
using bw::sis::isWord;
using bw::sis::Token;
using bw::sis::TokenKind;
using bw::sis::TokenStream;
using bw::sis::condition::Step;

// The count of hardware attributes is one more on Symbian OS 9 than before it.
constexpr std::int32_t kNumHalAttributes = 0x66;
// Options come back from variableId above every variable: 1 << 32 plus the option's number.
constexpr long long kOptionBase = 0x100000000LL;

// DEVCAP and APPCAP stay reserved although function() refuses them.
constexpr const char* kKeywords[] = {"IF",      "ELSEIF",  "ELSE",   "ENDIF", "EXISTS",
                                     "NOT",     "AND",     "OR",     "TYPE",  "KEY",
                                     "APPPROP", "PACKAGE", "DEVCAP", "APPCAP"};

// The text is left empty; for a string or a path the caller reads it in afterwards.
Expression leaf(ExprOp op, std::int32_t value) {
    Expression e;
    e.op = op;
    e.value = value;
    return e;
}

// The Symbian OS 9 conditions: AND and OR group from the right; EXISTS is a leaf with its
// path, APPPROP and PACKAGE nodes over their numbers; DEVCAP and APPCAP are refused.
struct Symbian9 {
    using Node = Expression;
    static constexpr bw::sis::condition::Chain kChain = bw::sis::condition::Chain::FromRight;
    static constexpr int kMaxDepth = kMaxExpressionDepth;
    // A tree of height h is h + 1 Expression fields deep, the leaves included, which is what
    // the reader counts.
    static constexpr int kLeafDepth = 1;
    static constexpr const char* kHelp =
        "conditions: EXISTS(\"file\"), APPPROP(uid,key), PACKAGE(uid), NOT c, "
        "c AND c, c OR c, (c), and a variable, number or string compared with "
        "= <> > < >= <=";

    static constexpr auto kKind = &Expression::op;
    // Must stay in the same order as the table of the release-6 rules: comparisons, AND, OR, NOT.
    static constexpr ExprOp kOperators[] = {ExprOp::Equal, ExprOp::NotEqual,     ExprOp::Greater,
                                            ExprOp::Less,  ExprOp::GreaterEqual, ExprOp::LessEqual,
                                            ExprOp::And,   ExprOp::Or,           ExprOp::Not};

    // The number is read as unsigned and stored as signed with the same bits, so 0xFFFFFFFF
    // becomes -1 and a UID above 0x7FFFFFFF turns negative without losing anything. On a fault out
    // is left alone.
    static bool number(TokenStream& in, Expression& out) {
        std::uint32_t value = 0;
        if (!in.expectNumber(value))
            return false;
        out = leaf(ExprOp::Number, static_cast<std::int32_t>(value));
        return true;
    }

    static bool string(TokenStream& in, Expression& out) {
        // The leaf has to be assigned before the read, since assigning it later would wipe the
        // text.
        out = leaf(ExprOp::String, 0);
        return in.expectString(out.text);
    }

    static Step function(TokenStream& in, Expression& out, int& height) {
        const Token& t = in.cur();
        if (isWord(t, "EXISTS")) {
            in.advance();
            // The path sits in the leaf's own text with no operand below it, so height is not
            // raised here, unlike for the two nodes that follow.
            out = leaf(ExprOp::Exists, 0);
            return in.expectSymbol("(") && in.expectString(out.text) && in.expectSymbol(")")
                       ? Step::Read
                       : Step::Failed;
        }
        if (isWord(t, "APPPROP")) {
            in.advance();
            Expression uid;
            Expression key;
            if (!in.expectSymbol("(") || !number(in, uid) || !in.expectSymbol(",") ||
                !number(in, key) || !in.expectSymbol(")"))
                return Step::Failed;
            // The UID is the first operand and the key the second, as written:
            // APPPROP(0x10001234,5) gives a node over 0x10001234 and 5.
            out = bw::sis::condition::node(kKind, ExprOp::AppProperty, std::move(uid),
                                           std::move(key));
            height = 1;
            return Step::Read;
        }
        if (isWord(t, "PACKAGE")) {
            in.advance();
            Expression uid;
            if (!in.expectSymbol("(") || !number(in, uid) || !in.expectSymbol(")"))
                return Step::Failed;
            out = bw::sis::condition::node(kKind, ExprOp::Package, std::move(uid));
            height = 1;
            return Step::Read;
        }
        // Failing here instead of returning NotMine lets the message name the real cause, a script
        // that mixes two releases.
        if (isEarlierConditionWord(t)) {
            in.fail(t, "this condition is for the releases before Symbian OS 9 (read '" +
                           in.spellingOf(t) +
                           "'), but the package is built for Symbian OS 9: a script "
                           "cannot mix the two");
            return Step::Failed;
        }
        return Step::NotMine;
    }

    static bool isKeyword(const Token& t) {
        return std::any_of(std::begin(kKeywords), std::end(kKeywords),
                           [&](const char* k) { return isWord(t, k); });
    }
    // The namespace is spelled out because the plain name would find this member and recurse.
    static long long variableId(std::u16string_view name) { return bw::sis9::variableId(name); }
    static Expression variable(long long id) {
        // Undoes the offset that variableId() added: 0x100000003 becomes option 3, while 0x66 is
        // below the base and stays a variable.
        return id >= kOptionBase ? leaf(ExprOp::Option, static_cast<std::int32_t>(id - kOptionBase))
                                 : leaf(ExprOp::Variable, static_cast<std::int32_t>(id));
    }
};

} // namespace

// The grammar is the one shared with release 6; what differs is supplied by Symbian9.
bool parseCondition(TokenStream& in, Expression& out) {
    return bw::sis::condition::parse<Symbian9>(in, out);
}

// NumHalAttributes is tested first, because the shared table would answer with the count of the
// earlier releases. Options are moved from the shared base to kOptionBase, and other ids pass
// through unchanged.
long long variableId(std::u16string_view name) {
    if (bw::sis::equalsIgnoreCase(name, "NumHalAttributes"))
        return kNumHalAttributes;
    const long long id = bw::sis::variableId(name);
    if (id >= bw::sis::kOptionVariableBase) {
        const long long n = id - bw::sis::kOptionVariableBase;
        // option3 gives n = 3 and so 0x100000003, while option0 gives -1. The upper limit is the
        // largest number the signed 32-bit value of a leaf can hold, so the cast in variable()
        // loses nothing.
        return n >= 1 && n <= 0x7FFFFFFF ? kOptionBase + n : -1;
    }
    return id;
}

bool isEarlierConditionWord(const Token& token) {
    return isWord(token, "DEVCAP") || isWord(token, "APPCAP");
}

} // namespace bw::sis9
