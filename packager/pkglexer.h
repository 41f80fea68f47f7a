#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
};

// Every token of `text` up to and including End; a lexical fault ends the list with an Error
// token at the line of the fault.
std::vector<Token> lexPackage(std::u16string_view text);

// What a token is called in "expected ... read ..." messages.
std::string describeToken(const Token& token);

// Whether `token` is the word `keyword`, ignoring case (keyword in upper case).
bool isWord(const Token& token, std::string_view keyword);

// Whether `token` is the symbol `symbol`.
bool isSymbol(const Token& token, std::string_view symbol);

} // namespace bw::sis
