// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/script/pkglexer.h"

#include "text/encoding.h"
#include "text/printable.h"

#include <algorithm>

namespace bw::sis {
namespace {

// Cuts the UTF-16 script into tokens on demand. next calls scan, which skips blanks and comments
// and then chooses by the first characters between string, number, word and symbol. m_pos and
// m_line hold the reading place; scanNumber and escapeAt merely look ahead and leave moving m_pos
// to their callers. An End or Error token ends the reading. The free functions at the end compare
// tokens with keywords and symbols and render them for messages.
bool isDigit(char16_t c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char16_t c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isLetter(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Only for characters isHexDigit accepts: the 0x20 bit folds 'F' to 'f', giving 5 + 10 = 15.
int hexValue(char16_t c) {
    if (isDigit(c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Values beyond the 32-bit range cannot be stored anywhere in a package.
constexpr std::int64_t kMinNumber = -0x80000000LL;
constexpr std::int64_t kMaxNumber = 0xFFFFFFFFLL;
// Longer than every keyword, option, file type and variable name, so that a longer word still
// compares unequal to all of them.
constexpr std::size_t kLongestWord = 64;

} // namespace

Lexer::Lexer(std::u16string_view text) : m_text(text) {
    // A byte order mark is stepped over, not cut off, so token positions stay offsets into the
    // caller's whole text.
    if (!m_text.empty() && m_text[0] == 0xFEFF)
        m_pos = 1;
}

Token Lexer::next() {
    if (m_finished)
        return m_last;
    Token t = scan();
    if (t.kind == TokenKind::End || t.kind == TokenKind::Error) {
        m_finished = true;
        m_last = t;
    }
    return t;
}

void Lexer::skipBlanks() {
    while (!atEnd()) {
        const char16_t c = peek();
        if (c == '\n') {
            ++m_line;
            ++m_pos;
        } else if (c == '\r') {
            // CR LF counts once: the CR adds nothing and the LF that follows does. A lone CR is a
            // line end itself.
            if (peek(1) != '\n')
                ++m_line;
            ++m_pos;
        } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            ++m_pos;
        } else if (c == ';') {
            while (!atEnd() && peek() != '\n' && peek() != '\r')
                ++m_pos;
        } else {
            return;
        }
    }
}

Token Lexer::error(int line, const char* message) const {
    Token t;
    t.kind = TokenKind::Error;
    t.line = line;
    t.text = fromUtf8(message);
    t.begin = t.end = m_pos;
    return t;
}

// Reads digits at m_pos + start (0x-hex or decimal); returns how many characters it took, 0 when
// there is no number there. Sets `overflow` when the value leaves the 32-bit range.
std::size_t Lexer::scanNumber(std::size_t start, std::int64_t& value, bool& overflow) const {
    std::size_t i = start;
    value = 0;
    overflow = false;
    // The digit after the x is required: in 0xG only the 0 is a number, and xG is left as a word.
    if (peek(i) == '0' && (peek(i + 1) == 'x' || peek(i + 1) == 'X') && isHexDigit(peek(i + 2))) {
        i += 2;
        while (isHexDigit(peek(i))) {
            value = value * 16 + hexValue(peek(i));
            // Capping keeps the next multiplication far inside 64 bits however many digits follow;
            // `overflow` stays set and the remaining digits are still consumed.
            if (value > kMaxNumber)
                overflow = true, value = kMaxNumber;
            ++i;
        }
        return i - start;
    }
    while (isDigit(peek(i))) {
        value = value * 10 + (peek(i) - '0');
        if (value > kMaxNumber)
            overflow = true, value = kMaxNumber;
        ++i;
    }
    return i - start;
}

// The length of a "<n>" escape at m_pos, or 0 when the '<' is an operator.
std::size_t Lexer::escapeAt(std::int64_t& value, bool& overflow) const {
    if (peek() != '<')
        return 0;
    // Starts after the '<'. For <13> it finds 2 digits and a '>' behind them, so the length is 4;
    // in <5 without a '>' the '<' is an operator.
    const std::size_t digits = scanNumber(1, value, overflow);
    if (digits == 0 || peek(1 + digits) != '>')
        return 0;
    return digits + 2;
}

Token Lexer::scan() {
    skipBlanks();
    Token t;
    t.line = m_line;
    t.begin = m_pos;
    if (atEnd()) {
        t.kind = TokenKind::End;
        t.end = m_pos;
        return t;
    }
    const char16_t c = peek();
    std::int64_t value = 0;
    bool overflow = false;
    // Must come before the symbol branch, which would take the '<' of an escape as an operator.
    // The value is dropped here because stringToken reads the escape again.
    if (c == '"' || escapeAt(value, overflow) != 0)
        return stringToken();
    // A sign belongs to the number only with a digit right behind it; the '-' between two quoted
    // strings and the '+' before a capability list's bracket stay symbols.
    if (isDigit(c) || ((c == '+' || c == '-') && isDigit(peek(1)))) {
        const std::size_t sign = isDigit(c) ? 0 : 1;
        const std::size_t len = scanNumber(sign, value, overflow);
        m_pos += sign + len;
        // -2147483648 passes and -2147483649 does not, while positive values reach 4294967295.
        if (overflow || (c == '-' && -value < kMinNumber))
            return error(t.line, "number out of range");
        t.kind = TokenKind::Number;
        t.number = c == '-' ? -value : value;
        t.end = m_pos;
        return t;
    }
    if (isLetter(c)) {
        t.kind = TokenKind::Word;
        std::size_t end = m_pos;
        while (end < m_text.size() &&
               (isLetter(m_text[end]) || isDigit(m_text[end]) || m_text[end] == '_'))
            ++end;
        // No name of the language is longer; messages take the spelling from the script.
        t.text.assign(m_text.substr(m_pos, std::min<std::size_t>(end - m_pos, kLongestWord)));
        m_pos = end;
        t.end = m_pos;
        return t;
    }
    t.kind = TokenKind::Symbol;
    t.text.push_back(c);
    ++m_pos;
    if ((c == '<' && (peek() == '=' || peek() == '>')) || (c == '>' && peek() == '=')) {
        t.text.push_back(peek());
        ++m_pos;
    }
    t.end = m_pos;
    return t;
}

// Quoted strings and escapes written directly against each other make one string.
Token Lexer::stringToken() {
    Token t;
    t.kind = TokenKind::String;
    t.line = m_line;
    t.begin = m_pos;
    // The three parts "a"<34>"b" give a"b: a quote has to be written as an escape, since one
    // inside quotes ends the string.
    for (;;) {
        if (peek() == '"') {
            const int startLine = m_line;
            const std::size_t from = ++m_pos;
            while (!atEnd() && peek() != '"' && peek() != '\n' && peek() != '\r')
                ++m_pos;
            // Also true at the end of the script, where peek gives 0, and at a line end: a quoted
            // string cannot span lines.
            if (peek() != '"')
                return error(startLine, "invalid string");
            t.text.append(m_text.substr(from, m_pos - from));
            ++m_pos;
            continue;
        }
        std::int64_t value = 0;
        bool overflow = false;
        const std::size_t len = escapeAt(value, overflow);
        if (len == 0) {
            t.end = m_pos;
            return t;
        }
        m_pos += len;
        if (overflow || value > 0xFFFF || (value >= 0x80 && value <= 0x9F))
            return error(m_line, "invalid UNICODE character value");
        t.text.push_back(static_cast<char16_t>(value));
    }
}

std::string describeToken(const Token& token) {
    switch (token.kind) {
    case TokenKind::End:
        return "end of file";
    case TokenKind::Number:
        return "numeric value";
    case TokenKind::Word:
        return "alphanumeric value";
    case TokenKind::String:
        return "quoted string";
    case TokenKind::Symbol:
    case TokenKind::Error:
        break;
    }
    return "'" + printable(toUtf8(token.text)) + "'";
}

// `limit` counts UTF-16 units, not UTF-8 bytes. The text is taken from the script, so a word cut
// to kLongestWord is still shown from its full spelling.
std::string spelling(const Token& token, std::u16string_view script, std::size_t limit) {
    if (token.begin >= script.size() || token.end <= token.begin)
        return {};
    const std::size_t length = std::min(token.end, script.size()) - token.begin;
    std::string shown = toUtf8(script.substr(token.begin, std::min(length, limit)));
    if (length > limit)
        shown += "...";
    return printable(shown);
}

bool equalsIgnoreCase(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool isWord(const Token& token, std::string_view keyword) {
    // The kind is tested first, so a quoted "IF" is never taken for the keyword.
    return token.kind == TokenKind::Word && equalsIgnoreCase(token.text, keyword);
}

bool isSymbol(const Token& token, std::string_view symbol) {
    if (token.kind != TokenKind::Symbol || token.text.size() != symbol.size())
        return false;
    for (std::size_t i = 0; i < symbol.size(); ++i)
        if (token.text[i] != static_cast<unsigned char>(symbol[i]))
            return false;
    return true;
}

} // namespace bw::sis
