// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Splits a package script into tokens. Statements are token based, so newlines only separate
// tokens and count lines; comments run from ';' to the end of the line.
namespace bw::sis {

enum class TokenKind {
    End,    // end of the script
    Number, // decimal, or hex with 0x
    Word,   // a letter followed by letters, digits or '_'
    String, // quoted strings and <n> escapes written against each other
    Symbol, // one character, or one of >= <= <>
    Error   // a lexical fault; `text` holds the message
};

struct Token {
    TokenKind kind = TokenKind::End;
    int line = 1;
    std::u16string text;     // Word, String, Symbol; the message of an Error
    std::int64_t number = 0; // Number
    std::size_t begin = 0;   // where the token stands in the script, for messages
    std::size_t end = 0;
};

// Hands out the tokens of a script one at a time, so that a script costs its text and the
// tokens in hand, never a list of all of them. After End or an Error it gives that token again.
class Lexer {
public:
    explicit Lexer(std::u16string_view text);

    Token next();

    std::u16string_view text() const { return m_text; }

private:
    Token scan();
    char16_t peek(std::size_t ahead = 0) const {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : char16_t{0};
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    void skipBlanks();
    Token error(int line, const char* message) const;
    std::size_t scanNumber(std::size_t start, std::int64_t& value, bool& overflow) const;
    std::size_t escapeAt(std::int64_t& value, bool& overflow) const;
    Token stringToken();

    std::u16string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
    bool m_finished = false;
    Token m_last; // End or the Error, once reached
};

// What a token is called in "expected ... read ..." messages.
std::string describeToken(const Token& token);

// The token as it is written in `script`, shortened to `limit` characters, for messages.
std::string spelling(const Token& token, std::u16string_view script, std::size_t limit = 40);

// ASCII letters in upper case; everything else as it is.
inline char16_t asciiUpper(char16_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 'a' + 'A') : c;
}

// Whether `a` equals the ASCII text `b`, ignoring the case of ASCII letters.
bool equalsIgnoreCase(std::u16string_view a, std::string_view b);

// Whether `token` is the word `keyword`, ignoring case (keyword in upper case).
bool isWord(const Token& token, std::string_view keyword);

// Whether `token` is the symbol `symbol`.
bool isSymbol(const Token& token, std::string_view symbol);

} // namespace bw::sis
