// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/script/pkgtokens.h"

#include "text/encoding.h"
#include "text/printable.h"

namespace bw::sis {

TokenStream::TokenStream(std::u16string_view text, const std::string& pkgName)
    : m_lexer(text), m_pkgName(printable(pkgName)) {
    // The first token is read at once, so cur() is valid before any advance().
    m_cur = m_lexer.next();
}

// Lexes at most one token past the current one and keeps it, so repeated calls return the same
// token until advance() takes it.
const Token& TokenStream::ahead() {
    if (!m_haveAhead) {
        m_ahead = m_lexer.next();
        m_haveAhead = true;
    }
    return m_ahead;
}

void TokenStream::advance() {
    // The kept token must be used up first: the lexer has already moved past it, and asking for a
    // new one would skip it.
    if (m_haveAhead) {
        m_cur = std::move(m_ahead);
        m_haveAhead = false;
    } else {
        m_cur = m_lexer.next();
    }
}

std::string TokenStream::located(int line, const char* kind, const std::string& message) const {
    return m_pkgName + "(" + std::to_string(line) + ") : " + kind + ": " + printable(message);
}

bool TokenStream::failAtLine(int line, const std::string& message, const std::string& help) {
    // Callers unwind through several failing steps, and the first error is the one nearest the
    // cause. The help line is stored as given, without position or printable().
    if (m_errors.empty()) {
        m_errors.push_back(located(line, "error", message));
        if (!help.empty())
            m_errors.push_back(help);
    }
    return false;
}

bool TokenStream::fail(const Token& at, const std::string& message, const std::string& help) {
    // The text of an Error token is the lexer's own message, so it replaces the parser's message
    // and the help is dropped.
    if (at.kind == TokenKind::Error)
        return failAtLine(at.line, toUtf8(at.text));
    return failAtLine(at.line, message, help);
}

bool TokenStream::mismatch(const std::string& expected) {
    return fail(cur(),
                "unexpected text (expected " + expected + ", read " + describeToken(cur()) + ")");
}

void TokenStream::warnAtLine(int line, const std::string& message) {
    m_warnings.push_back(located(line, "warning", message));
}

bool TokenStream::expectSymbol(std::string_view s) {
    if (!isSymbol(cur(), s))
        return mismatch("'" + std::string(s) + "'");
    advance();
    return true;
}

bool TokenStream::expectString(std::u16string& out, int* line) {
    if (cur().kind != TokenKind::String)
        return mismatch("quoted string");
    // The text is moved out of the current token, which is why the token is then passed at once.
    // The line has to be read before advance() replaces it.
    out = std::move(m_cur.text);
    if (line)
        *line = cur().line;
    advance();
    return true;
}

bool TokenStream::expectInRange(std::int64_t low, std::int64_t high, std::int64_t& out) {
    if (cur().kind != TokenKind::Number)
        return mismatch("numeric value");
    // The test is done in 64 bits, before the callers narrow the value: 65536 for a 16-bit field
    // fails here instead of becoming 0. On failure the token stays current and `out` is untouched.
    if (cur().number < low || cur().number > high)
        return fail(cur(), "number out of range (" + std::to_string(low) + " to " +
                               std::to_string(high) + "): " + spellingOf(cur()));
    out = cur().number;
    advance();
    return true;
}

bool TokenStream::expectNumber(std::uint32_t& out) {
    std::int64_t v = 0;
    if (!expectInRange(0, 0xFFFFFFFFLL, v))
        return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool TokenStream::expectSigned32(std::uint32_t& out) {
    std::int64_t v = 0;
    if (!expectInRange(-0x80000000LL, 0xFFFFFFFFLL, v))
        return false;
    // The cast keeps the low 32 bits, so -1 and 0xFFFFFFFF both give 0xFFFFFFFF, and -0x80000000
    // gives 0x80000000.
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool TokenStream::expectNumber16(std::uint16_t& out) {
    std::int64_t v = 0;
    if (!expectInRange(0, 0xFFFF, v))
        return false;
    out = static_cast<std::uint16_t>(v);
    return true;
}

// A mismatch consumes nothing and records no error, so the caller is free to try something else,
// unlike with expectSymbol.
bool TokenStream::acceptSymbol(std::string_view s) {
    if (!isSymbol(cur(), s))
        return false;
    advance();
    return true;
}

bool ScriptParser::stringList(std::vector<std::u16string>& out, std::size_t count) {
    if (!expectSymbol("{"))
        return false;
    // Earlier contents are dropped and the size is fixed up front: a list with too few or too many
    // strings fails at the symbol that doesn't fit. With a count of 0 only "{}" is accepted.
    out.assign(count, {});
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i > 0 && !expectSymbol(","))
            return false;
        if (!expectString(out[i]))
            return false;
    }
    return expectSymbol("}");
}

bool ScriptParser::signatureLine(const std::string& warning) {
    // The line is kept before the leading token is skipped, so the warning points to where the
    // statement starts even if it runs over several lines.
    const int line = cur().line;
    advance();
    std::u16string key;
    std::u16string certificate;
    if (!expectString(key) || !expectSymbol(",") || !expectString(certificate))
        return false;
    // Once this comma is read, the KEY part is required, so a trailing comma is an error.
    if (acceptSymbol(",")) {
        std::u16string password;
        if (!isWord(cur(), "KEY"))
            return fail(cur(), "invalid option");
        advance();
        if (!expectSymbol("=") || !expectString(password))
            return false;
    }
    // The warning comes only after the whole statement has been read; a malformed one yields just
    // its error. The three strings are dropped on return.
    m_in.warnAtLine(line, warning);
    return true;
}

} // namespace bw::sis
