// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/script/sis6/parser.h"
#include "tests/packager/makesis_decode.h"
#include "tests/packager/script/show_condition.h"
#include "text/encoding.h"

#include <gtest/gtest.h>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;

// Parses small release-6 scripts and compares the resulting package model field by field. The
// fixture lays out a script folder with two sources, and its parse methods turn script bytes into
// text and hand them to parsePackage with the current search folder. The tests go from encodings
// and the header through languages, file lines, components and conditions to the order in which
// folders are searched for a source. This header is a macro so that it can join the string
// literals that follow it.
#define HEADER "#{\"a\"},(1),1,0,0\n"

// A folder with a.txt and sub/b.txt, parsed against as the script's folder.
class PkgParse : public testing::Test {
protected:
    // Runs anew for each test, so a test may add files to the folder without another seeing them.
    // Both files hold different text, but the tests tell them apart by name.
    PkgParse() : m_dir("parse") {
        test::writeFile(m_dir / "a.txt", "a");
        fs::create_directories(m_dir / "sub");
        test::writeFile(m_dir / "sub" / "b.txt", "b");
    }
    // Goes through bytes and decodeText, not straight to the parser, so even plain scripts take
    // the same path as the encoding test.
    ParseResult parse(const std::string& script) {
        return parseBytes(std::vector<std::uint8_t>(script.begin(), script.end()));
    }
    ParseResult parseBytes(const std::vector<std::uint8_t>& bytes) {
        // Settings are built on each call, so a test can change m_search between two parses and
        // the second one sees it. Left empty, it stands for no search folder.
        ParseSettings settings{"t.pkg", m_dir.path, m_search};
        return parsePackage(decodeText(bytes), settings);
    }
    test::TempDir m_dir;
    fs::path m_search;
};

struct Encoding {
    const char* name;
    std::vector<std::uint8_t> bytes; // the script #{"€Ä"},(1),1,0,0 in this encoding
};

// Copies each char as one byte, which matches the intended encodings only while the text stays
// within ASCII; other characters are given as explicit bytes by the caller.
std::vector<std::uint8_t> ascii(const std::string& s) {
    return {s.begin(), s.end()};
}

// Writes each 16-bit unit as two bytes in the chosen order: U+20AC becomes AC 20 when
// little-endian and 20 AC when big-endian. The mark at the start of the text turns into FF FE or
// FE FF by the same rule.
std::vector<std::uint8_t> utf16(const std::u16string& s, bool little) {
    std::vector<std::uint8_t> out;
    for (const char16_t c : s) {
        const auto lo = static_cast<std::uint8_t>(c & 0xFF);
        const auto hi = static_cast<std::uint8_t>(c >> 8);
        out.push_back(little ? lo : hi);
        out.push_back(little ? hi : lo);
    }
    return out;
}

std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Starts with the byte-order mark, which the two UTF-16 rows need to tell their byte orders apart.
const std::u16string kWideScript = u"\uFEFF#{\"\u20AC\u00C4\"},(1),1,0,0";

TEST_F(PkgParse, ReadsEveryEncoding) {
    // All rows must give the same two characters. In UTF-8 they are E2 82 AC and C3 84; in
    // Windows-1252 they are 80 and C4. The last row has no mark and is not valid UTF-8, since 80
    // is a continuation byte with no lead byte before it.
    const Encoding encodings[] = {
        {"Utf8",
         concat(ascii("#{\""), concat({0xE2, 0x82, 0xAC, 0xC3, 0x84}, ascii("\"},(1),1,0,0")))},
        {"Utf8WithMark",
         concat({0xEF, 0xBB, 0xBF}, concat(ascii("#{\""), concat({0xE2, 0x82, 0xAC, 0xC3, 0x84},
                                                                 ascii("\"},(1),1,0,0"))))},
        {"Utf16LittleEndian", utf16(kWideScript, true)},
        {"Utf16BigEndian", utf16(kWideScript, false)},
        {"Windows1252", concat(ascii("#{\""), concat({0x80, 0xC4}, ascii("\"},(1),1,0,0")))},
    };
    for (const Encoding& e : encodings) {
        const ParseResult r = parseBytes(e.bytes);
        ASSERT_TRUE(r.ok) << e.name << ": " << (r.errors.empty() ? "" : r.errors[0]);
        ASSERT_EQ(r.package.names.size(), 1u) << e.name;
        EXPECT_EQ(r.package.names[0], u"\u20AC\u00C4") << e.name;
    }
}

// Statements run over line ends, and a comment may stand between the parts of one. The quoted
// pieces and the escapes 13 and 0x0A join into a single name. 99999 shows that the build number is
// not cut to 16 bits, and kOptUnicode is expected although the script does not ask for it.
TEST_F(PkgParse, ReadsStatementsAcrossLinesWithCommentsAndEscapes) {
    const ParseResult r = parse("; a comment\n"
                                "#{\"My\"<13><0x0A>\"App\"} ; after the names\n"
                                "  ,(0x10000001),\n"
                                "  1,0x4123,99999, sh ,nc, type = sisSystem\n"
                                "(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}\n");
    ASSERT_TRUE(r.ok) << r.errors[0];
    const Package& p = r.package;
    EXPECT_EQ(p.names, std::vector<std::u16string>{u"My\r\nApp"});
    EXPECT_EQ(p.uid, 0x10000001u);
    EXPECT_EQ(p.major, 1);
    EXPECT_EQ(p.minor, 0x4123);
    EXPECT_EQ(p.build, 99999u);
    EXPECT_EQ(p.options, kOptUnicode | kOptShutdownApps | kOptNoCompress);
    EXPECT_EQ(p.type, PackageType::System);
    ASSERT_EQ(p.dependencies.size(), 1u);
    EXPECT_EQ(p.dependencies[0].uid, 0x101F6F88u);
    EXPECT_EQ(p.dependencies[0].names, std::vector<std::u16string>{u"Series60ProductID"});
}

TEST_F(PkgParse, ReadsLanguagesByCodeAndNumber) {
    // Codes and numbers mix in one list and case does not matter: `fr` gives 2 and `Gd` gives 52.
    // Four languages need four names in the header.
    const ParseResult r = parse("&EN,fr,24,Gd\n#{\"1\",\"2\",\"3\",\"4\"},(1),1,0,0");
    ASSERT_TRUE(r.ok) << r.errors[0];
    EXPECT_EQ(r.package.languages, (std::vector<std::uint16_t>{1, 2, 24, 52}));
}

struct FileLineCase {
    const char* name;
    const char* line;
    FileType type;
    // Its meaning depends on `type`: what to do after a text, or flags for when and how to run a
    // file. It is 0 for plain and null files.
    std::uint32_t details;
    const char16_t* destination;
    const char16_t* source; // the recorded source name
    const char* mime;
};

TEST_F(PkgParse, ReadsFileLines) {
    // The rows pin the defaults. A destination without a drive gets c:, with one backslash whether
    // or not it was rooted, while an empty one stays empty. FT alone keeps its destination, but a
    // text detail after it clears it. FR alone means the same as FR,RI. The recorded source is the
    // base name, so sub/b.txt becomes b.txt.
    const FileLineCase cases[] = {
        {"Plain", "\"a.txt\"-\"!:\\a\"", FileType::File, 0, u"!:\\a", u"a.txt", ""},
        {"NoDrive", "\"a.txt\"-\"sys\\a\"", FileType::File, 0, u"c:\\sys\\a", u"a.txt", ""},
        {"RootedNoDrive", "\"a.txt\"-\"\\sys\\a\"", FileType::File, 0, u"c:\\sys\\a", u"a.txt", ""},
        {"EmptyDestination", "\"a.txt\"-\"\"", FileType::File, 0, u"", u"a.txt", ""},
        {"SubfolderSourceBaseName", "\"sub/b.txt\"-\"e:\\b\",FF", FileType::File, 0, u"e:\\b",
         u"b.txt", ""},
        {"BackslashSource", "\"sub\\b.txt\"-\"e:\\b\"", FileType::File, 0, u"e:\\b", u"b.txt", ""},
        {"TextKeepsDestination", "\"a.txt\"-\"c:\\a\",FT", FileType::Text, kTextContinue, u"c:\\a",
         u"a.txt", ""},
        {"TextDetailClears", "\"a.txt\"-\"c:\\a\",FT,TA", FileType::Text, kTextAbort, u"", u"a.txt",
         ""},
        {"TextLongNames", "\"a.txt\"-\"\",FILETEXT,TEXTEXIT", FileType::Text, kTextExit, u"",
         u"a.txt", ""},
        {"TextSkip", "\"a.txt\"-\"\",FT,TS", FileType::Text, kTextSkip, u"", u"a.txt", ""},
        {"RunAlone", "\"a.txt\"-\"c:\\a\",FR", FileType::Run, kRunInstall, u"c:\\a", u"a.txt", ""},
        {"RunInstall", "\"a.txt\"-\"c:\\a\",FR,RI", FileType::Run, kRunInstall, u"c:\\a", u"a.txt",
         ""},
        {"RunBothWait", "\"a.txt\"-\"c:\\a\",FR,RB,RW", FileType::Run, kRunBoth | kRunWaitEnd,
         u"c:\\a", u"a.txt", ""},
        {"RunRemoveAnyCase", "\"a.txt\"-\"c:\\a\",filerun,rr,runsendend,rw", FileType::Run,
         kRunRemove | kRunSendEnd | kRunWaitEnd, u"c:\\a", u"a.txt", ""},
        {"Null", "\"\"-\"c:\\log\",FN", FileType::Null, 0, u"c:\\log", u"", ""},
        {"Mime", "\"a.txt\"-\"c:\\a\",FM,\"text/plain\"", FileType::Mime, 0, u"c:\\a", u"a.txt",
         "text/plain"},
        {"MimeWait", "\"a.txt\"-\"c:\\a\",FILEMIME,\"x/y\",RW", FileType::Mime, kRunWaitEnd,
         u"c:\\a", u"a.txt", "x/y"},
    };
    for (const FileLineCase& c : cases) {
        // The macro is wrapped in a string because the line is no literal here and cannot be
        // joined to it by the preprocessor's neighbour rule.
        const ParseResult r = parse(std::string(HEADER) + c.line);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.errors[0];
        ASSERT_EQ(r.package.lines.size(), 1u) << c.name;
        const PackageLine& l = r.package.lines[0];
        EXPECT_EQ(l.kind, RecordType::File) << c.name;
        EXPECT_EQ(l.fileType, c.type) << c.name;
        EXPECT_EQ(l.details, c.details) << c.name;
        EXPECT_EQ(l.destination, c.destination) << c.name;
        EXPECT_EQ(l.mime, c.mime) << c.name;
        ASSERT_EQ(l.sources.size(), 1u) << c.name;
        EXPECT_EQ(l.sources[0].name, c.source) << c.name;
        // A null file still has one source entry, but with no name and no path on the host; every
        // other type must have found its file.
        EXPECT_EQ(l.sources[0].hostPath.empty(), c.type == FileType::Null) << c.name;
    }
}

TEST_F(PkgParse, ReadsLanguageBlocksAndComponents) {
    // A component has to look like a package to be accepted, so a zeroed header is filled in by
    // hand. Numbers are little-endian: bytes 01 00 00 10 give UID 0x10000001, the one the script
    // names, and 34 12 give the space 0x1234 checked below.
    std::string comp(0x54, '\0');
    comp[0] = 0x01, comp[3] = 0x10;                 // UID1 0x10000001
    comp[4] = 0x12, comp[5] = 0x3A, comp[7] = 0x10; // release 6
    comp[off::kMaxInstalledSpace] = 0x34, comp[off::kMaxInstalledSpace + 1] = 0x12;
    test::writeFile(m_dir / "en.sis", comp);
    test::writeFile(m_dir / "fr.sis", comp);
    const ParseResult r = parse("&EN,FR\n#{\"a\",\"b\"},(1),1,0,0\n"
                                "{\"a.txt\" \"sub/b.txt\"}-\"a\",FT,TC\n"
                                "{@\"en.sis\" @\"fr.sis\"},(0x10000001)\n"
                                "@\"en.sis\",(0x10000001)\n");
    ASSERT_TRUE(r.ok) << r.errors[0];
    ASSERT_EQ(r.package.lines.size(), 3u);
    const PackageLine& text = r.package.lines[0];
    EXPECT_EQ(text.kind, RecordType::MultiLanguageFile);
    EXPECT_EQ(text.destination, u"a"); // language blocks keep it as written
    ASSERT_EQ(text.sources.size(), 2u);
    EXPECT_EQ(text.sources[0].name, u"a.txt");
    EXPECT_EQ(text.sources[1].name, u"b.txt");
    for (std::size_t i = 1; i < 3; ++i) {
        const PackageLine& c = r.package.lines[i];
        EXPECT_EQ(c.kind, i == 1 ? RecordType::MultiLanguageFile : RecordType::File);
        EXPECT_EQ(c.fileType, FileType::Component);
        EXPECT_EQ(c.details, 0x10000001u);
        EXPECT_EQ(c.destination, u"");
        ASSERT_FALSE(c.sources.empty());
        EXPECT_EQ(c.sources[0].componentSpace, 0x1234u);
    }
}

using bw::test::show;

TEST_F(PkgParse, ReadsConditions) {
    // Each tree shows how tightly operators bind: AND before OR unless brackets say otherwise, and
    // NOT before a comparison, so `NOT Language > 2` compares the negated value. Numbers are kept
    // as unsigned 32-bit values, so -1 prints as 4294967295.
    const std::pair<const char*, const char*> cases[] = {
        {"Language=1", "=(@4096,1)"},
        {"machineuid <> 0x101F4FC3", "<>(@5,270487491)"},
        {"option2>=-1 OR RemoteInstall", "OR(>=(@8194,4294967295),@4097)"},
        {"1 AND 2 OR 3", "OR(AND(1,2),3)"},
        {"1 AND (2 OR 3)", "AND(1,OR(2,3))"},
        {"NOT EXISTS(\"c:\\x\") AND DEVCAP(5)", "AND(NOT(EXISTS(\"c:\\x\")),DEVCAP(5))"},
        {"APPCAP(1,2) < \"s\"", "<(APPCAP(1,2),\"s\")"},
        {"NOT Language > 2", ">(NOT(@4096),2)"},
        {"(CPU <= 3)", "<=(@8,3)"},
    };
    for (const auto& [condition, tree] : cases) {
        const ParseResult r = parse(std::string(HEADER) + "IF " + condition + "\nENDIF");
        ASSERT_TRUE(r.ok) << condition << ": " << r.errors[0];
        // IF and ENDIF each make a package line, and the condition belongs to the first.
        ASSERT_EQ(r.package.lines.size(), 2u);
        EXPECT_EQ(show(r.package.lines[0].condition), tree) << condition;
    }
}

TEST_F(PkgParse, ReadsNestedBlocksOptionsAndCapabilities) {
    const ParseResult r = parse(HEADER "!({\"one\"},{\"two\"})\n"
                                       "+(1=2,3=4)\n"
                                       "if option1 = 1 \"a.txt\"-\"c:\\a\"\n"
                                       "  IF Language=2 ELSE ENDIF\n"
                                       "elseif option2=1\n"
                                       "else \"a.txt\"-\"c:\\b\" endif\n");
    ASSERT_TRUE(r.ok) << r.errors[0];
    std::vector<RecordType> kinds;
    for (const PackageLine& l : r.package.lines)
        kinds.push_back(l.kind);
    // Records follow the order of the script, whatever the layout: several statements may share a
    // line, keywords may be lower case, and a block may be empty. The capability line adds no
    // record here; it is kept in its own list.
    EXPECT_EQ(kinds, (std::vector<RecordType>{RecordType::Options, RecordType::If, RecordType::File,
                                              RecordType::If, RecordType::Else, RecordType::EndIf,
                                              RecordType::ElseIf, RecordType::Else,
                                              RecordType::File, RecordType::EndIf}));
    EXPECT_EQ(r.package.lines[0].options,
              (std::vector<std::vector<std::u16string>>{{u"one"}, {u"two"}}));
    ASSERT_EQ(r.package.capabilities.size(), 2u);
    EXPECT_EQ(r.package.capabilities[1].key, 3u);
    EXPECT_EQ(r.package.capabilities[1].value, 4u);
}

TEST_F(PkgParse, LooksForSourcesInTheSearchFolderBeforeTheScriptFolder) {
    test::TempDir search("search");
    test::writeFile(search / "a.txt", "other");
    const std::string script = HEADER "\"a.txt\"-\"c:\\a\"";
    const ParseResult own = parse(script);
    ASSERT_TRUE(own.ok);
    EXPECT_EQ(own.package.lines[0].sources[0].hostPath, m_dir / "a.txt");
    // The same script is parsed again with a.txt in both folders, so only the search order can
    // change the path found.
    m_search = search.path;
    const ParseResult searched = parse(script);
    ASSERT_TRUE(searched.ok);
    EXPECT_EQ(searched.package.lines[0].sources[0].hostPath, search / "a.txt");
}

TEST_F(PkgParse, LooksForSourcesInTheCurrentFolderFirst) {
    test::TempDir current("current");
    test::writeFile(current / "a.txt", "current");
    const fs::path before = fs::current_path();
    fs::current_path(current.path);
    const ParseResult r = parse(HEADER "\"a.txt\"-\"c:\\a\"");
    // The working folder belongs to the whole process, so it is put back before the assertion,
    // which would leave the test early on failure.
    fs::current_path(before);
    ASSERT_TRUE(r.ok);
    // Canonical forms are compared because the temporary folder may be reached through a link.
    // They are taken after the folder was put back, so a relative path would not lead to this
    // file.
    EXPECT_EQ(fs::canonical(r.package.lines[0].sources[0].hostPath),
              fs::canonical(current / "a.txt"));
}

} // namespace
} // namespace bw::sis
