// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/script/sis6/parser.h"

#include "packager/script/pkgdestinations.h"
#include "packager/script/pkgsources.h"
#include "packager/script/pkgtokens.h"
#include "packager/script/sis6/condition.h"
#include "packager/sis6/format.h"
#include "text/encoding.h"

#include <array>
#include <fstream>
#include <map>
#include <system_error>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;

// What the builder needs of an embedded package: its UID1, and the maximum installed space
// when it is a release-6 package whose header is complete.
struct ComponentHead {
    bool readable = false; // at least the UID1 could be read
    std::uint32_t uid = 0;
    std::uint32_t maxInstalledSpace = 0;
};

// Reads the start of the file in one go and lets gcount() say how much of it is real. A file that
// cannot be opened gives a count of 0 and so comes back as not readable, the same as one too short
// to hold a UID.
ComponentHead readComponentHead(const fs::path& path) {
    ComponentHead c;
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, off::kMaxInstalledSpace + 4> head{};
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got < 4)
        return c;
    // Puts a little-endian word together byte by byte, so the host's byte order does not matter:
    // 01 02 03 04 gives 0x04030201. The bytes are widened to 32 unsigned bits first, because
    // shifting a promoted int by 24 could run into its sign bit.
    const auto word = [&](std::size_t at) {
        return std::uint32_t{head[at]} | std::uint32_t{head[at + 1]} << 8 |
               std::uint32_t{head[at + 2]} << 16 | std::uint32_t{head[at + 3]} << 24;
    };
    c.readable = true;
    c.uid = word(off::kUid1);
    // After a short read the rest of the array is still zero, so the later fields count only when
    // the whole head arrived. Otherwise the space stays 0, which addComponent() accepts without a
    // fault.
    if (got == head.size() && word(off::kUid2) == kUid2Release6)
        c.maxInstalledSpace = word(off::kMaxInstalledSpace);
    return c;
}

std::string knownLanguages() {
    std::string s = "known languages:";
    // Empty table entries have no name to show. IF is left out because languages() refuses
    // keywords as names, so that language can be given only by its number.
    for (const char* code : kLanguageCodes)
        if (*code != '\0' && std::string_view(code) != "IF")
            s += std::string(" ") + code;
    return s + " (or a number 0 to 1000)";
}

// What the shared option words stand for in a release-6 package.
constexpr std::uint32_t kTextDetails[] = {kTextContinue, kTextSkip, kTextAbort, kTextExit};
constexpr std::uint32_t kRunDetails[] = {kRunInstall, kRunRemove, kRunBoth};
constexpr std::uint32_t kEndDetails[] = {kRunSendEnd, kRunWaitEnd};
// fileOptions() indexes this table by the value of the matched kFileKinds entry, and the detail
// tables above in the same way. The order must follow the shared tables, and an entry added there
// needs one here.
constexpr FileType kFileTypes[] = {FileType::File, FileType::Text, FileType::Run, FileType::Null,
                                   FileType::Mime};
// header() casts the number of a shared PackageKind straight to PackageType, which works only
// while both enums number the kinds alike. System and Upgrade are pinned here.
static_assert(static_cast<std::uint32_t>(PackageType::Upgrade) ==
                  static_cast<std::uint32_t>(PackageKind::Upgrade) &&
              static_cast<std::uint32_t>(PackageType::System) ==
                  static_cast<std::uint32_t>(PackageKind::System));
// header() narrows the collected options to 16 bits, so a value of 0x10000 or more would be lost.
constexpr Flag kHeaderOptions[] = {{"IU", "IUNICODE", kOptUnicode},
                                   {"SH", "SHUTDOWNAPPS", kOptShutdownApps},
                                   {"NC", "NOCOMPRESS", kOptNoCompress}};

// Lines of the Symbian OS 9 script language start with one of these.
bool isLaterReleaseLine(const Token& t) {
    return isSymbol(t, "%") || isSymbol(t, ":") || isSymbol(t, "[");
}

// Parses one script into m_package. run() has the base class call statement() for each statement;
// the method chosen there consumes the tokens and adds to the package. A method that meets a fault
// reports it and returns false, and that false is handed up through every caller until the parse
// ends.
class Parser : ScriptParser {
public:
    Parser(std::u16string_view text, const ParseSettings& settings)
        : ScriptParser(text, settings.pkgName), m_settings(settings) {}

    // The main dependency can be looked for only after the last statement, since dependency lines
    // follow the header. The fault is still reported at the header's line, as no other line is to
    // blame. finish() runs after success and failure alike.
    ParseResult run() {
        if (statements([this] { return statement(); }, m_open) && !hasMainDependency())
            failAtLine(m_headerLine, "missing main component dependency");
        return finish();
    }

private:
    // Configurations, patches and upgrades need the component they change.
    bool hasMainDependency() const {
        // Other package types need no such line. For these three, one dependency must carry the
        // package's own UID: a patch with UID 0x10001234 needs a dependency on 0x10001234. The
        // version in it is not compared.
        if (m_package.type != PackageType::Config && m_package.type != PackageType::Patch &&
            m_package.type != PackageType::Upgrade)
            return true;
        for (const Dependency& d : m_package.dependencies)
            if (d.uid == m_package.uid)
                return true;
        return false;
    }

    ParseResult finish() { return finishWith<ParseResult>(m_package); }

    bool expectNumber16(std::uint16_t& out) { return m_in.expectNumber16(out); }
    bool expectSigned32(std::uint32_t& out) { return m_in.expectSigned32(out); }

    // A new package line of `kind` at the current token.
    PackageLine lineHere(RecordType kind) const {
        PackageLine line;
        line.kind = kind;
        line.line = cur().line;
        return line;
    }

    // The count is tested with the new line included and before it is stored, so the list does not
    // outgrow the limit. ELSE and ENDIF take up a place of their own, just as files do.
    bool addLine(PackageLine line) {
        if (!withinCount(m_package.lines.size() + 1, kMaxCount, line.line,
                         "package lines (files, options and conditions)"))
            return false;
        m_package.lines.push_back(std::move(line));
        return true;
    }

    bool unknownLine() {
        return fail(cur(), "unknown line (read '" + m_in.spellingOf(cur()) + "')");
    }

    // Chooses the method from the first token alone. Branches that need a header test for it
    // first, so a line that comes too early is refused before any of it is read.
    bool statement() {
        const Token& t = cur();
        if (isLaterReleaseLine(t))
            return fail(t, "this line is for Symbian OS 9 or later (read '" + m_in.spellingOf(t) +
                               "'), but the package is built for the releases before it: a "
                               "script cannot mix the two");
        // These four are recognised only outside an IF block. Inside one they match nothing
        // further down and end in unknownLine().
        if (m_open.empty() && t.kind == TokenKind::Symbol) {
            if (isSymbol(t, "&"))
                return languages();
            if (isSymbol(t, "#"))
                return header();
            if (isSymbol(t, "("))
                return needHeader() && dependency();
            if (isSymbol(t, "*"))
                return needHeader() && signature();
        }
        if (!m_open.empty()) {
            if (isWord(t, "ENDIF")) {
                // The line is built before advance(), while the current token is still ENDIF and
                // gives the right line number.
                m_open.pop_back();
                const bool added = addLine(lineHere(RecordType::EndIf));
                advance();
                return added;
            }
            // Once the innermost block has had its ELSE, another ELSEIF or ELSE is not matched
            // here and falls through to unknownLine(). Only the last entry of m_open is looked at,
            // so an inner ELSE does not affect the outer block.
            if (isWord(t, "ELSEIF") && !m_open.back().sawElse)
                return conditionLine(RecordType::ElseIf);
            if (isWord(t, "ELSE") && !m_open.back().sawElse) {
                m_open.back().sawElse = true;
                const bool added = addLine(lineHere(RecordType::Else));
                advance();
                return added;
            }
        }
        if (t.kind == TokenKind::String)
            return needHeader() && fileLine();
        if (isSymbol(t, "{"))
            return needHeader() && languageBlock();
        if (isSymbol(t, "@"))
            return needHeader() && component();
        // Options and conditions need no header before them. They do fill m_package.lines, after
        // which languages() refuses a language list.
        if (isSymbol(t, "!"))
            return optionsLine();
        if (isSymbol(t, "+"))
            return needHeader() && capabilities();
        if (isWord(t, "IF")) {
            // Only IF opens a block; ELSEIF goes on with the one already open. Pushing before the
            // condition is read does not matter on a fault, since the parse then ends.
            m_open.push_back({});
            return conditionLine(RecordType::If);
        }
        return unknownLine();
    }

    // The package is written unsigned, as the portable builds of the original tool do, so
    // that the many scripts that carry a signature line still build.
    bool signature() {
        return signatureLine("digital signatures are not supported: the package is written "
                             "unsigned");
    }

    bool languages() {
        // Every list read so far was read for the languages assumed until now.
        if (m_languagesSet || m_haveHeader || !m_package.lines.empty())
            return fail(cur(), "the languages have already been defined");
        // A name, or a number up to 1000; no dialects.
        const bool read = languageList(m_package.languages, [&](std::uint16_t& code) {
            const Token& t = cur();
            int known = -1;
            if (t.kind == TokenKind::Word && !isKeyword(t))
                known = languageCode(t.text);
            else if (t.kind == TokenKind::Number && t.number >= 0 && t.number <= 1000)
                known = static_cast<int>(t.number);
            if (known < 0)
                return fail(t, "unknown language specified", knownLanguages());
            code = static_cast<std::uint16_t>(known);
            advance();
            return true;
        });
        m_languagesSet = read;
        return read;
    }

    // major,minor,build: 16-bit major and minor, no wildcards.
    template <class Versioned>
    bool version(Versioned& v) {
        // 1,20,3 gives major 1, minor 20 and build 3. The build is not held to 16 bits. Package
        // and Dependency both have these fields, hence the template.
        return expectNumber16(v.major) && expectSymbol(",") && expectNumber16(v.minor) &&
               expectSymbol(",") && expectNumber(v.build);
    }

    bool header() {
        std::uint32_t options = 0;
        const bool read = headerLine(
            m_package, [&](Package& p) { return version(p); }, kHeaderOptions, options,
            [&](const Token& t) {
                const Flag* kind = findFlag(t, kPackageKinds);
                // Release 6 has the kinds up to SU, numbered as it stores them.
                if (!kind || kind->value > static_cast<std::uint32_t>(PackageKind::Upgrade))
                    return fail(t, "invalid option");
                m_package.type = static_cast<PackageType>(kind->value);
                return true;
            });
        // Or-ing keeps the bits that are already set in the package's options.
        m_package.options |= static_cast<std::uint16_t>(options);
        return read;
    }

    bool dependency() {
        return dependencyLine(m_package.dependencies, ")", m_package.languages.size(),
                              [&](Dependency& d) { return version(d); });
    }

    // The part after the destination: ',' file type and its options.
    bool fileOptions(PackageLine& line, bool multi) {
        // Without a comma the line keeps the file type and details it was created with.
        if (!acceptSymbol(","))
            return true;
        const Flag* type = findFlag(cur(), kFileKinds);
        // A language block names a source for each language, while addSource() looks up none for a
        // null file, so the two are not allowed together.
        if (!type || (multi && type->value == static_cast<std::uint32_t>(FileKind::Null)))
            return fail(cur(), "invalid option");
        line.fileType = kFileTypes[type->value];
        advance();
        switch (line.fileType) {
        case FileType::Text:
            if (acceptSymbol(",")) {
                const Flag* f = findFlag(cur(), kTextButtons);
                if (!f)
                    return fail(cur(), "invalid option");
                line.details = kTextDetails[f->value];
                // In a single-file line, naming a button drops the destination, and
                // checkDestination() then gets an empty one. A language block keeps its
                // destination.
                if (!multi)
                    line.destination.clear();
                advance();
            }
            break;
        case FileType::Run: {
            // The run time has to come first: RS or RW directly after the file type is not found
            // in kRunTimes and is refused.
            if (!acceptSymbol(","))
                break;
            const Flag* f = findFlag(cur(), kRunTimes);
            if (!f)
                return fail(cur(), "invalid option");
            // Kept now because endFlags() moves past this token, and whether RW is present is
            // known only afterwards.
            const int runLine = cur().line;
            const std::uint32_t run = kRunDetails[f->value];
            line.details = run;
            advance();
            if (!endFlags(line))
                return false;
            // RB with only RS is refused, RB with RW passes, and a run at install needs neither.
            // The test uses the saved run value because line.details may hold end flags by now.
            if (run != kRunInstall && !(line.details & kRunWaitEnd))
                return failAtLine(runLine, "RW/RUNWAITEND option required with RR/RUNREMOVE or "
                                           "RB/RUNBOTH options");
            break;
        }
        case FileType::Mime: {
            // Unlike the options of the other types, the MIME type must be given.
            if (!expectSymbol(","))
                return false;
            std::u16string mime;
            int mimeLine = 0;
            if (!expectString(mime, &mimeLine))
                return false;
            for (const char16_t c : mime) {
                // Each character is stored as a single byte. U+00E9 fits and becomes 0xE9; U+0142
                // would lose its upper bits, so it is refused.
                if (c > 0xFF)
                    return failAtLine(mimeLine, "invalid string");
                line.mime.push_back(static_cast<char>(c));
            }
            if (!endFlags(line))
                return false;
            break;
        }
        default:
            break;
        }
        // Catches whatever the type did not take, such as a second button or an option after a
        // type that has none. The fault is placed at the word after the comma, not at the comma.
        if (isSymbol(cur(), ","))
            return fail(m_in.ahead(), "invalid option");
        return true;
    }

    // Any number of ", RS" and ", RW" after FR's run option or FM's MIME type.
    bool endFlags(PackageLine& line) {
        // Looks past the comma without consuming it, so that a fault points at the unknown word.
        // The two advances then pass the comma and the word. The flags are or-ed together, so RS
        // and RW may both be given, in either order, and a repeat changes nothing.
        while (isSymbol(cur(), ",")) {
            const Token& next = m_in.ahead();
            const Flag* f = findFlag(next, kRunEnds);
            if (!f)
                return fail(next, "invalid option");
            advance();
            advance();
            line.details |= kEndDetails[f->value];
        }
        return true;
    }

    bool normaliseDestination(std::u16string& dest, int lineNo) {
        if (dest.empty())
            return true;
        // Without this test a leading colon would be taken for a name and end up behind "c:\".
        if (dest[0] == ':')
            return failAtLine(lineNo, "Bad destination path for file.");
        const bool hasDrive =
            dest.size() >= 2 && dest[1] == ':' &&
            ((asciiUpper(dest[0]) >= 'A' && asciiUpper(dest[0]) <= 'Z') || dest[0] == '!');
        if (hasDrive)
            return true;
        dest = (dest[0] == '\\' ? u"c:" : u"c:\\") + dest;
        return true;
    }

    // A name that is there but is no regular file (a folder, a device, a FIFO) says so.
    bool missingSource(const std::u16string& written, int lineNo) {
        return failAtLine(lineNo,
                          missingSourceMessage(written, m_settings.searchDir, m_settings.pkgDir));
    }

    bool addSource(PackageLine& line, const std::u16string& written, int lineNo) {
        FileSource s;
        // A null file skips the look-up but still adds an empty entry to the sources.
        if (line.fileType != FileType::Null) {
            s.hostPath = written.empty() ? fs::path() : resolveSource(written, m_settings);
            if (s.hostPath.empty())
                return missingSource(written, lineNo);
            // Refused before a byte is read: the format holds 32-bit lengths.
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(s.hostPath, ec);
            // 0xFFFFFFFF bytes is the largest size accepted. If the size cannot be read, the parse
            // goes on and lookedSize is left unset.
            if (!ec && size > 0xFFFFFFFFu)
                return failAtLine(lineNo, "file too large for a package (4 GiB or more): " +
                                              toUtf8(written));
            if (!ec)
                s.lookedSize = size;
            // The name comes from the path as written in the script, not from the place where the
            // file was found.
            s.name = baseName(written);
        }
        line.sources.push_back(std::move(s));
        return true;
    }

    // The whole line is read before the source is looked up, so a syntax fault is reported ahead
    // of a missing file. fileOptions() must run before checkDestination(), because it sets the
    // file type and may clear the destination. The line numbers are kept for faults found after
    // the strings have been passed.
    bool fileLine() {
        PackageLine line = lineHere(RecordType::File);
        std::u16string source;
        int sourceLine = 0;
        int destLine = 0;
        if (!expectString(source, &sourceLine) || !expectSymbol("-") ||
            !expectString(line.destination, &destLine) ||
            !normaliseDestination(line.destination, destLine) || !fileOptions(line, false))
            return false;
        if (!checkDestination(line, destLine) || !addSource(line, source, sourceLine))
            return false;
        return addLine(std::move(line));
    }

    bool checkDestination(const PackageLine& line, int destLine) {
        return m_destinations.check(m_in, toUtf8(line.destination), destLine,
                                    line.fileType != FileType::Null);
    }

    // Reads one source per language, in the order of the language list and with no commas between
    // them: with two languages, {"a.txt" "b.txt"} gives the first language a.txt and the second
    // b.txt. The sources are looked up only after the rest of the line has been read.
    bool languageBlock() {
        PackageLine line = lineHere(RecordType::MultiLanguageFile);
        advance();
        const std::size_t n = m_package.languages.size();
        if (isSymbol(cur(), "@")) {
            line.fileType = FileType::Component;
            std::vector<std::pair<std::u16string, int>> names;
            // The components of a block share one UID, which is stored in line.details;
            // addComponent() holds each file against it.
            if (!componentNames(n, names, line.details))
                return false;
            for (const auto& [name, nameLine] : names)
                if (!addComponent(line, name, nameLine))
                    return false;
        } else {
            std::vector<std::pair<std::u16string, int>> sources;
            for (std::size_t i = 0; i < n; ++i) {
                std::u16string source;
                int sourceLine = 0;
                if (!expectString(source, &sourceLine))
                    return false;
                sources.emplace_back(std::move(source), sourceLine);
            }
            int destLine = 0;
            if (!expectSymbol("}") || !expectSymbol("-") ||
                !expectString(line.destination, &destLine) || !fileOptions(line, true) ||
                !checkDestination(line, destLine))
                return false;
            for (const auto& [source, sourceLine] : sources)
                if (!addSource(line, source, sourceLine))
                    return false;
        }
        return addLine(std::move(line));
    }

    // line.details must already hold the UID given in the script, so both callers read the
    // reference first. The test of the extension also keeps an empty name from reaching
    // resolveSource().
    bool addComponent(PackageLine& line, const std::u16string& written, int lineNo) {
        if (!endsWithSis(written))
            return failAtLine(lineNo, "component is not a SIS file");
        FileSource s;
        s.hostPath = resolveSource(written, m_settings);
        if (s.hostPath.empty())
            return missingSource(written, lineNo);
        s.name = baseName(written);
        const ComponentHead head = readComponentHead(s.hostPath);
        if (!head.readable)
            return failAtLine(lineNo, "failed to read file: " + toUtf8(written));
        if (head.uid != line.details)
            return failAtLine(lineNo, "UID in the embedded SIS file is not the same as the UID "
                                      "given in the package file.");
        s.componentSpace = head.maxInstalledSpace;
        line.sources.push_back(std::move(s));
        return true;
    }

    bool component() {
        // A component outside a language block is an ordinary file line with a single source,
        // whatever the number of languages.
        PackageLine line = lineHere(RecordType::File);
        line.fileType = FileType::Component;
        advance();
        std::u16string name;
        int nameLine = 0;
        if (!componentRef(name, nameLine, line.details) || !addComponent(line, name, nameLine))
            return false;
        return addLine(std::move(line));
    }

    bool optionsLine() {
        PackageLine line = lineHere(RecordType::Options);
        // The && makes sure that optionList() has finished filling the line through the callback
        // before addLine() moves it away.
        return optionList(m_package.languages.size(),
                          [&](std::vector<std::u16string> texts, int optionLine) {
                              line.options.push_back(std::move(texts));
                              return withinCount(line.options.size(), kMaxOptions, optionLine,
                                                 "options in one line");
                          }) &&
               addLine(std::move(line));
    }

    bool capabilities() {
        return keyValueList([&](std::uint32_t key, std::uint32_t value, int line) {
            m_package.capabilities.push_back(Capability{key, value});
            // The list grows over all capability lines of the script, so the limit holds for their
            // sum and not for each line.
            return withinCount(m_package.capabilities.size(), kMaxCount, line, "capabilities");
        });
    }

    // Serves IF and ELSEIF. The line number is taken at the keyword, then advance() puts the
    // stream at the first token of the condition, where parseCondition() expects it.
    bool conditionLine(RecordType kind) {
        PackageLine line = lineHere(kind);
        advance();
        if (!parseCondition(m_in, line.condition))
            return false;
        return addLine(std::move(line));
    }

    // The IF blocks open around the current statement; the nesting is kept here rather than
    // on the stack, so that any depth costs only memory.
    struct OpenIf {
        bool sawElse = false;
    };

    // Only a reference, so the settings must outlive the parser. parsePackage() ensures this by
    // using the parser within a single call.
    const ParseSettings& m_settings;
    Package m_package;
    std::vector<OpenIf> m_open;
    bool m_languagesSet = false;
    DestinationRule m_destinations;
};

} // namespace

// Each script gets a new Parser, as the package, the open blocks and the language flag must start
// out fresh.
ParseResult parsePackage(std::u16string_view text, const ParseSettings& settings) {
    return Parser(text, settings).run();
}

} // namespace bw::sis
