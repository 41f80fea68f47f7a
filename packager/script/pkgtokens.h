// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/script/names.h"
#include "packager/script/pkglexer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The parser's view of a script: the current token, one token of look-ahead, and the
// diagnostics, each "PKGNAME(LINE) : error: MESSAGE" or "... : warning: ...".
namespace bw::sis {

class TokenStream {
public:
    TokenStream(std::u16string_view text, const std::string& pkgName);

    const Token& cur() const { return m_cur; }
    // The token after the current one.
    const Token& ahead();
    void advance();

    // The first error is kept (with its line of help, if any); later ones are dropped. Return
    // false, so that a parse step can end with `return fail(...)`.
    bool failAtLine(int line, const std::string& message, const std::string& help = {});
    // A lexical fault in the token outranks what the parser wanted to say about it.
    bool fail(const Token& at, const std::string& message, const std::string& help = {});
    bool mismatch(const std::string& expected);
    void warnAtLine(int line, const std::string& message);
    bool failed() const { return !m_errors.empty(); }

    bool expectSymbol(std::string_view s);
    bool expectString(std::u16string& out, int* line = nullptr);
    // A number of the field's range; one outside it is refused at its line, never wrapped.
    bool expectNumber(std::uint32_t& out);   // 0 to 0xFFFFFFFF: UIDs, build numbers
    bool expectNumber16(std::uint16_t& out); // 0 to 65535: versions
    // Any 32-bit value, negatives as two's complement: capability keys and values.
    bool expectSigned32(std::uint32_t& out);
    bool acceptSymbol(std::string_view s);

    // The token as written, made safe to show.
    std::string spellingOf(const Token& token) const { return spelling(token, m_lexer.text()); }

    std::vector<std::string> takeErrors() { return std::move(m_errors); }
    std::vector<std::string> takeWarnings() { return std::move(m_warnings); }

private:
    bool expectInRange(std::int64_t low, std::int64_t high, std::int64_t& out);
    std::string located(int line, const char* kind, const std::string& message) const;

    Lexer m_lexer;
    std::string m_pkgName; // already printable
    Token m_cur;
    Token m_ahead;
    bool m_haveAhead = false;
    std::vector<std::string> m_errors;
    std::vector<std::string> m_warnings;
};

// What both script parsers share: the token stream, short names for its steps, and the
// signature line, read and left out of the package with `warning`.
class ScriptParser {
protected:
    ScriptParser(std::u16string_view text, const std::string& pkgName) : m_in(text, pkgName) {}

    const Token& cur() const { return m_in.cur(); }
    void advance() { m_in.advance(); }
    bool failAtLine(int line, const std::string& message, const std::string& help = {}) {
        return m_in.failAtLine(line, message, help);
    }
    bool fail(const Token& at, const std::string& message, const std::string& help = {}) {
        return m_in.fail(at, message, help);
    }
    bool expectSymbol(std::string_view s) { return m_in.expectSymbol(s); }
    bool expectString(std::u16string& out, int* line = nullptr) {
        return m_in.expectString(out, line);
    }
    bool expectNumber(std::uint32_t& out) { return m_in.expectNumber(out); }
    bool acceptSymbol(std::string_view s) { return m_in.acceptSymbol(s); }

    // '{' followed by `count` strings, separated by commas, and '}'.
    bool stringList(std::vector<std::u16string>& out, std::size_t count);

    // *"key","certificate"[,KEY="password"]
    bool signatureLine(const std::string& warning);

    // Every count of the package is checked as it grows, so that a script beyond a limit is
    // refused at the line that passes it, before any source is read.
    bool withinCount(std::size_t count, std::uint32_t limit, int line, const char* what) {
        if (count <= limit)
            return true;
        return failAtLine(line, std::string("too many ") + what + " for a package (at most " +
                                    std::to_string(limit) + ")");
    }

    // (key=value,...) after the current token: pairs of 32-bit numbers, negatives as two's
    // complement. `add` takes each pair with its line and returns false to stop.
    template <class Add>
    bool keyValueList(Add add) {
        advance();
        if (!expectSymbol("("))
            return false;
        do {
            std::uint32_t key = 0;
            std::uint32_t value = 0;
            const int line = cur().line;
            if (!m_in.expectSigned32(key) || !expectSymbol("=") || !m_in.expectSigned32(value) ||
                !add(key, value, line))
                return false;
        } while (acceptSymbol(","));
        return expectSymbol(")");
    }

    // ({"text",...},{"text",...}) after the current token: the texts of each option, one per
    // language. `add` takes each option's texts with its line and returns false to stop.
    template <class Add>
    bool optionList(std::size_t languages, Add add) {
        advance();
        if (!expectSymbol("("))
            return false;
        do {
            std::vector<std::u16string> texts;
            const int line = cur().line;
            if (!stringList(texts, languages) || !add(std::move(texts), line))
                return false;
        } while (acceptSymbol(","));
        return expectSymbol(")");
    }

    // The options after the header's version: any number of ", NAME", each one of `options`
    // (its value OR-ed into `flags`) or TYPE=; `type` takes the token after "TYPE=", sets the
    // package's type and returns false when it refuses it.
    template <std::size_t N, class TypeStep>
    bool headerOptions(const Flag (&options)[N], std::uint32_t& flags, TypeStep type) {
        while (acceptSymbol(",")) {
            const Token& t = cur();
            if (const Flag* f = findFlag(t, options)) {
                flags |= f->value;
            } else if (isWord(t, "TYPE")) {
                advance();
                if (!expectSymbol("=") || !type(cur()))
                    return false;
            } else {
                return fail(t, "invalid option");
            }
            advance();
        }
        return true;
    }

    TokenStream m_in;
};

} // namespace bw::sis
