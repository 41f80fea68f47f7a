// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/script/sis9/parser.h"

#include "packager/format/limits.h"
#include "packager/script/names.h"
#include "packager/script/pkgdestinations.h"
#include "packager/script/pkgsources.h"
#include "packager/script/pkgtokens.h"
#include "packager/script/sis9/condition.h"
#include "packager/sis9/limits.h"
#include "packager/sis9/writer.h"
#include "text/encoding.h"

#include <optional>

namespace bw::sis9 {
namespace {

namespace fs = std::filesystem;

using bw::sis::isSymbol;
using bw::sis::isWord;
using bw::sis::Token;
using bw::sis::TokenKind;

using bw::sis::findFlag;
using bw::sis::Flag;
using bw::sis::PackageKind;

// The install type of each package kind, and the kinds only the releases before Symbian OS 9
// have.
std::optional<InstallType> installType(std::uint32_t kind) {
    switch (static_cast<PackageKind>(kind)) {
    case PackageKind::App:
        return InstallType::Application;
    case PackageKind::Patch:
        return InstallType::Patch;
    case PackageKind::PartialUpgrade:
        return InstallType::PartialUpgrade;
    case PackageKind::PreinstalledApp:
        return InstallType::PreinstalledApp;
    case PackageKind::PreinstalledPatch:
        return InstallType::PreinstalledPatch;
    // A kind without an install type here counts as one of the earlier releases: isEarlierType()
    // and header() both rest on that. A new package kind therefore needs a case of its own before
    // a Symbian OS 9 script can use it.
    default:
        return std::nullopt;
    }
}

// A word that is no package kind gives false here and in isLaterType() too, so the caller can tell
// an unknown type from one of the wrong generation.
bool isEarlierType(const Token& t) {
    const Flag* kind = findFlag(t, bw::sis::kPackageKinds);
    return kind && !installType(kind->value);
}

// A type only Symbian OS 9 has: one of its own but SA and SP.
bool isLaterType(const Token& t) {
    const Flag* kind = findFlag(t, bw::sis::kPackageKinds);
    // App and Patch are valid in both generations, so they must not settle the question for
    // detectGeneration(); it reads on until a token does.
    return kind && installType(kind->value) &&
           kind->value != static_cast<std::uint32_t>(PackageKind::App) &&
           kind->value != static_cast<std::uint32_t>(PackageKind::Patch);
}

// The order is part of the meaning: fileOptions() adds one to a value of the shared kFileKinds
// table to get a Kind, so value 0 becomes File and value 4 becomes Mime. None means that the
// options have named no file type yet.
enum class Kind { None, File, Text, Run, Null, Mime };
// What the shared option words stand for in a Symbian OS 9 package. Removing and both imply
// waiting for the program's end, as Symbian's own tool writes them.
constexpr std::uint32_t kTextOptions[] = {0, kTextSkip, kTextAbort, kTextExit};
// These three arrays are indexed by the value of a shared option word, so their entries must stay
// in the order of kTextButtons, kRunTimes and kRunEnds, and there must be one for each value those
// tables hold.
constexpr std::uint32_t kRunOptions[] = {kRunInstall, kRunRemove | kRunWaitEnd,
                                         kRunInstall | kRunRemove | kRunWaitEnd};
constexpr std::uint32_t kEndOptions[] = {kRunSendEnd, kRunWaitEnd};
// The header's NC is no flag of the package; it is kept apart from them here.
constexpr std::uint32_t kNoCompress = 0x100;
// IU carries the value 0: the word is accepted, but it sets no flag in the package.
constexpr Flag kHeaderOptions[] = {{"IU", "IUNICODE", 0},
                                   {"SH", "SHUTDOWNAPPS", kFlagShutdownApps},
                                   {"NR", "NONREMOVABLE", kFlagNonRemovable},
                                   {"RU", "ROMUPGRADE", kFlagRomUpgrade},
                                   {"NC", "NOCOMPRESS", kNoCompress}};

// Reads the script one statement at a time into m_package. The base class supplies the token
// stream and the line shapes, and many of its helpers take a lambda for the part that is
// particular to Symbian OS 9. A Parser must not be copied or moved, because m_blocks holds
// pointers into its own m_package.
class Parser : bw::sis::ScriptParser {
public:
    // The text is held as a view and the settings as a reference, so both must outlive the parser.
    // parsePackage() meets this by running the parser within a single expression.
    Parser(std::u16string_view text, const bw::sis::ParseSettings& settings)
        : ScriptParser(text, settings.pkgName), m_text(text), m_settings(settings) {
        // The root block lies at the bottom of the stack and stays there, since ENDIF pops a block
        // only while an IF is open. block() can therefore rely on a last element.
        m_blocks.push_back(&m_package.root);
    }

    ParseResult run() {
        // The vendor checks wait until the whole script has been read, because these lines may
        // stand anywhere outside an IF. They are skipped after a failed statement, so that the
        // first fault is the one reported.
        if (!statements([this] { return statement(); }, m_open))
            return finish();
        if (!m_haveVendors)
            failAtLine(m_headerLine, "the localised vendor names (%{\"Vendor\",...}) are missing: "
                                     "a Symbian OS 9 package needs them");
        else if (!m_haveUniqueVendor)
            failAtLine(m_headerLine, "the unique vendor name (:\"Vendor\") is missing: a "
                                     "Symbian OS 9 package needs it");
        return finish();
    }

private:
    ParseResult finish() { return finishWith<ParseResult>(m_package); }

    bool expectSigned(std::int32_t& out) {
        std::uint32_t v = 0;
        if (!m_in.expectSigned32(v))
            return false;
        // The cast keeps the 32 bits as they are: 0xFFFFFFFF comes out as -1.
        out = static_cast<std::int32_t>(v);
        return true;
    }

    bool mixed(const Token& t) {
        return fail(t, "this line is for the releases before Symbian OS 9 (read '" +
                           m_in.spellingOf(t) +
                           "'), but the package is built for Symbian OS 9: a script cannot "
                           "mix the two");
    }

    InstallBlock& block() { return *m_blocks.back(); }

    bool statement() {
        const Token& t = cur();
        // These lines describe the package as a whole, so they are recognised only outside an IF.
        // Within one, a line such as a dependency falls through to the unknown-line error at the
        // end. Languages, header, vendor and signature lines are the ones that do not ask for a
        // header first.
        if (m_open.empty() && t.kind == TokenKind::Symbol) {
            if (isSymbol(t, "&"))
                return languages();
            if (isSymbol(t, "#"))
                return header();
            if (isSymbol(t, "%"))
                return vendors();
            if (isSymbol(t, ":"))
                return uniqueVendor();
            if (isSymbol(t, "("))
                return needHeader() && dependency(false);
            if (isSymbol(t, "["))
                return needHeader() && dependency(true);
            if (isSymbol(t, "*"))
                return signature();
            if (isSymbol(t, "!"))
                return needHeader() && optionsLine();
            if (isSymbol(t, "+"))
                return needHeader() && properties();
            if (isSymbol(t, "="))
                return needHeader() && logo();
        }
        if (!m_open.empty()) {
            if (isWord(t, "ENDIF")) {
                // The two stacks shrink together: m_blocks always has one entry more than m_open.
                // Popping just one of them would send the statements that follow into the wrong
                // block.
                m_open.pop_back();
                m_blocks.pop_back();
                advance();
                return true;
            }
            // Once an ELSE has been seen, a further ELSEIF or ELSE matches neither test and ends
            // as an unknown line, so ELSE is the last branch of its IF.
            if (isWord(t, "ELSEIF") && !m_open.back().sawElse)
                return elseIf();
            if (isWord(t, "ELSE") && !m_open.back().sawElse) {
                m_open.back().sawElse = true;
                advance();
                ElseIfBlock branch;
                // An ELSE is stored as one more ELSEIF, with NOT applied to a default expression
                // as its condition. The model then needs no separate else branch, and openBranch()
                // serves both.
                branch.condition = Expression{ExprOp::Not, 0, {}, {Expression{}}};
                return openBranch(std::move(branch));
            }
        }
        if (t.kind == TokenKind::String)
            return needHeader() && fileLine();
        if (isSymbol(t, "{"))
            return needHeader() && languageBlock();
        if (isSymbol(t, "@"))
            return needHeader() && embedded();
        if (isWord(t, "IF"))
            return needHeader() && ifLine();
        return fail(t, "unknown line (read '" + m_in.spellingOf(t) + "')");
    }

    bool signature() {
        return signatureLine("signature lines are ignored: the package is written unsigned; "
                             "sign it with signsis");
    }

    bool languages() {
        // The languages must be settled before any list with one entry per language is read. If
        // they changed after the vendor names or the header, those lists would have the wrong
        // length.
        if (m_languagesSet || m_haveHeader || m_haveVendors)
            return fail(cur(), "the languages have already been defined");
        // A name or any number, either with a dialect.
        const bool read = languageList(m_package.languages, [&](std::uint32_t& code) {
            const Token& t = cur();
            const int line = t.line; // `t` moves on with the stream
            if (t.kind == TokenKind::Word) {
                const int known = bw::sis::languageCode(t.text);
                // A negative code marks an unknown name, so it has to be caught before the cast to
                // unsigned turns it into a large number that looks valid.
                if (known < 0)
                    return fail(t, "unknown language specified");
                code = static_cast<std::uint32_t>(known);
                advance();
            } else if (!expectNumber(code)) {
                return false;
            }
            return dialectOf(line, code);
        });
        m_languagesSet = read;
        return read;
    }

    // A dialect, on the language's line, by name or number: the language's code plus the
    // dialect's number (EN(1024) and 1(1024) are both 1025).
    bool dialectOf(int line, std::uint32_t& code) {
        // The line is compared because a '(' at the start of the next line opens a dependency.
        // Without the test, a languages line followed by a dependency would lose its bracket to a
        // dialect that is not there.
        if (cur().line != line || !acceptSymbol("("))
            return true;
        std::uint32_t dialect = 0;
        if (!expectNumber(dialect) || !expectSymbol(")"))
            return false;
        code += dialect;
        return true;
    }

    bool nameList(std::vector<std::u16string>& out) {
        // One string per language is asked for, which is why languages() refuses to run after
        // vendors().
        return stringList(out, m_package.languages.size());
    }

    // A part of a version in a dependency or target-device line: a number, or '*' for any.
    bool versionPart(std::int32_t& out) {
        if (acceptSymbol("*")) {
            // The asterisk is stored as -1, so 1,*,* is kept as major 1, minor -1 and build -1.
            out = -1;
            return true;
        }
        return expectSigned(out);
    }

    bool version(Version& v) {
        return versionPart(v.major) && expectSymbol(",") && versionPart(v.minor) &&
               expectSymbol(",") && versionPart(v.build);
    }

    bool header() {
        std::uint32_t options = 0;
        const bool read = headerLine(
            m_package, [&](Package& p) { return version(p.version); }, kHeaderOptions, options,
            [&](const Token& t) {
                // The earlier types are tested first for two reasons: they get the message about
                // mixing generations, and a kind that passes is sure to have an install type, so
                // the optional below can be dereferenced.
                if (isEarlierType(t))
                    return mixed(t);
                const Flag* kind = findFlag(t, bw::sis::kPackageKinds);
                if (!kind)
                    return fail(t, "invalid option");
                m_package.type = *installType(kind->value);
                return true;
            });
        // kNoCompress lies above the low eight bits and is masked out before the narrowing; it
        // reaches the package through the compress field instead.
        m_package.flags |= static_cast<std::uint8_t>(options & ~kNoCompress);
        if (options & kNoCompress)
            m_package.compress = false;
        return read;
    }

    bool vendors() {
        if (m_haveVendors)
            return fail(cur(), "the localised vendor names have already been defined");
        advance();
        m_haveVendors = true;
        return nameList(m_package.vendors);
    }

    bool uniqueVendor() {
        if (m_haveUniqueVendor)
            return fail(cur(), "the unique vendor name has already been defined");
        advance();
        m_haveUniqueVendor = true;
        return expectString(m_package.uniqueVendor);
    }

    // (uid),major,minor,build[~major,minor,build],{names}; [uid],... for a target device.
    bool dependency(bool target) {
        return dependencyLine(target ? m_package.targetDevices : m_package.dependencies,
                              target ? "]" : ")", m_package.languages.size(), [&](Dependency& d) {
                                  if (!version(d.from))
                                      return false;
                                  // Without a '~' there is no upper version: hasTo is false and
                                  // d.to is left untouched, so hasTo has to be looked at before
                                  // d.to is used.
                                  d.hasTo = acceptSymbol("~");
                                  return !d.hasTo || version(d.to);
                              });
    }

    bool optionsLine() {
        return optionList(
            m_package.languages.size(), [&](std::vector<std::u16string> texts, int line) {
                m_package.options.push_back(std::move(texts));
                return withinCount(m_package.options.size(), bw::sis::kMaxCount, line, "options");
            });
    }

    bool properties() {
        return keyValueList([&](std::uint32_t key, std::uint32_t value, int line) {
            // Keys and values arrive unsigned and are stored signed with the same bits, so
            // 0xFFFFFFFF becomes -1.
            m_package.properties.push_back(
                Property{static_cast<std::int32_t>(key), static_cast<std::int32_t>(value)});
            return withinCount(m_package.properties.size(), bw::sis::kMaxCount, line, "properties");
        });
    }

    // ="file","mime/type","target": the logo, shown while installing and installed at the
    // target when there is one.
    // Logo lines may repeat: each one's file is stored, the last one is the logo.
    bool logo() {
        // The previous logo is moved aside before the field is reset. Its file already has a data
        // index from resolve(), so the entry must be kept for that index to have an owner.
        if (m_package.hasLogo)
            m_package.earlierLogos.push_back(std::move(m_package.logo));
        m_package.logo = FileEntry{};
        advance();
        FileEntry& f = m_package.logo;
        f.line = cur().line;
        std::u16string source;
        int sourceLine = 0;
        int targetLine = 0;
        // The destination is read before it is checked, and the source is looked up last, so a
        // fault in the syntax or the target is reported ahead of a missing file.
        if (!expectString(source, &sourceLine) || !expectSymbol(",") || !expectString(f.mime) ||
            !expectSymbol(",") || !expectString(f.target, &targetLine) ||
            !checkDestination(f, targetLine, Kind::File))
            return false;
        // The logo is always run through its MIME type. An empty target adds nothing more; a
        // target adds the install operation to the same entry, so one copy of the data serves both
        // uses.
        f.operation = kOpRun | (f.target.empty() ? 0 : kOpInstall);
        f.options = kRunByMime | kRunInstall;
        f.readCapabilities = false;
        if (!resolve(f, source, sourceLine))
            return false;
        m_package.hasLogo = true;
        return true;
    }

    bool resolve(FileEntry& f, const std::u16string& written, int line) {
        // An empty name and a file that cannot be found both end as an empty path, and so share
        // one error message.
        f.hostPath = written.empty() ? fs::path() : bw::sis::resolveSource(written, m_settings);
        if (f.hostPath.empty())
            return failAtLine(line, missingSource(written));
        // Every file with data is one element of its data unit's array.
        if (m_package.dataFiles >= kMaxArrayElements)
            return tooMany(line, "files");
        // Indexes are handed out in the order in which files are resolved, counted over the whole
        // package and not per block. A block of three languages met first takes 0, 1 and 2, and
        // the next file takes 3. Null files never come here and use up no index.
        f.dataIndex = m_package.dataFiles++;
        return true;
    }

    std::string missingSource(const std::u16string& written) const {
        return bw::sis::missingSourceMessage(written, m_settings.searchDir, m_settings.pkgDir);
    }

    // The reader takes no array longer than this, so the builder writes none.
    bool tooMany(int line, const std::string& what) {
        return failAtLine(line, "too many " + what + " for a package (at most " +
                                    std::to_string(kMaxArrayElements) + ")");
    }

    // Null files name what is removed on uninstall, which may be a pattern.
    bool checkDestination(const FileEntry& f, int line, Kind kind) {
        return m_destinations.check(m_in, bw::sis::toUtf8(f.target), line, kind != Kind::Null,
                                    kind == Kind::Null);
    }

    // The options after a destination: a file type and its flags, in any order.
    // A run option that sets wait-end or send-end first clears both, so that the last of them
    // holds: FR,RB,RS is install, uninstall and send-end.
    static void addRunOption(std::uint32_t& options, std::uint32_t option) {
        // The end bits are cleared only by an option that brings one itself. A plain install
        // option after a wait-end option thus leaves the wait in place, while send-end after it
        // replaces it.
        if ((option & (kRunWaitEnd | kRunSendEnd)) != 0)
            options &= ~(kRunWaitEnd | kRunSendEnd);
        options |= option;
    }

    // Reads the comma-separated options and then derives the operation and option bits. Whether
    // the flags suit the file type is judged after the loop, since a flag may come before the type
    // it belongs to. The caller passes kind as None and gets the final kind back, which it needs
    // for checkDestination().
    bool fileOptions(Kind& kind, FileEntry& f) {
        std::uint32_t run = 0;
        std::uint32_t text = 0;
        bool haveEnd = false;
        bool haveRun = false;
        bool haveText = false;
        while (acceptSymbol(",")) {
            const Token& t = cur();
            if (const Flag* type = findFlag(t, bw::sis::kFileKinds)) {
                // A second file type is refused even when it repeats the first. Run times and text
                // buttons follow the same rule, but end options may repeat, as addRunOption() lets
                // the last one hold.
                if (kind != Kind::None)
                    return fail(t, "invalid option");
                kind = static_cast<Kind>(type->value + 1); // Kind counts None first
                advance();
                // A MIME type takes one more field, its type string, so this must be read before
                // the loop looks for the next comma.
                if (kind == Kind::Mime && (!expectSymbol(",") || !expectString(f.mime)))
                    return false;
            } else if (const Flag* r = findFlag(t, bw::sis::kRunTimes)) {
                if (haveRun)
                    return fail(t, "invalid option");
                addRunOption(run, kRunOptions[r->value]);
                haveRun = true;
                advance();
            } else if (const Flag* e = findFlag(t, bw::sis::kRunEnds)) {
                addRunOption(run, kEndOptions[e->value]);
                haveEnd = true;
                advance();
            } else if (const Flag* x = findFlag(t, bw::sis::kTextButtons)) {
                if (haveText)
                    return fail(t, "invalid option");
                text = kTextOptions[x->value];
                haveText = true;
                advance();
            } else {
                return fail(t, "invalid option");
            }
        }
        // A line with no type option is a plain file. After this point kind is never None, so the
        // default case of the switch stands for File.
        if (kind == Kind::None)
            kind = Kind::File;
        const bool runs = kind == Kind::Run || kind == Kind::Mime;
        if ((haveText && kind != Kind::Text) || ((haveRun || haveEnd) && !runs))
            return failAtLine(f.line, "invalid option: the flags do not fit the file type");
        switch (kind) {
        case Kind::Text:
            f.operation = kOpText;
            f.options = text;
            // A text shown with a button choice is not installed: Symbian's tool stores no
            // destination for it.
            if (haveText)
                f.target.clear();
            break;
        case Kind::Run:
            f.operation = kOpRun;
            // With no run time given, the program runs at install. An end option alone, for
            // example wait-end, thus becomes kRunInstall | kRunWaitEnd, while an uninstall option
            // gets no install bit added.
            f.options = haveRun ? run : run | kRunInstall;
            break;
        case Kind::Mime:
            f.operation = kOpRun;
            f.options = kRunByMime | (haveRun ? run : run | kRunInstall);
            break;
        case Kind::Null:
            f.operation = kOpNull;
            f.options = 0;
            break;
        default:
            f.operation = kOpInstall;
            f.options = 0;
            break;
        }
        return true;
    }

    bool addFile(FileEntry f, const std::u16string& source, int sourceLine, Kind kind) {
        // A null file has no source on the host, so it is not looked up and gets no data index;
        // the source string of its line is read but not used.
        if (kind != Kind::Null && !resolve(f, source, sourceLine))
            return false;
        if (block().files.size() >= kMaxArrayElements)
            return tooMany(f.line, "files in one block");
        block().files.push_back(std::move(f));
        return true;
    }

    bool fileLine() {
        FileEntry f;
        f.line = cur().line;
        std::u16string source;
        int sourceLine = 0;
        int targetLine = 0;
        Kind kind = Kind::None;
        // The order matters: fileOptions() determines the kind and may empty the target, and
        // checkDestination() depends on both.
        if (!expectString(source, &sourceLine) || !expectSymbol("-") ||
            !expectString(f.target, &targetLine) || !fileOptions(kind, f) ||
            !checkDestination(f, targetLine, kind))
            return false;
        return addFile(std::move(f), source, sourceLine, kind);
    }

    // One source per language: an IF on the language with one file in each branch.
    // The entries of a language block, one per language. Two quoted strings with nothing
    // between them are two entries here, though elsewhere they make one string.
    bool languageEntries(std::vector<std::pair<std::u16string, int>>& out) {
        while (out.size() < m_package.languages.size()) {
            // The token is copied because expectString() moves the stream on, and the reference
            // from cur() would then show the next token. The copy still holds the positions that
            // adjacentStrings() needs.
            const Token t = cur();
            std::u16string whole;
            if (!expectString(whole))
                return false;
            // One token can give several entries, so the count may pass the number of languages.
            // With two languages, "a" followed by "b""c" gives three entries and is refused below;
            // with three languages the same text fits.
            for (std::u16string& entry : adjacentStrings(t))
                out.emplace_back(std::move(entry), t.line);
        }
        if (out.size() > m_package.languages.size())
            return failAtLine(out.back().second, "syntax error",
                              "a language block holds one entry per language");
        return true;
    }

    // The string token split where one quoted string ends and the next begins at once;
    // <n> escapes belong to the string they stand beside.
    std::vector<std::u16string> adjacentStrings(const Token& t) const {
        // Works on the raw script text, because the token's own value no longer shows where one
        // quoted string ended. The text "a"<65>"b""c" gives two parts: aAb, as the escape keeps
        // its neighbours together, and c, as two quotes meet there.
        std::vector<std::u16string> parts(1);
        const std::u16string_view raw = m_text.substr(t.begin, t.end - t.begin);
        for (std::size_t i = 0; i < raw.size();) {
            if (raw[i] == '"') {
                const std::size_t close = raw.find('"', i + 1);
                parts.back().append(raw.substr(i + 1, close - i - 1));
                i = close + 1;
                // A new part starts only when a quote follows the closing quote at once. At the
                // end of the token nothing is added, so no empty part is left over.
                if (i < raw.size() && raw[i] == '"')
                    parts.emplace_back();
                continue;
            }
            // "<n>": the lexer has checked its digits and range already.
            const std::size_t close = raw.find('>', i);
            std::uint32_t value = 0;
            for (std::size_t k = i + 1; k < close; ++k)
                value = value * 10 + static_cast<std::uint32_t>(raw[k] - '0');
            parts.back().push_back(static_cast<char16_t>(value));
            i = close + 1;
        }
        return parts;
    }

    bool languageBlock() {
        const int line = cur().line;
        advance();
        // An '@' right after the brace marks embedded packages; otherwise the block holds source
        // files.
        if (isSymbol(cur(), "@"))
            return languageComponents(line);
        std::vector<std::pair<std::u16string, int>> sources;
        if (!languageEntries(sources))
            return false;
        // This entry is a template: target, type and options are read once, then copied for each
        // language, and the copies differ only in host path and data index.
        FileEntry f;
        f.line = line;
        int targetLine = 0;
        Kind kind = Kind::None;
        if (!expectSymbol("}") || !expectSymbol("-") || !expectString(f.target, &targetLine) ||
            !fileOptions(kind, f) || !checkDestination(f, targetLine, kind))
            return false;
        if (kind == Kind::Null)
            return failAtLine(line, "invalid option: a language block cannot hold null files");
        // Symbian's own tool writes these files with no operation and no capabilities.
        if (f.operation == kOpInstall)
            f.operation = 0;
        f.readCapabilities = false;
        std::vector<InstallBlock> bodies;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            FileEntry one = f;
            if (!resolve(one, sources[i].first, sources[i].second))
                return false;
            bodies.emplace_back();
            bodies.back().files.push_back(std::move(one));
        }
        return addLanguageChain(std::move(bodies), line);
    }

    // {@"a.sis" @"b.sis"},(uid): one embedded package per language.
    bool languageComponents(int line) {
        std::vector<std::pair<std::u16string, int>> names;
        std::uint32_t uid = 0;
        if (!componentNames(m_package.languages.size(), names, uid))
            return false;
        std::vector<InstallBlock> bodies;
        for (const auto& [name, nameLine] : names) {
            EmbeddedPackage e;
            e.line = line;
            e.uid = uid;
            // Embedded packages are looked up like source files but do not go through resolve(),
            // so they take no data index and do not count towards dataFiles.
            e.hostPath = bw::sis::resolveSource(name, m_settings);
            if (e.hostPath.empty())
                return failAtLine(nameLine, missingSource(name));
            bodies.emplace_back();
            bodies.back().embedded.push_back(std::move(e));
        }
        return addLanguageChain(std::move(bodies), line);
    }

    // An IF on the language with the body of each language in its branch, in the order of the
    // languages line.
    bool addLanguageChain(std::vector<InstallBlock> bodies, int line) {
        // Adds one IfBlock to the current block: the first language becomes the IF and the others
        // its ELSEIFs. For the languages 1 and 1025 this is IF language = 1, ELSEIF language =
        // 1025. There is no ELSE, so another language matches no branch. There must be no more
        // bodies than languages, as both are read with the same index.
        if (bodies.empty())
            return true;
        if (block().ifs.size() >= kMaxArrayElements)
            return tooMany(line, "conditions in one block");
        IfBlock chain;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            Expression condition = Expression{
                ExprOp::Equal,
                0,
                {},
                {Expression{ExprOp::Variable, kVarLanguage, {}, {}},
                 Expression{
                     ExprOp::Number, static_cast<std::int32_t>(m_package.languages[i]), {}, {}}}};
            if (i == 0) {
                chain.condition = std::move(condition);
                chain.body = std::move(bodies[i]);
            } else {
                chain.elseIfs.push_back({std::move(condition), std::move(bodies[i])});
            }
        }
        block().ifs.push_back(std::move(chain));
        return true;
    }

    bool embedded() {
        EmbeddedPackage e;
        e.line = cur().line;
        advance();
        std::u16string name;
        int nameLine = 0;
        if (!componentRef(name, nameLine, e.uid))
            return false;
        e.hostPath = bw::sis::resolveSource(name, m_settings);
        if (e.hostPath.empty())
            return failAtLine(nameLine, missingSource(name));
        if (block().embedded.size() >= kMaxArrayElements)
            return tooMany(e.line, "embedded packages in one block");
        block().embedded.push_back(std::move(e));
        return true;
    }

    bool ifLine() {
        const int line = cur().line;
        advance();
        // Tested before the new IF is pushed, so exactly kMaxConditionDepth levels can be open at
        // once and the next one is refused.
        if (m_open.size() >= static_cast<std::size_t>(kMaxConditionDepth))
            return failAtLine(line, "IF blocks nest deeper than " +
                                        std::to_string(kMaxConditionDepth) + " levels");
        IfBlock i;
        if (!parseCondition(m_in, i.condition))
            return false;
        if (block().ifs.size() >= kMaxArrayElements)
            return tooMany(line, "conditions in one block");
        block().ifs.push_back(std::move(i));
        // The reference is taken after the push, when the block has reached its place in the
        // vector. It stays valid while this IF is open, because new statements go into its own
        // body and the parent's list of IFs does not grow until ENDIF.
        IfBlock& open = block().ifs.back();
        m_open.push_back({&open, false});
        m_blocks.push_back(&open.body);
        return true;
    }

    bool elseIf() {
        advance();
        ElseIfBlock branch;
        if (!parseCondition(m_in, branch.condition))
            return false;
        return openBranch(std::move(branch));
    }

    bool openBranch(ElseIfBlock branch) {
        // Adds a branch to the innermost open IF and makes it the target of the statements that
        // follow.
        IfBlock& open = *m_open.back().block;
        if (open.elseIfs.size() >= kMaxArrayElements)
            return tooMany(cur().line, "branches of one condition");
        open.elseIfs.push_back(std::move(branch));
        // The last entry is replaced and not pushed, so one ENDIF still closes the whole IF. The
        // replacement is needed for another reason too: the push above may have moved the earlier
        // branches, and a pointer into one of them would no longer be valid.
        m_blocks.back() = &open.elseIfs.back().body;
        return true;
    }

    struct OpenIf {
        // Points into the tree under m_package and owns nothing.
        IfBlock* block = nullptr;
        bool sawElse = false;
    };

    std::u16string_view m_text; // the script, which tokens point into
    const bw::sis::ParseSettings& m_settings;
    Package m_package;
    // Starts with the root and grows by one for each open IF. An ELSEIF or ELSE exchanges the last
    // entry for the new branch.
    std::vector<InstallBlock*> m_blocks; // the block each statement goes into is the last
    std::vector<OpenIf> m_open;
    // Set only after the list has been read in full, whereas the two vendor flags below are set as
    // soon as their line starts.
    bool m_languagesSet = false;
    bool m_haveVendors = false;
    bool m_haveUniqueVendor = false;
    // Kept as a member, so the destinations of files, language blocks and logos go through the
    // same rule object.
    bw::sis::DestinationRule m_destinations;
};

} // namespace

Detection detectGeneration(std::u16string_view text) {
    bw::sis::Lexer lexer(text);
    Token before; // two tokens back
    Token last;
    for (;;) {
        Token t = lexer.next();
        if (t.kind == TokenKind::End || t.kind == TokenKind::Error)
            return {};
        if (isSymbol(t, "%") || isSymbol(t, ":") || isSymbol(t, "["))
            return {Generation::Symbian9, t.line};
        // Three tokens are looked at together: in TYPE=PU the word TYPE is in before, '=' is in
        // last and the type itself is t. Outside this position a type word proves nothing.
        const bool afterType = isWord(before, "TYPE") && isSymbol(last, "=");
        if (afterType && isLaterType(t))
            return {Generation::Symbian9, t.line};
        if (afterType && isEarlierType(t))
            return {Generation::Release6, t.line};
        // The word counts only when a bracket follows it, so the test is made one token late and
        // reports the line of the word, not that of the bracket.
        if (isSymbol(t, "(") && (isWord(last, "PACKAGE") || isWord(last, "APPPROP")))
            return {Generation::Symbian9, last.line};
        if (isSymbol(t, "(") && isEarlierConditionWord(last))
            return {Generation::Release6, last.line};
        // The window moves on by one token. The order matters: last must be handed to before ahead
        // of being overwritten.
        before = std::move(last);
        last = std::move(t);
    }
}

ParseResult parsePackage(std::u16string_view text, const bw::sis::ParseSettings& settings) {
    return Parser(text, settings).run();
}

} // namespace bw::sis9
