// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/script/sis9/condition.h"

#include "packager/script/sis6/condition.h"
#include "packager/sis6/format.h"
#include "packager/sis9/limits.h"

#include <algorithm>

namespace bw::sis9 {
namespace {

using bw::sis::isSymbol;
using bw::sis::isWord;
using bw::sis::Token;
using bw::sis::TokenKind;
using bw::sis::TokenStream;

// The count of hardware attributes is one more on Symbian OS 9 than before it.
constexpr std::int32_t kNumHalAttributes = 0x66;

constexpr const char* kKeywords[] = {"IF",      "ELSEIF",  "ELSE",   "ENDIF", "EXISTS",
                                     "NOT",     "AND",     "OR",     "TYPE",  "KEY",
                                     "APPPROP", "PACKAGE", "DEVCAP", "APPCAP"};

bool isConditionKeyword(const Token& t) {
    return std::any_of(std::begin(kKeywords), std::end(kKeywords),
                       [&](const char* k) { return isWord(t, k); });
}

std::string knownVariables() {
    std::string s = "known variables:";
    for (const bw::sis::AttributeName& v : bw::sis::kAttributeNames)
        s += std::string(" ") + v.name;
    return s + " optionN";
}

Expression leaf(ExprOp op, std::int32_t value) {
    Expression e;
    e.op = op;
    e.value = value;
    return e;
}

Expression node(ExprOp op, Expression a) {
    Expression e;
    e.op = op;
    e.args.push_back(std::move(a));
    return e;
}

Expression node(ExprOp op, Expression a, Expression b) {
    Expression e;
    e.op = op;
    e.args.reserve(2);
    e.args.push_back(std::move(a));
    e.args.push_back(std::move(b));
    return e;
}

// Every step returns the height of what it read: 0 for a leaf, one more than the highest
// operand for a node.
class ConditionParser {
public:
    explicit ConditionParser(TokenStream& in) : m_in(in) {}

    // A chain is read in a loop and folded from the right, so a long chain costs no stack.
    bool expr(Expression& out, int& height) {
        std::vector<std::pair<Expression, int>> operands;
        std::vector<std::pair<ExprOp, int>> operators; // with the line of each
        Expression first;
        int firstHeight = 0;
        if (!relation(first, firstHeight))
            return false;
        operands.emplace_back(std::move(first), firstHeight);
        while (isWord(m_in.cur(), "AND") || isWord(m_in.cur(), "OR")) {
            operators.emplace_back(isWord(m_in.cur(), "AND") ? ExprOp::And : ExprOp::Or,
                                   m_in.cur().line);
            m_in.advance();
            Expression next;
            int nextHeight = 0;
            if (!relation(next, nextHeight))
                return false;
            operands.emplace_back(std::move(next), nextHeight);
        }
        out = std::move(operands.back().first);
        height = operands.back().second;
        for (std::size_t i = operators.size(); i-- > 0;) {
            out = node(operators[i].first, std::move(operands[i].first), std::move(out));
            height = 1 + std::max(height, operands[i].second);
            if (!withinHeight(height, operators[i].second))
                return false;
        }
        return true;
    }

private:
    // A tree of height h is h + 1 Expression fields deep, the leaves included, which is what
    // the reader counts.
    bool withinHeight(int height, int line) { return withinDepth(height + 1, line); }

    bool withinDepth(int depth, int line) {
        if (depth <= kMaxExpressionDepth)
            return true;
        return m_in.failAtLine(line, "the condition nests deeper than " +
                                         std::to_string(kMaxExpressionDepth) + " levels");
    }

    struct Nested {
        int& depth;
        explicit Nested(int& d) : depth(++d) {}
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;
        ~Nested() { --depth; }
    };

    bool badCondition() {
        return m_in.fail(m_in.cur(), "incorrect condition format",
                         "conditions: EXISTS(\"file\"), APPPROP(uid,key), PACKAGE(uid), NOT c, "
                         "c AND c, c OR c, (c), and a variable, number or string compared with "
                         "= <> > < >= <=");
    }

    bool relation(Expression& out, int& height) {
        if (!unary(out, height))
            return false;
        static constexpr std::pair<const char*, ExprOp> kOps[] = {
            {"=", ExprOp::Equal}, {"<>", ExprOp::NotEqual},     {">", ExprOp::Greater},
            {"<", ExprOp::Less},  {">=", ExprOp::GreaterEqual}, {"<=", ExprOp::LessEqual}};
        for (const auto& [symbol, op] : kOps) {
            if (isSymbol(m_in.cur(), symbol)) {
                const int line = m_in.cur().line;
                m_in.advance();
                Expression rhs;
                int rhsHeight = 0;
                if (!unary(rhs, rhsHeight))
                    return false;
                out = node(op, std::move(out), std::move(rhs));
                height = 1 + std::max(height, rhsHeight);
                return withinHeight(height, line);
            }
        }
        return true;
    }

    bool number(Expression& out) {
        std::uint32_t value = 0;
        if (!m_in.expectNumber(value))
            return false;
        out = leaf(ExprOp::Number, static_cast<std::int32_t>(value));
        return true;
    }

    bool unary(Expression& out, int& height) {
        height = 0;
        const Token& t = m_in.cur();
        if (isWord(t, "NOT")) {
            const int line = t.line;
            const Nested nested(m_nesting);
            if (!withinDepth(m_nesting, line))
                return false;
            m_in.advance();
            Expression arg;
            if (!unary(arg, height))
                return false;
            out = node(ExprOp::Not, std::move(arg));
            return withinHeight(++height, line);
        }
        if (isWord(t, "EXISTS")) {
            m_in.advance();
            out = leaf(ExprOp::Exists, 0);
            return m_in.expectSymbol("(") && m_in.expectString(out.text) && m_in.expectSymbol(")");
        }
        if (isWord(t, "APPPROP")) {
            m_in.advance();
            Expression uid;
            Expression key;
            if (!m_in.expectSymbol("(") || !number(uid) || !m_in.expectSymbol(",") ||
                !number(key) || !m_in.expectSymbol(")"))
                return false;
            out = node(ExprOp::AppProperty, std::move(uid), std::move(key));
            height = 1;
            return true;
        }
        if (isWord(t, "PACKAGE")) {
            m_in.advance();
            Expression uid;
            if (!m_in.expectSymbol("(") || !number(uid) || !m_in.expectSymbol(")"))
                return false;
            out = node(ExprOp::Package, std::move(uid));
            height = 1;
            return true;
        }
        if (isEarlierConditionWord(t))
            return m_in.fail(t, "this condition is for the releases before Symbian OS 9 (read '" +
                                    m_in.spellingOf(t) +
                                    "'), but the package is built for Symbian OS 9: a script "
                                    "cannot mix the two");
        if (isSymbol(t, "(")) {
            const Nested nested(m_nesting);
            if (!withinDepth(m_nesting, t.line))
                return false;
            m_in.advance();
            return expr(out, height) && m_in.expectSymbol(")");
        }
        if (t.kind == TokenKind::String) {
            out = leaf(ExprOp::String, 0);
            return m_in.expectString(out.text);
        }
        if (t.kind == TokenKind::Number)
            return number(out);
        if (t.kind == TokenKind::Word && !isConditionKeyword(t)) {
            const long long id = variableId(t.text);
            if (id < 0)
                return m_in.fail(t, "unknown variable name", knownVariables());
            constexpr long long kOptionBase = 0x100000000LL;
            out = id >= kOptionBase
                      ? leaf(ExprOp::Option, static_cast<std::int32_t>(id - kOptionBase))
                      : leaf(ExprOp::Variable, static_cast<std::int32_t>(id));
            m_in.advance();
            return true;
        }
        return badCondition();
    }

    TokenStream& m_in;
    int m_nesting = 0;
};

} // namespace

bool parseCondition(TokenStream& in, Expression& out) {
    int height = 0;
    return ConditionParser(in).expr(out, height);
}

long long variableId(std::u16string_view name) {
    if (bw::sis::equalsIgnoreCase(name, "NumHalAttributes"))
        return kNumHalAttributes;
    const long long id = bw::sis::variableId(name);
    // Options come back above every variable: 1 << 32 plus the option's number.
    if (id >= bw::sis::kAttrOptionBase) {
        const long long n = id - bw::sis::kAttrOptionBase;
        return n >= 1 && n <= 0x7FFFFFFF ? 0x100000000LL + n : -1;
    }
    return id;
}

bool isEarlierConditionWord(const Token& token) {
    return isWord(token, "DEVCAP") || isWord(token, "APPCAP");
}

} // namespace bw::sis9
