/*
 * Turns the text of a package script into a Package by recursive descent over a token list lexed
 * in one go. parsePackage runs a one-shot Parser, whose statement() picks a production by the
 * current token; each production consumes its tokens and adds to the package being built. A
 * production that fails records an error and returns false, and that false travels up to end the
 * parse, so at most one fault is reported. Names, dependencies and language blocks are sized by
 * the language list, so it has to be settled before them. Source files are located on the host
 * while parsing, through resolveSource.
 */
#include "packager/pkgparser.h"

#include "packager/pkglexer.h"
#include "packager/pkgtext.h"

#include <array>
#include <fstream>
#include <system_error>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;

// Words that cannot serve as a language code or a variable name. languages() and factor() both
// consult isKeyword(), so a stray AND where an operand belongs is reported as a malformed
// condition and not as an unknown variable.
constexpr const char* kKeywords[] = {"IF",     "ELSEIF", "ELSE", "ENDIF", "EXISTS", "DEVCAP",
                                     "APPCAP", "NOT",    "AND",  "OR",    "TYPE",   "KEY"};

// Folds only a to z, by the fixed distance of 32 (97 becomes 65). Every other character, accented
// letters included, passes unchanged and so has to match exactly.
char16_t upper(char16_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 32) : c;
}

// Compares UTF-16 text with a byte string. The cast to unsigned char keeps a byte such as 0xE9 at
// 0xE9; where char is signed, it would otherwise widen to 0xFFE9 and never match.
bool equalsIgnoreCase(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool isKeyword(const Token& t) {
    for (const char* k : kKeywords)
        if (isWord(t, k))
            return true;
    return false;
}

// Builds the help text for a bad language. Empty table slots have no name to show, and IF is left
// out because languages() refuses it as a keyword and takes that language only by number.
std::string knownLanguages() {
    std::string s = "known languages:";
    for (const char* code : kLanguageCodes)
        if (*code != '\0' && std::string_view(code) != "IF")
            s += std::string(" ") + code;
    return s + " (or a number 0 to 1000)";
}

// optionN is added by hand because it is a pattern that variableId() works out, not a row of the
// table.
std::string knownVariables() {
    std::string s = "known variables:";
    for (const AttributeName& v : kAttributeNames)
        s += std::string(" ") + v.name;
    return s + " optionN";
}

// Cuts after the last separator of either kind, whatever the host uses: both "dir\a.txt" and
// "dir/a.txt" give "a.txt". Text without a separator is returned whole.
std::u16string baseName(std::u16string_view path) {
    const std::size_t cut = path.find_last_of(u"\\/");
    return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

// The length test comes first because size() - 4 would wrap around for shorter text.
bool endsWithSis(std::u16string_view path) {
    return path.size() >= 4 && equalsIgnoreCase(path.substr(path.size() - 4), ".sis");
}

// The error_code overload makes a missing or unreadable path count as "no" where the other
// overload would throw, so resolveSource can simply go on to its next candidate.
bool isRegularFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// One flag of a file line's options, as the parser accepts it.
struct Flag {
    const char* shortName;
    const char* longName;
    // Either a bit for PackageLine::details or the number of an enumerator. Holding both as a
    // plain integer lets one struct and one lookup serve all the tables; callers cast back to the
    // enum where they need it.
    std::uint32_t value;
};

// A text file takes at most one of these, and it is assigned to the line's details.
constexpr Flag kTextFlags[] = {{"TC", "TEXTCONTINUE", kTextContinue},
                               {"TS", "TEXTSKIP", kTextSkip},
                               {"TA", "TEXTABORT", kTextAbort},
                               {"TE", "TEXTEXIT", kTextExit}};
constexpr Flag kRunFlags[] = {{"RI", "RUNINSTALL", kRunInstall},
                              {"RR", "RUNREMOVE", kRunRemove},
                              {"RB", "RUNBOTH", kRunBoth}};
// Unlike the tables above, these are combined with OR, so a line may carry both next to its run
// option.
constexpr Flag kEndFlags[] = {{"RS", "RUNSENDEND", kRunSendEnd}, {"RW", "RUNWAITEND", kRunWaitEnd}};
// FileType::Component has no row, since it comes from an '@' statement and cannot be asked for as
// an option.
constexpr Flag kFileTypes[] = {{"FF", "FILE", static_cast<std::uint32_t>(FileType::File)},
                               {"FT", "FILETEXT", static_cast<std::uint32_t>(FileType::Text)},
                               {"FR", "FILERUN", static_cast<std::uint32_t>(FileType::Run)},
                               {"FN", "FILENULL", static_cast<std::uint32_t>(FileType::Null)},
                               {"FM", "FILEMIME", static_cast<std::uint32_t>(FileType::Mime)}};
constexpr Flag kTypes[] = {{"SA", "SISAPP", static_cast<std::uint32_t>(PackageType::App)},
                           {"SY", "SISSYSTEM", static_cast<std::uint32_t>(PackageType::System)},
                           {"SO", "SISOPTION", static_cast<std::uint32_t>(PackageType::Option)},
                           {"SC", "SISCONFIG", static_cast<std::uint32_t>(PackageType::Config)},
                           {"SP", "SISPATCH", static_cast<std::uint32_t>(PackageType::Patch)},
                           {"SU", "SISUPGRADE", static_cast<std::uint32_t>(PackageType::Upgrade)}};

// N is deduced from the array, so a table can grow without a count to update. The result points
// into a constant table and stays valid; null means the token names none of its flags.
template <std::size_t N>
const Flag* findFlag(const Token& t, const Flag (&flags)[N]) {
    for (const Flag& f : flags)
        if (isWord(t, f.shortName) || isWord(t, f.longName))
            return &f;
    return nullptr;
}

// Holds the cursor and the half-built package. Each production starts with the cursor on its first
// token and, on success, leaves it just past its last one. On failure the cursor may stand
// anywhere, which is harmless because nothing is parsed afterwards.
class Parser {
public:
    // The token list does not change after this, so a reference taken from cur() stays good across
    // advance(); many productions rely on that. The settings are kept by reference and must
    // outlive the parser.
    Parser(std::u16string_view text, const ParseSettings& settings)
        : m_tokens(lexPackage(text)), m_settings(settings) {}

    // Reads statements up to the End token, then makes the one check that needs the whole script.
    // It can be called only once, because finish() moves the results out.
    ParseResult run() {
        while (cur().kind != TokenKind::End)
            if (!statement(true))
                return finish();
        // These three types must name the package they belong to, which shares their own UID. With
        // uid 500 and TYPE=SP, some dependency line has to start with (500). The check waits until
        // the end because dependencies follow the header, and it reports the header's line as
        // there is no better one.
        if (m_haveHeader &&
            (m_package.type == PackageType::Config || m_package.type == PackageType::Patch ||
             m_package.type == PackageType::Upgrade)) {
            bool found = false;
            for (const Dependency& d : m_package.dependencies)
                found = found || d.uid == m_package.uid;
            if (!found)
                failAtLine(m_headerLine, "missing main component dependency");
        }
        return finish();
    }

private:
    // Success is defined as an empty error list, so ok has to be worked out before the list is
    // moved away. After a failure the result keeps a default package, and a half-read one never
    // gets out.
    ParseResult finish() {
        ParseResult r;
        r.ok = m_errors.empty();
        r.errors = std::move(m_errors);
        if (r.ok)
            r.package = std::move(m_package);
        return r;
    }

    const Token& cur() const { return m_tokens[m_pos]; }
    // Stays on the last token instead of running past it, which keeps cur() within the list
    // however often this is called. The list must hold at least one token.
    void advance() {
        if (m_pos + 1 < m_tokens.size())
            ++m_pos;
    }

    // Keeps the first error only; later calls change nothing. The optional help becomes a second
    // entry without the file and line prefix. A message looks like "demo.pkg(12) : error: unknown
    // line". The result is false in every case, so callers can return it directly.
    bool failAtLine(int line, const std::string& message, const std::string& help = {}) {
        if (m_errors.empty()) {
            m_errors.push_back(m_settings.pkgName + "(" + std::to_string(line) +
                               ") : error: " + message);
            if (!help.empty())
                m_errors.push_back(help);
        }
        return false;
    }
    // A lexical fault in the token outranks what the parser wanted to say about it.
    bool fail(const Token& at, const std::string& message, const std::string& help = {}) {
        if (at.kind == TokenKind::Error)
            return failAtLine(at.line, toUtf8(at.text));
        return failAtLine(at.line, message, help);
    }
    bool mismatch(const std::string& expected) {
        return fail(cur(), "unexpected text (expected " + expected + ", read " +
                               describeToken(cur()) + ")");
    }

    bool expectSymbol(std::string_view s) {
        if (!isSymbol(cur(), s))
            return mismatch("'" + std::string(s) + "'");
        advance();
        return true;
    }
    // The line number is taken before advancing, while the string is still current. Callers keep
    // it for faults found only later, such as a missing file, so that the message points at the
    // string even when the statement spans several lines.
    bool expectString(std::u16string& out, int* line = nullptr) {
        if (cur().kind != TokenKind::String)
            return mismatch("quoted string");
        out = cur().text;
        if (line)
            *line = cur().line;
        advance();
        return true;
    }
    bool expectNumber(std::uint32_t& out) {
        if (cur().kind != TokenKind::Number)
            return mismatch("numeric value");
        out = static_cast<std::uint32_t>(cur().number); // negatives as two's complement
        advance();
        return true;
    }
    // Reads through expectNumber and then narrows without an error: 65537 comes out as 1 and -1 as
    // 65535.
    bool expectNumber16(std::uint16_t& out) {
        std::uint32_t v = 0;
        if (!expectNumber(v))
            return false;
        out = static_cast<std::uint16_t>(v & 0xFFFF); // versions keep their low 16 bits
        return true;
    }
    // The optional counterpart of expectSymbol: when the symbol is absent it records no error and
    // leaves the cursor alone, which is how the comma-separated loops find their end.
    bool acceptSymbol(std::string_view s) {
        if (!isSymbol(cur(), s))
            return false;
        advance();
        return true;
    }

    // A new package line of `kind` at the current token.
    PackageLine lineHere(RecordType kind) const {
        PackageLine line;
        line.kind = kind;
        // Taken from the current token, so callers create the line before they advance past the
        // statement's first token.
        line.line = cur().line;
        return line;
    }

    bool needHeader() {
        if (!m_haveHeader)
            return fail(cur(), "the installation header has not been defined");
        return true;
    }

    // Chooses a production by the first token. Inside an IF block top is false, and then
    // languages, headers and dependencies fall through to "unknown line", because they describe
    // the whole package and cannot be conditional. Productions that rely on the header are guarded
    // by needHeader() ahead of the call, so the missing header is reported before anything in the
    // statement.
    bool statement(bool top) {
        const Token& t = cur();
        if (t.kind == TokenKind::Symbol && top) {
            if (isSymbol(t, "&"))
                return languages();
            if (isSymbol(t, "#"))
                return header();
            if (isSymbol(t, "("))
                return needHeader() && dependency();
            if (isSymbol(t, "*")) {
                if (!needHeader())
                    return false;
                return fail(t, "digital signatures are not supported");
            }
        }
        if (t.kind == TokenKind::String)
            return needHeader() && fileLine();
        if (isSymbol(t, "{"))
            return needHeader() && languageBlock();
        if (isSymbol(t, "@"))
            return needHeader() && component();
        if (isSymbol(t, "!"))
            return optionsLine();
        if (isSymbol(t, "+"))
            return needHeader() && capabilities();
        if (isWord(t, "IF"))
            return ifBlock();
        return fail(t, "unknown line");
    }

    bool languages() {
        // Every list read so far was read for the languages assumed until now.
        if (m_languagesSet || m_haveHeader || !m_package.lines.empty())
            return fail(cur(), "the languages have already been defined");
        advance();
        std::vector<std::uint16_t> codes;
        do {
            const Token& t = cur();
            // Stays at -1 for a keyword, an unknown word, a number outside 0 to 1000 or any other
            // kind of token, so the single test below covers all of them. A number is taken as it
            // stands, without a look at the table.
            int code = -1;
            if (t.kind == TokenKind::Word && !isKeyword(t))
                code = languageCode(t.text);
            else if (t.kind == TokenKind::Number && t.number >= 0 && t.number <= 1000)
                code = static_cast<int>(t.number);
            if (code < 0)
                return fail(t, "unknown language specified", knownLanguages());
            codes.push_back(static_cast<std::uint16_t>(code));
            advance();
        } while (acceptSymbol(","));
        m_package.languages = std::move(codes);
        m_languagesSet = true;
        return true;
    }

    // '{' followed by one string per language, separated by commas, and '}'.
    bool nameList(std::vector<std::u16string>& out) {
        if (!expectSymbol("{"))
            return false;
        // The language count fixes how many strings are read. With two languages, {"One","Two"}
        // fits; a third string fails at the comma, where '}' is expected, and a single one fails
        // at '}', where a comma is expected.
        out.assign(m_package.languages.size(), {});
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (i > 0 && !expectSymbol(","))
                return false;
            if (!expectString(out[i]))
                return false;
        }
        return expectSymbol("}");
    }

    bool header() {
        if (m_haveHeader)
            return fail(cur(), "installation header already found");
        // Remembered before the cursor moves, for the dependency check that run() makes after the
        // last statement.
        m_headerLine = cur().line;
        advance();
        Package& p = m_package;
        // The || chain is the grammar itself: operands run from left to right and the first
        // failure stops the rest, so their order must match the script's, as in
        // #{"Demo"},(500),1,2,3. Values go straight into the package, which finish() drops if the
        // parse fails.
        if (!nameList(p.names) || !expectSymbol(",") || !expectSymbol("(") ||
            !expectNumber(p.uid) || !expectSymbol(")") || !expectSymbol(",") ||
            !expectNumber16(p.major) || !expectSymbol(",") || !expectNumber16(p.minor) ||
            !expectSymbol(",") || !expectNumber(p.build))
            return false;
        while (acceptSymbol(",")) {
            const Token& t = cur();
            if (isWord(t, "IU") || isWord(t, "IUNICODE")) {
                p.options |= kOptUnicode;
            } else if (isWord(t, "SH") || isWord(t, "SHUTDOWNAPPS")) {
                p.options |= kOptShutdownApps;
            } else if (isWord(t, "NC") || isWord(t, "NOCOMPRESS")) {
                p.options |= kOptNoCompress;
            } else if (isWord(t, "TYPE")) {
                // After this step t still refers to the word TYPE, so the value has to be looked
                // up through cur(). The branch leaves the cursor on that value, and the advance()
                // shared by all the options then passes it.
                advance();
                if (!expectSymbol("="))
                    return false;
                const Flag* type = findFlag(cur(), kTypes);
                if (!type)
                    return fail(cur(), "invalid option");
                p.type = static_cast<PackageType>(type->value);
            } else {
                return fail(t, "invalid option");
            }
            advance();
        }
        // Set only once the complete header has been read; needHeader() and the duplicate checks
        // go by this flag.
        m_haveHeader = true;
        return true;
    }

    // statement() has already recognised the '(', so it is just skipped here and the sequence
    // starts at the UID. Major and minor keep 16 bits, the build number 32.
    bool dependency() {
        advance();
        Dependency d;
        if (!expectNumber(d.uid) || !expectSymbol(")") || !expectSymbol(",") ||
            !expectNumber16(d.major) || !expectSymbol(",") || !expectNumber16(d.minor) ||
            !expectSymbol(",") || !expectNumber(d.build) || !expectSymbol(",") ||
            !nameList(d.names))
            return false;
        m_package.dependencies.push_back(std::move(d));
        return true;
    }

    // The part after the destination: ',' file type and its options.
    bool fileOptions(PackageLine& line, bool multi) {
        // Without a comma the line keeps the file type and details it was created with.
        if (!acceptSymbol(","))
            return true;
        const Flag* type = findFlag(cur(), kFileTypes);
        // A null file has no source, so it is refused for a language block, whose whole point is
        // to list one source per language.
        if (!type || (multi && type->value == static_cast<std::uint32_t>(FileType::Null)))
            return fail(cur(), "invalid option");
        line.fileType = static_cast<FileType>(type->value);
        advance();
        switch (line.fileType) {
        case FileType::Text:
            if (acceptSymbol(",")) {
                const Flag* f = findFlag(cur(), kTextFlags);
                if (!f)
                    return fail(cur(), "invalid option");
                line.details = f->value;
                // Asking for a button drops the destination of a single text file:
                // "a.txt"-"c:\a.txt",FT,TC ends with an empty one, while plain FT keeps it. A
                // language block keeps its destination in both cases.
                if (!multi)
                    line.destination.clear();
                advance();
            }
            break;
        case FileType::Run: {
            if (!acceptSymbol(","))
                break;
            const Flag* f = findFlag(cur(), kRunFlags);
            if (!f)
                return fail(cur(), "invalid option");
            // Kept so that the error below names the run option's line, although endFlags() will
            // have moved the cursor on by then.
            const Token& runToken = cur();
            line.details = f->value;
            advance();
            if (!endFlags(line))
                return false;
            // Only RI may go without RW: FR,RI,RS passes, FR,RB,RS fails and FR,RB,RS,RW passes.
            // The test has to follow endFlags(), which is what adds the RW bit to details.
            if (f->value != kRunInstall && !(line.details & kRunWaitEnd))
                return fail(runToken, "RW/RUNWAITEND option required with RR/RUNREMOVE or "
                                      "RB/RUNBOTH options");
            break;
        }
        case FileType::Mime: {
            if (!expectSymbol(","))
                return false;
            std::u16string mime;
            const Token& mimeToken = cur();
            if (!expectString(mime))
                return false;
            // The MIME type is stored as bytes, one per character, so a character above 0xFF
            // cannot be held and is refused instead of being cut short.
            for (const char16_t c : mime) {
                if (c > 0xFF)
                    return fail(mimeToken, "invalid string");
                line.mime.push_back(static_cast<char>(c));
            }
            if (!endFlags(line))
                return false;
            break;
        }
        default:
            break;
        }
        // A comma still waiting here means an option too many after FF, FN or FT; the FR and FM
        // cases have already used up theirs. The error is placed on the token after the comma,
        // with the index held inside the list in case the comma is the last token.
        if (isSymbol(cur(), ","))
            return fail(m_tokens[m_pos + 1 < m_tokens.size() ? m_pos + 1 : m_pos],
                        "invalid option");
        return true;
    }

    // Any number of ", RS" and ", RW" after FR's run option or FM's MIME type.
    bool endFlags(PackageLine& line) {
        // Looks one token past the comma before consuming anything, so a bad option is reported at
        // its own position. The two advances then pass the comma and the flag. Order does not
        // matter, and a repeated flag sets the same bit again.
        while (isSymbol(cur(), ",")) {
            const Token& next = m_tokens[m_pos + 1 < m_tokens.size() ? m_pos + 1 : m_pos];
            const Flag* f = findFlag(next, kEndFlags);
            if (!f)
                return fail(next, "invalid option");
            advance();
            advance();
            line.details |= f->value;
        }
        return true;
    }

    // Gives a destination a drive when it has none. "\docs\a.txt" and "docs\a.txt" both become
    // "c:\docs\a.txt", while "e:\a.txt" and "!:\a.txt" stay as written. An empty destination is
    // allowed and stays empty.
    bool normaliseDestination(std::u16string& dest, int lineNo) {
        if (dest.empty())
            return true;
        if (dest[0] == ':')
            return failAtLine(lineNo, "Bad destination path for file.");
        const bool hasDrive = dest.size() >= 2 && dest[1] == ':' &&
                              ((upper(dest[0]) >= 'A' && upper(dest[0]) <= 'Z') || dest[0] == '!');
        if (hasDrive)
            return true;
        dest = (dest[0] == '\\' ? u"c:" : u"c:\\") + dest;
        return true;
    }

    // Depends on line.fileType, so fileOptions() has to run first. A null file still gets an
    // entry, an empty one, which keeps one source per written string. For the other types the host
    // path is where the data was found, and the name is the last part of the path as written.
    bool addSource(PackageLine& line, const std::u16string& written, int lineNo) {
        FileSource s;
        if (line.fileType != FileType::Null) {
            s.hostPath = written.empty() ? fs::path() : resolveSource(written, m_settings);
            if (s.hostPath.empty())
                return failAtLine(lineNo, "file not found: " + toUtf8(written));
            s.name = baseName(written);
        }
        line.sources.push_back(std::move(s));
        return true;
    }

    bool fileLine() {
        PackageLine line = lineHere(RecordType::File);
        std::u16string source;
        // Each string's own line is kept because the two may stand on different lines, and each
        // has its own later check.
        int sourceLine = 0;
        int destLine = 0;
        if (!expectString(source, &sourceLine) || !expectSymbol("-") ||
            !expectString(line.destination, &destLine) ||
            !normaliseDestination(line.destination, destLine) || !fileOptions(line, false))
            return false;
        // The lookup waits until the options are known: with FN the source is never searched for,
        // so a file that does not exist on the host is accepted.
        if (!addSource(line, source, sourceLine))
            return false;
        m_package.lines.push_back(std::move(line));
        return true;
    }

    // Reads one entry per language, with no commas between them, unlike nameList(). The first
    // token after '{' decides between embedded packages and plain files. Entries keep their order,
    // so sources[i] belongs to languages[i].
    bool languageBlock() {
        PackageLine line = lineHere(RecordType::MultiLanguageFile);
        advance();
        const std::size_t n = m_package.languages.size();
        if (isSymbol(cur(), "@")) {
            line.fileType = FileType::Component;
            // The names are collected first because the UID they are checked against comes only
            // after the closing brace. All the packages in the block must carry that same UID.
            std::vector<std::pair<std::u16string, int>> names;
            for (std::size_t i = 0; i < n; ++i) {
                std::u16string name;
                int nameLine = 0;
                if (!expectSymbol("@") || !expectString(name, &nameLine))
                    return false;
                names.emplace_back(std::move(name), nameLine);
            }
            if (!expectSymbol("}") || !expectSymbol(",") || !expectSymbol("(") ||
                !expectNumber(line.details) || !expectSymbol(")"))
                return false;
            for (const auto& [name, nameLine] : names)
                if (!addComponent(line, name, nameLine))
                    return false;
        } else {
            // Held back for a similar reason: the file type that addSource() needs comes after the
            // list.
            std::vector<std::pair<std::u16string, int>> sources;
            for (std::size_t i = 0; i < n; ++i) {
                std::u16string source;
                int sourceLine = 0;
                if (!expectString(source, &sourceLine))
                    return false;
                sources.emplace_back(std::move(source), sourceLine);
            }
            if (!expectSymbol("}") || !expectSymbol("-") || !expectString(line.destination) ||
                !fileOptions(line, true))
                return false;
            for (const auto& [source, sourceLine] : sources)
                if (!addSource(line, source, sourceLine))
                    return false;
        }
        m_package.lines.push_back(std::move(line));
        return true;
    }

    // Checks an embedded package before accepting it. The caller must have put the expected UID in
    // line.details, since it is compared here with the first four bytes of the file.
    bool addComponent(PackageLine& line, const std::u16string& written, int lineNo) {
        if (!endsWithSis(written))
            return failAtLine(lineNo, "component is not a SIS file");
        FileSource s;
        s.hostPath = resolveSource(written, m_settings);
        if (s.hostPath.empty())
            return failAtLine(lineNo, "file not found: " + toUtf8(written));
        s.name = baseName(written);
        std::ifstream in(s.hostPath, std::ios::binary);
        // Just long enough to reach the end of the installed-space field, so the rest of the
        // component is not loaded. It is zeroed because a shorter file fills only part of it.
        std::array<unsigned char, off::kMaxInstalledSpace + 4> head{};
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        // A file that cannot be opened reads zero bytes, so this one test covers both that case
        // and a file too short to hold a UID.
        if (got < 4)
            return failAtLine(lineNo, "failed to read file: " + toUtf8(written));
        // Reads a little-endian 32-bit value: the bytes 78 56 34 12 give 0x12345678. Widening each
        // byte before the shift keeps the top one from overflowing int.
        const auto word = [&](std::size_t at) {
            return std::uint32_t{head[at]} | std::uint32_t{head[at + 1]} << 8 |
                   std::uint32_t{head[at + 2]} << 16 | std::uint32_t{head[at + 3]} << 24;
        };
        if (word(0) != line.details)
            return failAtLine(lineNo, "UID in the embedded SIS file is not the same as the UID "
                                      "given in the package file.");
        // The space field is read only when the whole header part arrived and the second UID marks
        // a release 6 package. Otherwise componentSpace keeps its initial value and the component
        // is still accepted.
        if (got == head.size() && word(off::kUid2) == kUid2Release6)
            s.componentSpace = word(off::kMaxInstalledSpace);
        line.sources.push_back(std::move(s));
        return true;
    }

    // The single form of an embedded package is recorded as an ordinary file line that only its
    // file type sets apart.
    bool component() {
        PackageLine line = lineHere(RecordType::File);
        line.fileType = FileType::Component;
        advance();
        std::u16string name;
        int nameLine = 0;
        if (!expectString(name, &nameLine) || !expectSymbol(",") || !expectSymbol("(") ||
            !expectNumber(line.details) || !expectSymbol(")"))
            return false;
        if (!addComponent(line, name, nameLine))
            return false;
        m_package.lines.push_back(std::move(line));
        return true;
    }

    // Each braced list is one option, with its text in every language. With two languages,
    // !({"Maps","Cartes"},{"Help","Aide"}) gives two options of two texts each.
    bool optionsLine() {
        PackageLine line = lineHere(RecordType::Options);
        advance();
        if (!expectSymbol("("))
            return false;
        do {
            std::vector<std::u16string> texts;
            if (!nameList(texts))
                return false;
            line.options.push_back(std::move(texts));
        } while (acceptSymbol(","));
        if (!expectSymbol(")"))
            return false;
        m_package.lines.push_back(std::move(line));
        return true;
    }

    // The pairs join one list for the whole package, so several '+' statements add up.
    bool capabilities() {
        advance();
        if (!expectSymbol("("))
            return false;
        do {
            Capability c;
            if (!expectNumber(c.key) || !expectSymbol("=") || !expectNumber(c.value))
                return false;
            m_package.capabilities.push_back(c);
        } while (acceptSymbol(","));
        return expectSymbol(")");
    }

    // Shared by IF and ELSEIF. Nothing marks the end of a condition: expr() stops at the first
    // token that cannot continue it, and the next statement starts there. In IF option1=1 "a"-"b"
    // that token is the string "a".
    bool conditionLine(RecordType kind) {
        PackageLine line = lineHere(kind);
        advance();
        if (!expr(line.condition))
            return false;
        m_package.lines.push_back(std::move(line));
        return true;
    }

    // Writes the block as flat records in script order: If, its body, any ElseIf and Else parts,
    // EndIf. Nesting shows only in that order, so every If must get its EndIf. An inner IF comes
    // back here through statement() and consumes its own ENDIF.
    bool ifBlock() {
        if (!conditionLine(RecordType::If))
            return false;
        bool sawElse = false;
        for (;;) {
            const Token& t = cur();
            if (t.kind == TokenKind::End)
                return fail(t, "syntax error", "ENDIF expected");
            if (isWord(t, "ENDIF")) {
                m_package.lines.push_back(lineHere(RecordType::EndIf));
                advance();
                return true;
            }
            // Once ELSE has been seen, another ELSE or ELSEIF fails both tests and reaches
            // statement(), which rejects it as an unknown line.
            if (isWord(t, "ELSEIF") && !sawElse) {
                if (!conditionLine(RecordType::ElseIf))
                    return false;
                continue;
            }
            if (isWord(t, "ELSE") && !sawElse) {
                sawElse = true;
                m_package.lines.push_back(lineHere(RecordType::Else));
                advance();
                continue;
            }
            if (!statement(false))
                return false;
        }
    }

    bool badCondition() {
        return fail(cur(), "incorrect condition format",
                    "conditions: EXISTS(\"file\"), DEVCAP(n), APPCAP(n,n), NOT c, c AND c, "
                    "c OR c, (c), and a variable, number or string compared with = <> > < >= <=");
    }

    Expr node(ExprType type, std::vector<Expr> args) {
        Expr e;
        e.type = type;
        e.args = std::move(args);
        return e;
    }

    // AND and OR have equal rank and group from the left: a OR b AND c becomes And(Or(a, b), c).
    // Parentheses are needed for any other grouping.
    bool expr(Expr& out) {
        if (!relation(out))
            return false;
        while (isWord(cur(), "AND") || isWord(cur(), "OR")) {
            const ExprType type = isWord(cur(), "AND") ? ExprType::And : ExprType::Or;
            advance();
            Expr rhs;
            if (!relation(rhs))
                return false;
            // The tree so far becomes the left child. The argument list is complete before out is
            // assigned, so reusing out for the result is fine.
            out = node(type, {std::move(out), std::move(rhs)});
        }
        return true;
    }

    // Allows one comparison at most, and without an operator the operand passes through unchanged.
    // In a = b = c the second '=' is left for the caller, where the parse fails.
    bool relation(Expr& out) {
        if (!unary(out))
            return false;
        static constexpr std::pair<const char*, ExprType> kOps[] = {
            {"=", ExprType::Equal}, {"<>", ExprType::NotEqual},     {">", ExprType::Greater},
            {"<", ExprType::Less},  {">=", ExprType::GreaterEqual}, {"<=", ExprType::LessEqual}};
        for (const auto& [symbol, type] : kOps) {
            if (isSymbol(cur(), symbol)) {
                advance();
                Expr rhs;
                if (!unary(rhs))
                    return false;
                out = node(type, {std::move(out), std::move(rhs)});
                return true;
            }
        }
        return true;
    }

    bool numberNode(Expr& out) {
        out.type = ExprType::Number;
        return expectNumber(out.value);
    }

    // NOT takes just the next operand, so it binds tighter than a comparison: NOT a = b is read as
    // (NOT a) = b. The named tests turn their arguments into child nodes; APPCAP(500,2) becomes an
    // AppCap node with two Number children.
    bool unary(Expr& out) {
        if (isWord(cur(), "NOT")) {
            advance();
            Expr arg;
            if (!unary(arg))
                return false;
            out = node(ExprType::Not, {std::move(arg)});
            return true;
        }
        if (isWord(cur(), "EXISTS")) {
            advance();
            Expr arg;
            arg.type = ExprType::String;
            if (!expectSymbol("(") || !expectString(arg.text) || !expectSymbol(")"))
                return false;
            out = node(ExprType::Exists, {std::move(arg)});
            return true;
        }
        if (isWord(cur(), "DEVCAP")) {
            advance();
            Expr arg;
            if (!expectSymbol("(") || !numberNode(arg) || !expectSymbol(")"))
                return false;
            out = node(ExprType::DevCap, {std::move(arg)});
            return true;
        }
        if (isWord(cur(), "APPCAP")) {
            advance();
            Expr a;
            Expr b;
            if (!expectSymbol("(") || !numberNode(a) || !expectSymbol(",") || !numberNode(b) ||
                !expectSymbol(")"))
                return false;
            out = node(ExprType::AppCap, {std::move(a), std::move(b)});
            return true;
        }
        return factor(out);
    }

    bool factor(Expr& out) {
        const Token& t = cur();
        if (isSymbol(t, "(")) {
            advance();
            // Parentheses only steer the grouping and add no node of their own.
            return expr(out) && expectSymbol(")");
        }
        if (t.kind == TokenKind::String) {
            out.type = ExprType::String;
            out.text = t.text;
            advance();
            return true;
        }
        if (t.kind == TokenKind::Number)
            return numberNode(out);
        // Keywords are kept out so that they end in badCondition() with its summary of the valid
        // forms.
        if (t.kind == TokenKind::Word && !isKeyword(t)) {
            const long long id = variableId(t.text);
            if (id < 0)
                return fail(t, "unknown variable name", knownVariables());
            out.type = ExprType::Attribute;
            out.value = static_cast<std::uint32_t>(id);
            advance();
            return true;
        }
        return badCondition();
    }

    // Filled by the constructor and left unchanged, since productions hold references into it.
    std::vector<Token> m_tokens;
    std::size_t m_pos = 0;
    // Belongs to the caller of parsePackage.
    const ParseSettings& m_settings;
    Package m_package;
    // Empty as long as the parse is good; otherwise one message, perhaps followed by its help
    // text.
    std::vector<std::string> m_errors;
    bool m_languagesSet = false;
    bool m_haveHeader = false;
    int m_headerLine = 0;
};

} // namespace

ParseResult parsePackage(std::u16string_view text, const ParseSettings& settings) {
    return Parser(text, settings).run();
}

// Finds the host file for a path as written in the script and returns the first regular file met,
// or an empty path. Relative paths are tried against the working directory, then the search
// directory if there is one, then the script's own directory.
fs::path resolveSource(std::u16string_view written, const ParseSettings& settings) {
    std::vector<std::u16string> candidates{std::u16string(written)};
    // Scripts may use backslashes, which are ordinary characters on hosts with another separator.
    // The converted spelling is added second, so a file whose name really contains a backslash is
    // preferred.
    if (fs::path::preferred_separator != '\\' && written.find(u'\\') != std::u16string::npos) {
        std::u16string slashed(written);
        for (char16_t& c : slashed)
            if (c == '\\')
                c = '/';
        candidates.push_back(std::move(slashed));
    }
    for (const std::u16string& c : candidates) {
        fs::path p = pathFromText(c);
        if (p.is_absolute()) {
            if (isRegularFile(p))
                return p;
            // An absolute path is not joined to the base directories; only the other spelling is
            // left to try.
            continue;
        }
        std::vector<fs::path> bases{fs::path()};
        if (!settings.searchDir.empty())
            bases.push_back(settings.searchDir);
        bases.push_back(settings.pkgDir);
        for (const fs::path& base : bases) {
            const fs::path q = base.empty() ? p : base / p;
            if (isRegularFile(q)) {
                // Made absolute so that the result still holds if the working directory changes;
                // if that fails, the relative path that was found is used.
                std::error_code ec;
                const fs::path full = fs::absolute(q, ec);
                return ec ? q : full;
            }
        }
    }
    return {};
}

// Returns the index in the table, which is the language's number, or -1. The first match wins, and
// empty slots are skipped so that an empty name cannot match one.
int languageCode(std::u16string_view name) {
    // IF (24) lexes as the keyword, and the second SF (48) is shadowed by 11: both must be
    // given by number.
    for (std::size_t i = 0; i < std::size(kLanguageCodes); ++i)
        if (*kLanguageCodes[i] != '\0' && equalsIgnoreCase(name, kLanguageCodes[i]))
            return static_cast<int>(i);
    return -1;
}

// The return type is wider than 32 bits so that -1 can stand apart from every 32-bit id. Table
// names are tried first, then optionN: option3 gives kAttrOptionBase + 3.
long long variableId(std::u16string_view name) {
    for (const AttributeName& v : kAttributeNames)
        if (equalsIgnoreCase(name, v.name))
            return v.id;
    constexpr std::string_view kOption = "option";
    // Asks for one to nine characters after "option". Nine digits give at most 999999999, so the
    // sum below cannot overflow, and the bare word "option" does not qualify.
    if (name.size() > kOption.size() && name.size() <= kOption.size() + 9 &&
        equalsIgnoreCase(name.substr(0, kOption.size()), kOption)) {
        long long n = 0;
        for (const char16_t c : name.substr(kOption.size())) {
            if (c < '0' || c > '9')
                return -1;
            n = n * 10 + (c - '0');
        }
        // Keeps the id within 32 bits, because factor() stores it in a field of that size.
        if (kAttrOptionBase + n <= 0xFFFFFFFFLL)
            return kAttrOptionBase + n;
    }
    return -1;
}

} // namespace bw::sis
