// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/script/names.h"
#include "packager/script/pkgtokens.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// The condition of an IF or ELSEIF line, read the same way for both script dialects:
//   expr     := relation ((AND|OR) relation)*
//   relation := unary [('='|'<>'|'>'|'<'|'>='|'<=') unary]
//   unary    := NOT unary | function | '(' expr ')' | string | number | variable
// The dialect (the template's argument) gives what differs: its nodes, how a chain of AND and
// OR groups, the functions it knows (EXISTS(...) and the like), its numbers and variables, and
// the depth it allows. It provides:
//   using Node;                          // with a vector `args` of operands
//   static constexpr auto kKind;         // the member of Node that holds its operator
//   static constexpr Kind kOperators[];  // the dialect's operator for each Op, in Op's order
//   static constexpr Chain kChain;       static constexpr int kMaxDepth;
//   static constexpr int kLeafDepth;     // the levels a leaf counts for, below its height
//   static constexpr const char* kHelp;  // the help line of "incorrect condition format"
//   static Step function(TokenStream&, Node&, int& height);
//   static bool string(TokenStream&, Node&);   static bool number(TokenStream&, Node&);
//   static bool isKeyword(const Token&);
//   static long long variableId(std::u16string_view);   static Node variable(long long id);
namespace bw::sis::condition {

// The operators of every dialect.
enum class Op { Equal, NotEqual, Greater, Less, GreaterEqual, LessEqual, And, Or, Not };

// How a chain of AND and OR groups. Either way it is read in a loop, so that a long chain
// costs no stack.
enum class Chain { FromLeft, FromRight };

// What a dialect's function step did with the current token.
enum class Step { NotMine, Read, Failed };

// A node of operator `kind` over its operands, which are moved into place: a chain of N
// operands costs N steps, not N squared copies. `field` is the member that holds the operator.
template <class Node, class Kind, class... Operands>
Node node(Kind Node::*field, Kind kind, Operands... operands) {
    Node n;
    n.*field = kind;
    n.args.reserve(sizeof...(Operands));
    (n.args.push_back(std::move(operands)), ...);
    return n;
}

// Every step returns the height of what it read: 0 for a leaf, one more than the highest
// operand for a node, as a reader counts the depth of a stored condition.
template <class Dialect>
class Parser {
public:
    using Node = typename Dialect::Node;

    explicit Parser(TokenStream& in) : m_in(in) {}

    bool expr(Node& out, int& height) {
        if (!relation(out, height))
            return false;
        if constexpr (Dialect::kChain == Chain::FromLeft) {
            while (isWord(m_in.cur(), "AND") || isWord(m_in.cur(), "OR")) {
                const Op op = isWord(m_in.cur(), "AND") ? Op::And : Op::Or;
                const int line = m_in.cur().line;
                m_in.advance();
                Node rhs;
                int rhsHeight = 0;
                if (!relation(rhs, rhsHeight) ||
                    !join(op, out, height, std::move(rhs), rhsHeight, line))
                    return false;
            }
            return true;
        } else {
            // Every operand is read before the chain is folded from the right.
            std::vector<std::pair<Node, int>> operands;
            std::vector<std::pair<Op, int>> operators; // with the line of each
            operands.emplace_back(std::move(out), height);
            while (isWord(m_in.cur(), "AND") || isWord(m_in.cur(), "OR")) {
                operators.emplace_back(isWord(m_in.cur(), "AND") ? Op::And : Op::Or,
                                       m_in.cur().line);
                m_in.advance();
                Node next;
                int nextHeight = 0;
                if (!relation(next, nextHeight))
                    return false;
                operands.emplace_back(std::move(next), nextHeight);
            }
            out = std::move(operands.back().first);
            height = operands.back().second;
            for (std::size_t i = operators.size(); i-- > 0;) {
                Node rhs = std::move(out);
                out = std::move(operands[i].first);
                const int rhsHeight = height;
                height = operands[i].second;
                if (!join(operators[i].first, out, height, std::move(rhs), rhsHeight,
                          operators[i].second))
                    return false;
            }
            return true;
        }
    }

private:
    template <class... Operands>
    static Node make(Op op, Operands... operands) {
        return node(Dialect::kKind, Dialect::kOperators[static_cast<int>(op)],
                    std::move(operands)...);
    }

    // Makes `out` the node `op` over `out` and `rhs`, one level above the higher of them;
    // `line` is where the operator stands.
    bool join(Op op, Node& out, int& height, Node rhs, int rhsHeight, int line) {
        out = make(op, std::move(out), std::move(rhs));
        height = 1 + std::max(height, rhsHeight);
        return withinHeight(height, line);
    }

    // A tree of `height` above its leaves; `line` is where the operator that makes it stands.
    bool withinHeight(int height, int line) {
        return withinDepth(height + Dialect::kLeafDepth, line);
    }

    // `line` is where the operator that passes the limit stands.
    bool withinDepth(int depth, int line) {
        if (depth <= Dialect::kMaxDepth)
            return true;
        return m_in.failAtLine(line, "the condition nests deeper than " +
                                         std::to_string(Dialect::kMaxDepth) + " levels");
    }

    // Brackets and NOT recurse; the count of them open bounds the parser's stack.
    struct Nested {
        int& depth;
        explicit Nested(int& d) : depth(++d) {}
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;
        ~Nested() { --depth; }
    };

    bool relation(Node& out, int& height) {
        if (!unary(out, height))
            return false;
        static constexpr std::pair<const char*, Op> kOps[] = {
            {"=", Op::Equal}, {"<>", Op::NotEqual},     {">", Op::Greater},
            {"<", Op::Less},  {">=", Op::GreaterEqual}, {"<=", Op::LessEqual}};
        for (const auto& [symbol, op] : kOps) {
            if (isSymbol(m_in.cur(), symbol)) {
                const int line = m_in.cur().line;
                m_in.advance();
                Node rhs;
                int rhsHeight = 0;
                return unary(rhs, rhsHeight) &&
                       join(op, out, height, std::move(rhs), rhsHeight, line);
            }
        }
        return true;
    }

    bool unary(Node& out, int& height) {
        height = 0;
        const Token& t = m_in.cur();
        if (isWord(t, "NOT")) {
            const int line = t.line;
            const Nested nested(m_nesting);
            if (!withinDepth(m_nesting, line))
                return false;
            m_in.advance();
            Node arg;
            if (!unary(arg, height))
                return false;
            out = make(Op::Not, std::move(arg));
            return withinHeight(++height, line);
        }
        if (const Step step = Dialect::function(m_in, out, height); step != Step::NotMine)
            return step == Step::Read;
        if (isSymbol(t, "(")) {
            const Nested nested(m_nesting);
            if (!withinDepth(m_nesting, t.line))
                return false;
            m_in.advance();
            return expr(out, height) && m_in.expectSymbol(")");
        }
        if (t.kind == TokenKind::String)
            return Dialect::string(m_in, out);
        if (t.kind == TokenKind::Number)
            return Dialect::number(m_in, out);
        if (t.kind == TokenKind::Word && !Dialect::isKeyword(t)) {
            const long long id = Dialect::variableId(t.text);
            if (id < 0)
                return m_in.fail(t, "unknown variable name", knownVariables());
            out = Dialect::variable(id);
            m_in.advance();
            return true;
        }
        return m_in.fail(m_in.cur(), "incorrect condition format", Dialect::kHelp);
    }

    TokenStream& m_in;
    int m_nesting = 0;
};

// Reads one condition from the current token on.
template <class Dialect>
bool parse(TokenStream& in, typename Dialect::Node& out) {
    int height = 0;
    return Parser<Dialect>(in).expr(out, height);
}

} // namespace bw::sis::condition
