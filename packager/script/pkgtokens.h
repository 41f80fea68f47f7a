// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/format/limits.h"
#include "packager/script/names.h"
#include "packager/script/pkglexer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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

    // The installation header: #{names},(uid),VERSION and its options. `version` reads the
    // version into `p` and `type` takes the token after "TYPE=" (see headerOptions); the line
    // of the header is kept for the checks made at the script's end.
    template <class Package, std::size_t N, class ReadVersion, class TypeStep>
    bool headerLine(Package& p, ReadVersion version, const Flag (&options)[N], std::uint32_t& flags,
                    TypeStep type) {
        if (m_haveHeader)
            return fail(cur(), "installation header already found");
        m_headerLine = cur().line;
        advance();
        if (!stringList(p.names, p.languages.size()) || !expectSymbol(",") || !expectSymbol("(") ||
            !expectNumber(p.uid) || !expectSymbol(")") || !expectSymbol(",") || !version(p) ||
            !headerOptions(options, flags, type))
            return false;
        m_haveHeader = true;
        return true;
    }

    // Reads the script to its end, a statement at a time, with `statement` (false to stop);
    // true when it ended with none of the IF blocks in `open` left open, and with a header.
    template <class Statement, class OpenIfs>
    bool statements(Statement statement, const OpenIfs& open) {
        while (cur().kind != TokenKind::End)
            if (!statement())
                return false;
        if (!open.empty())
            return fail(cur(), "syntax error", "ENDIF expected");
        return needHeader();
    }

    bool needHeader() {
        if (!m_haveHeader)
            return fail(cur(), "the installation header has not been defined");
        return true;
    }

    // &CODE,CODE,... after the current token. `code` reads one language at the current token
    // into its argument and moves past it, or returns false.
    template <class Code, class ReadCode>
    bool languageList(std::vector<Code>& out, ReadCode code) {
        advance();
        std::vector<Code> codes;
        do {
            const int line = cur().line;
            Code c{};
            if (!code(c))
                return false;
            codes.push_back(c);
            if (!withinCount(codes.size(), kMaxCount, line, "languages"))
                return false;
        } while (acceptSymbol(","));
        out = std::move(codes);
        return true;
    }

    // (uid),VERSION,{names} after the current token, with `close` ending the UID (")", or "]"
    // for a target device). `version` reads what stands between the UID and the names into
    // the dependency.
    template <class Dependency, class ReadVersion>
    bool dependencyLine(std::vector<Dependency>& list, std::string_view close,
                        std::size_t languages, ReadVersion version) {
        const int line = cur().line;
        advance();
        Dependency d;
        if (!expectNumber(d.uid) || !expectSymbol(close) || !expectSymbol(",") || !version(d) ||
            !expectSymbol(",") || !stringList(d.names, languages))
            return false;
        list.push_back(std::move(d));
        return withinCount(list.size(), kMaxCount, line, "dependencies");
    }

    // "name",(uid): an embedded package, the name with its line.
    bool componentRef(std::u16string& name, int& nameLine, std::uint32_t& uid) {
        return expectString(name, &nameLine) && componentUid(uid);
    }

    // {@"a.sis" @"b.sis" ...},(uid) after the '{': one embedded package per language.
    bool componentNames(std::size_t languages, std::vector<std::pair<std::u16string, int>>& out,
                        std::uint32_t& uid) {
        for (std::size_t i = 0; i < languages; ++i) {
            std::u16string name;
            int nameLine = 0;
            if (!expectSymbol("@") || !expectString(name, &nameLine))
                return false;
            out.emplace_back(std::move(name), nameLine);
        }
        return expectSymbol("}") && componentUid(uid);
    }

    // What a parser returns: the package when the script was read without an error.
    template <class Result, class Package>
    Result finishWith(Package& package) {
        Result r;
        r.ok = !m_in.failed();
        r.errors = m_in.takeErrors();
        r.warnings = m_in.takeWarnings();
        if (r.ok)
            r.package = std::move(package);
        return r;
    }

    TokenStream m_in;
    bool m_haveHeader = false;
    int m_headerLine = 0;

private:
    bool componentUid(std::uint32_t& uid) {
        return expectSymbol(",") && expectSymbol("(") && expectNumber(uid) && expectSymbol(")");
    }
};

} // namespace bw::sis
