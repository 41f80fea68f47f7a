/*
 * Turns script text into a flat token list in one forward pass. lexPackage runs a Lexer, whose
 * run() calls next() until it gets an End or Error token, so one of these closes the list. The
 * scanning methods share m_pos and m_line; scanNumber and escapeAt only measure, and their callers
 * move m_pos. The Lexer views the text without owning it, while the tokens hold their own copies.
 * describeToken, isWord and isSymbol then inspect single finished tokens.
 */
#include "packager/pkglexer.h"

#include "packager/pkgtext.h"

namespace bw::sis {
namespace {

bool isDigit(char16_t c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char16_t c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isLetter(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
int hexValue(char16_t c) {
    if (isDigit(c))
        return c - '0';
    // Setting bit 0x20 folds A-F onto a-f: 'B' (0x42) becomes 0x62, giving 11. The caller must
    // have checked isHexDigit.
    return (c | 0x20) - 'a' + 10;
}

// Values beyond the 32-bit range cannot be stored anywhere in a package.
constexpr std::int64_t kMinNumber = -0x80000000LL;
constexpr std::int64_t kMaxNumber = 0xFFFFFFFFLL;

class Lexer {
public:
    explicit Lexer(std::u16string_view text) : m_text(text) {
        if (!m_text.empty() && m_text[0] == 0xFEFF)
            m_pos = 1;
    }

    std::vector<Token> run() {
        std::vector<Token> tokens;
        for (;;) {
            Token t = next();
            const TokenKind kind = t.kind;
            tokens.push_back(std::move(t));
            if (kind == TokenKind::End || kind == TokenKind::Error)
                return tokens;
        }
    }

private:
    // Gives 0 past the end, which matches no character class, so scanning loops stop there. A real
    // NUL in the text looks the same; atEnd() tells them apart.
    char16_t peek(std::size_t ahead = 0) const {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : char16_t{0};
    }
    bool atEnd(std::size_t ahead = 0) const { return m_pos + ahead >= m_text.size(); }

    void skipBlanks() {
        while (!atEnd()) {
            const char16_t c = peek();
            if (c == '\n') {
                ++m_line;
                ++m_pos;
            } else if (c == '\r') {
                // In a CR LF pair the LF counts the line, so CR counts only when it stands alone.
                if (peek(1) != '\n')
                    ++m_line;
                ++m_pos;
            } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (c == ';') {
                // Stops before the line break, so that the outer loop counts it.
                while (!atEnd() && peek() != '\n' && peek() != '\r')
                    ++m_pos;
            } else {
                return;
            }
        }
    }

    Token error(int line, const char* message) {
        Token t;
        t.kind = TokenKind::Error;
        t.line = line;
        t.text = fromUtf8(message);
        return t;
    }

    // Reads digits at m_pos + start (0x-hex or decimal); returns how many characters it took,
    // 0 when there is no number there. Sets `overflow` when the value leaves the 32-bit range.
    std::size_t scanNumber(std::size_t start, std::int64_t& value, bool& overflow) const {
        std::size_t i = start;
        value = 0;
        overflow = false;
        const auto at = [&](std::size_t k) {
            return m_pos + k < m_text.size() ? m_text[m_pos + k] : char16_t{0};
        };
        // Needs a hex digit after the x: "0xg" scans as the number 0, and "xg" is left for the
        // next token.
        if (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X') && isHexDigit(at(i + 2))) {
            i += 2;
            while (isHexDigit(at(i))) {
                value = value * 16 + hexValue(at(i));
                // Clamping keeps `value` from overflowing 64 bits however many digits follow; the
                // whole run is still consumed and `overflow` stays set.
                if (value > kMaxNumber)
                    overflow = true, value = kMaxNumber;
                ++i;
            }
            return i - start;
        }
        while (isDigit(at(i))) {
            value = value * 10 + (at(i) - '0');
            if (value > kMaxNumber)
                overflow = true, value = kMaxNumber;
            ++i;
        }
        return i - start;
    }

    // The length of a "<n>" escape at m_pos, or 0 when the '<' is an operator.
    std::size_t escapeAt(std::int64_t& value, bool& overflow) const {
        if (peek() != '<')
            return 0;
        const std::size_t digits = scanNumber(1, value, overflow);
        // The number must touch both brackets: "<13>" gives length 4, while "<13" and "< 13>" give
        // 0.
        if (digits == 0 || peek(1 + digits) != '>')
            return 0;
        return digits + 2;
    }

    Token next() {
        skipBlanks();
        Token t;
        t.line = m_line;
        if (atEnd()) {
            t.kind = TokenKind::End;
            return t;
        }
        const char16_t c = peek();
        std::int64_t value = 0;
        bool overflow = false;
        // Escapes are tried before symbols, or the '<' of "<10>" would be taken as an operator.
        if (c == '"' || escapeAt(value, overflow) != 0)
            return stringToken();
        // A sign joins the number only when a digit follows directly, whatever came before: "3-1"
        // gives 3 and -1, but "3 - 1" gives three tokens.
        if (isDigit(c) || ((c == '+' || c == '-') && isDigit(peek(1)))) {
            const std::size_t sign = isDigit(c) ? 0 : 1;
            const std::size_t len = scanNumber(sign, value, overflow);
            m_pos += sign + len;
            // Accepts the signed and unsigned 32-bit ranges together: -2147483648 and 4294967295
            // pass, -2147483649 fails.
            if (overflow || (c == '-' && -value < kMinNumber))
                return error(t.line, "number out of range");
            t.kind = TokenKind::Number;
            t.number = c == '-' ? -value : value;
            return t;
        }
        if (isLetter(c)) {
            t.kind = TokenKind::Word;
            while (isLetter(peek()) || isDigit(peek()) || peek() == '_')
                t.text.push_back(m_text[m_pos++]);
            return t;
        }
        t.kind = TokenKind::Symbol;
        t.text.push_back(c);
        ++m_pos;
        // m_pos is already past `c`, so peek() is the second character of a possible "<=", "<>" or
        // ">=".
        if ((c == '<' && (peek() == '=' || peek() == '>')) || (c == '>' && peek() == '=')) {
            t.text.push_back(peek());
            ++m_pos;
        }
        return t;
    }

    // Quoted strings and escapes written directly against each other make one string.
    Token stringToken() {
        Token t;
        t.kind = TokenKind::String;
        t.line = m_line;
        // Blanks are not skipped between parts: "a"<10>"b" is one string with a line feed inside,
        // but "a" "b" is two tokens. A quote character has to be written as <34>.
        for (;;) {
            if (peek() == '"') {
                const int startLine = m_line;
                ++m_pos;
                while (!atEnd() && peek() != '"' && peek() != '\n' && peek() != '\r')
                    t.text.push_back(m_text[m_pos++]);
                if (peek() != '"')
                    return error(startLine, "invalid string");
                ++m_pos;
                continue;
            }
            std::int64_t value = 0;
            bool overflow = false;
            const std::size_t len = escapeAt(value, overflow);
            if (len == 0)
                return t;
            m_pos += len;
            // The value must fit one char16_t, and 0x80 to 0x9F is refused: <127> and <160> pass,
            // <128> does not.
            if (overflow || value > 0xFFFF || (value >= 0x80 && value <= 0x9F))
                return error(m_line, "invalid UNICODE character value");
            t.text.push_back(static_cast<char16_t>(value));
        }
    }

    std::u16string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
};

} // namespace

std::vector<Token> lexPackage(std::u16string_view text) {
    return Lexer(text).run();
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
    return "'" + toUtf8(token.text) + "'";
}

bool isWord(const Token& token, std::string_view keyword) {
    if (token.kind != TokenKind::Word || token.text.size() != keyword.size())
        return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        char16_t c = token.text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char16_t>(c - 'a' + 'A');
        // Only the token is folded to upper case, so a keyword holding a lower-case letter never
        // matches.
        if (c != static_cast<unsigned char>(keyword[i]))
            return false;
    }
    return true;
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
