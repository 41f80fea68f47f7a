// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/script/sis6/condition.h"

#include <algorithm>

namespace bw::sis {
namespace {

constexpr const char* kKeywords[] = {"IF",     "ELSEIF", "ELSE", "ENDIF", "EXISTS", "DEVCAP",
                                     "APPCAP", "NOT",    "AND",  "OR",    "TYPE",   "KEY"};

std::string knownVariables() {
    std::string s = "known variables:";
    for (const AttributeName& v : kAttributeNames)
        s += std::string(" ") + v.name;
    return s + " optionN";
}

// Operands are moved into place: a chain of N operands costs N steps, not N squared copies.
Expr node(ExprType type, Expr a) {
    Expr e;
    e.type = type;
    e.args.reserve(1);
    e.args.push_back(std::move(a));
    return e;
}

Expr node(ExprType type, Expr a, Expr b) {
    Expr e;
    e.type = type;
    e.args.reserve(2);
    e.args.push_back(std::move(a));
    e.args.push_back(std::move(b));
    return e;
}

// Every step returns the height of what it read: 0 for a leaf, one more than the highest
// operand for a node, as the reader counts the depth of a stored condition.
class ConditionParser {
public:
    explicit ConditionParser(TokenStream& in) : m_in(in) {}

    bool expr(Expr& out, int& height) {
        if (!relation(out, height))
            return false;
        while (isWord(m_in.cur(), "AND") || isWord(m_in.cur(), "OR")) {
            const ExprType type = isWord(m_in.cur(), "AND") ? ExprType::And : ExprType::Or;
            const int line = m_in.cur().line;
            m_in.advance();
            Expr rhs;
            int rhsHeight = 0;
            if (!relation(rhs, rhsHeight) ||
                !join(type, out, height, std::move(rhs), rhsHeight, line))
                return false;
        }
        return true;
    }

private:
    // Makes `out` the node `type` over `out` and `rhs`, one level above the higher of them;
    // `line` is where the operator stands.
    bool join(ExprType type, Expr& out, int& height, Expr rhs, int rhsHeight, int line) {
        out = node(type, std::move(out), std::move(rhs));
        height = 1 + std::max(height, rhsHeight);
        return withinDepth(height, line);
    }

    // `line` is where the operator that passes the limit stands.
    bool withinDepth(int depth, int line) {
        if (depth <= kMaxConditionDepth)
            return true;
        return m_in.failAtLine(line, "the condition nests deeper than " +
                                         std::to_string(kMaxConditionDepth) + " levels");
    }

    // Brackets and NOT recurse; the count of them open bounds the parser's stack.
    struct Nested {
        int& depth;
        explicit Nested(int& d) : depth(++d) {}
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;
        ~Nested() { --depth; }
    };

    bool badCondition() {
        return m_in.fail(
            m_in.cur(), "incorrect condition format",
            "conditions: EXISTS(\"file\"), DEVCAP(n), APPCAP(n,n), NOT c, c AND c, "
            "c OR c, (c), and a variable, number or string compared with = <> > < >= <=");
    }

    bool relation(Expr& out, int& height) {
        if (!unary(out, height))
            return false;
        static constexpr std::pair<const char*, ExprType> kOps[] = {
            {"=", ExprType::Equal}, {"<>", ExprType::NotEqual},     {">", ExprType::Greater},
            {"<", ExprType::Less},  {">=", ExprType::GreaterEqual}, {"<=", ExprType::LessEqual}};
        for (const auto& [symbol, type] : kOps) {
            if (isSymbol(m_in.cur(), symbol)) {
                const int line = m_in.cur().line;
                m_in.advance();
                Expr rhs;
                int rhsHeight = 0;
                return unary(rhs, rhsHeight) &&
                       join(type, out, height, std::move(rhs), rhsHeight, line);
            }
        }
        return true;
    }

    bool numberNode(Expr& out) {
        out.type = ExprType::Number;
        return m_in.expectSigned32(out.value);
    }

    bool unary(Expr& out, int& height) {
        height = 0;
        if (isWord(m_in.cur(), "NOT")) {
            const int line = m_in.cur().line;
            const Nested nested(m_nesting);
            if (!withinDepth(m_nesting, line))
                return false;
            m_in.advance();
            Expr arg;
            if (!unary(arg, height))
                return false;
            out = node(ExprType::Not, std::move(arg));
            return withinDepth(++height, line);
        }
        if (isWord(m_in.cur(), "EXISTS")) {
            m_in.advance();
            Expr arg;
            arg.type = ExprType::String;
            if (!m_in.expectSymbol("(") || !m_in.expectString(arg.text) || !m_in.expectSymbol(")"))
                return false;
            out = node(ExprType::Exists, std::move(arg));
            height = 1;
            return true;
        }
        if (isWord(m_in.cur(), "DEVCAP")) {
            m_in.advance();
            Expr arg;
            if (!m_in.expectSymbol("(") || !numberNode(arg) || !m_in.expectSymbol(")"))
                return false;
            out = node(ExprType::DevCap, std::move(arg));
            height = 1;
            return true;
        }
        if (isWord(m_in.cur(), "APPCAP")) {
            m_in.advance();
            Expr a;
            Expr b;
            if (!m_in.expectSymbol("(") || !numberNode(a) || !m_in.expectSymbol(",") ||
                !numberNode(b) || !m_in.expectSymbol(")"))
                return false;
            out = node(ExprType::AppCap, std::move(a), std::move(b));
            height = 1;
            return true;
        }
        return factor(out, height);
    }

    bool factor(Expr& out, int& height) {
        const Token& t = m_in.cur();
        if (isSymbol(t, "(")) {
            const Nested nested(m_nesting);
            if (!withinDepth(m_nesting, t.line))
                return false;
            m_in.advance();
            return expr(out, height) && m_in.expectSymbol(")");
        }
        if (t.kind == TokenKind::String) {
            out.type = ExprType::String;
            return m_in.expectString(out.text);
        }
        if (t.kind == TokenKind::Number)
            return numberNode(out);
        if (t.kind == TokenKind::Word && !isKeyword(t)) {
            const long long id = variableId(t.text);
            if (id < 0)
                return m_in.fail(t, "unknown variable name", knownVariables());
            out.type = ExprType::Attribute;
            out.value = static_cast<std::uint32_t>(id);
            m_in.advance();
            return true;
        }
        return badCondition();
    }

    TokenStream& m_in;
    int m_nesting = 0;
};

} // namespace

bool parseCondition(TokenStream& in, Expr& out) {
    int height = 0;
    return ConditionParser(in).expr(out, height);
}

bool isKeyword(const Token& token) {
    for (const char* k : kKeywords)
        if (isWord(token, k))
            return true;
    return false;
}

long long variableId(std::u16string_view name) {
    for (const AttributeName& v : kAttributeNames)
        if (equalsIgnoreCase(name, v.name))
            return v.id;
    constexpr std::string_view kOption = "option";
    if (name.size() > kOption.size() && name.size() <= kOption.size() + 9 &&
        equalsIgnoreCase(name.substr(0, kOption.size()), kOption)) {
        long long n = 0;
        for (const char16_t c : name.substr(kOption.size())) {
            if (c < '0' || c > '9')
                return -1;
            n = n * 10 + (c - '0');
        }
        if (kAttrOptionBase + n <= 0xFFFFFFFFLL)
            return kAttrOptionBase + n;
    }
    return -1;
}

} // namespace bw::sis
