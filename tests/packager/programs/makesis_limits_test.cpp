// SPDX-License-Identifier: GPL-3.0-or-later
// The edges of the writer's limits: the last value it writes and the first it refuses, so that
// it never writes what the package format or the reader cannot hold.
#include "packager/programs/makesis.h"
#include "packager/script/sis6/parser.h"
#include "packager/sis6/reader.h"
#include "packager/sis6/writer.h"
#include "tests/packager/makesis_decode.h"
#include "tests/support/casename.h"
#include "text/encoding.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;

// Checks the writer with packages that keep its rules or break one of them, comparing the exact
// error text. The helpers start from one name, which matches the single language a default Package
// has, and each kFaults row runs through packageFault, writePackage and, when written,
// readPackage. The WriterEdges tests for sizes first measure a small package with buildHead and
// derive from it the largest one that still fits. Those for text and script files go through
// buildPackage by way of buildError.
Package named() {
    Package p;
    p.names = {u"n"};
    return p;
}

// Puts height Not nodes around one Number, so height 0 is the bare number and height 200 is 200
// Nots with the number below them. The line number 7 is set only to be found again in the error
// text.
PackageLine conditionLine(int height) {
    PackageLine line;
    line.kind = RecordType::If;
    line.line = 7;
    line.condition.type = ExprType::Number;
    for (int i = 0; i < height; ++i) {
        Expr e;
        e.type = ExprType::Not;
        // The tree built so far must move into the new node before that node takes its place.
        // Moving also avoids copying the whole tree at each level.
        e.args.push_back(std::move(line.condition));
        line.condition = std::move(e);
    }
    return line;
}

// The If is closed by an EndIf, so the depth of the condition is all that differs between the two
// rows that use this.
Package withCondition(int height) {
    Package p = named();
    p.lines.push_back(conditionLine(height));
    PackageLine end;
    end.kind = RecordType::EndIf;
    p.lines.push_back(end);
    return p;
}

// Makes one line of count options with the same number of texts each. One text suits the single
// language; 0 texts gives the row for an option without its texts.
Package withOptions(std::size_t count, std::size_t texts = 1) {
    Package p = named();
    PackageLine line;
    line.kind = RecordType::Options;
    line.line = 3;
    line.options.assign(count, std::vector<std::u16string>(texts, u"o"));
    p.lines.push_back(line);
    return p;
}

// The package is a function, so it is built when its test runs and not while the static table is
// being initialized.
struct Fault {
    const char* name;
    std::function<Package()> package;
    const char* fault; // empty: the package can be written
};

using testsupport::PrintTo;

const Fault kFaults[] = {
    {"ConditionAtTheDepthLimit", [] { return withCondition(kMaxConditionDepth); }, ""},
    {"ConditionBeyondTheDepthLimit", [] { return withCondition(kMaxConditionDepth + 1); },
     "the condition nests deeper than 200 levels (script line 7)"},
    {"MostOptions", [] { return withOptions(kMaxOptions); }, ""},
    {"TooManyOptions", [] { return withOptions(kMaxOptions + 1); },
     "too many options in one line: 129 (at most 128) (script line 3)"},
    {"OptionWithoutItsTexts", [] { return withOptions(1, 0); },
     "an option has 0 texts for 1 languages (script line 3)"},
    {"NoHeader", [] { return Package{}; },
     "the package has 0 names for 1 languages (no header line?)"},
    {"NoLanguages",
     [] {
         Package p = named();
         // The name stays, and the expected fault is still the lack of languages, not a mismatch
         // of 1 name and 0 languages.
         p.languages.clear();
         return p;
     },
     "the package has no languages"},
    {"DependencyWithoutItsNames",
     [] {
         Package p = named();
         p.dependencies.push_back(Dependency{});
         return p;
     },
     "a dependency has 0 names for 1 languages"},
    {"LanguageFileWithOneSourceTooFew",
     [] {
         Package p = named();
         // Two names go with the two languages, so the header agrees and the single source below
         // is the only count that is short.
         p.languages = {1, 2};
         p.names = {u"n", u"m"};
         PackageLine line;
         line.kind = RecordType::MultiLanguageFile;
         line.fileType = FileType::Null;
         line.line = 4;
         line.sources.resize(1);
         p.lines.push_back(line);
         return p;
     },
     "a file has 1 sources for 2 languages (script line 4)"},
};

class WriterFaults : public testing::TestWithParam<Fault> {};

TEST_P(WriterFaults, RefusesBeforeAnyWorkWhatTheReaderWouldRefuse) {
    const Fault& c = GetParam();
    const Package package = c.package();
    EXPECT_EQ(packageFault(package), c.fault);
    test::TempDir dir("writer-faults");
    const WriteResult w = writePackage(package, dir / "p.sis", false);
    EXPECT_EQ(w.ok, *c.fault == '\0') << w.error;
    if (!w.ok) {
        EXPECT_EQ(w.error, c.fault);
        // The folder starts empty and the package lives in memory, so this catches a partial
        // output or a temporary file under whatever name.
        EXPECT_TRUE(fs::is_empty(dir.path)) << "nothing may be left behind";
        return;
    }
    const ReadResult read = readPackage(test::readBytes(dir / "p.sis"));
    EXPECT_TRUE(read.ok) << read.error;
}

INSTANTIATE_TEST_SUITE_P(Table, WriterFaults, testing::ValuesIn(kFaults),
                         bw::testsupport::CaseName());

// Offsets and the installed space are 32-bit: a package ending at the last byte they can name
// is laid out, one byte more is refused.
TEST(WriterEdges, OffsetsAndInstalledSpaceUpToThirtyTwoBits) {
    Package p = named();
    PackageLine file;
    file.kind = RecordType::File;
    file.sources.resize(1);
    p.lines = {file};
    // A payload of size zero gives the length of the head alone. Only sizes are passed in, so the
    // 4 GiB edges need no file of that size.
    const HeadResult empty = buildHead(p, {PayloadSize{}}, false);
    ASSERT_TRUE(empty.ok) << empty.error;
    // With a head of 300 bytes the room would be 4294966995, which ends the package at 4294967295;
    // one byte more gives the 4294967296 in the message.
    const std::uint64_t room = 0xFFFFFFFFu - empty.bytes.size();
    EXPECT_TRUE(buildHead(p, {PayloadSize{room, 1}}, false).ok);
    EXPECT_EQ(buildHead(p, {PayloadSize{room + 1, 1}}, false).error,
              "package too large: 4294967296 bytes (offsets are 32-bit, at most 4294967295)");
    EXPECT_TRUE(buildHead(p, {PayloadSize{1, 0xFFFFFFFFu}}, false).ok);
    EXPECT_EQ(buildHead(p, {PayloadSize{1, 0x100000000u}}, false).error,
              "maximum installed space too large: 4294967296 bytes (at most 4294967295)");
}

// Everything before the file bodies is what the reader holds in memory: up to
// kMaxStructureBytes is written, and read back, one byte more is refused before any work.
TEST(WriterEdges, StructuresUpToTheReadersBound) {
    // The name grows the structures by two bytes a character and the MIME string by one, so
    // together they can reach an odd size too. The Null file type lets buildHead succeed with an
    // empty payload list.
    const auto sized = [](std::size_t nameLength, std::size_t mimeLength) {
        Package p = named();
        p.names[0].assign(nameLength, u'n');
        PackageLine file;
        file.kind = RecordType::File;
        file.fileType = FileType::Null;
        file.sources.resize(1);
        file.mime.assign(mimeLength, 'm');
        p.lines = {file};
        return p;
    };
    const HeadResult base = buildHead(sized(0, 0), {}, false);
    ASSERT_TRUE(base.ok) << base.error;
    // If 1001 bytes were left, the name would take 500 characters and the MIME string 1, filling
    // them exactly; a second MIME character makes the package one byte too large.
    const std::uint64_t room = kMaxStructureBytes - base.bytes.size();
    const Package largest = sized(room / 2, room % 2);
    const Package beyond = sized(room / 2, room % 2 + 1);
    const HeadResult head = buildHead(largest, {}, false);
    ASSERT_TRUE(head.ok) << head.error;
    EXPECT_EQ(head.bytes.size(), kMaxStructureBytes);
    test::TempDir dir("structures");
    const WriteResult written = writePackage(largest, dir / "p.sis", false);
    ASSERT_TRUE(written.ok) << written.error;
    const ReadResult read = readPackage(test::readBytes(dir / "p.sis"));
    EXPECT_TRUE(read.ok) << read.error;
    const WriteResult refused = writePackage(beyond, dir / "q.sis", false);
    EXPECT_EQ(refused.error, "the package's records, conditions, names and strings take " +
                                 std::to_string(kMaxStructureBytes + 1) + " bytes (at most " +
                                 std::to_string(kMaxStructureBytes) + ")");
    EXPECT_FALSE(fs::exists(dir / "q.sis"));
}

// Returns an empty string for a successful build, otherwise the first diagnostic. A failure
// without diagnostics gets a text of its own, or it would pass for success.
std::string buildError(const test::TempDir& dir, const std::string& script) {
    test::writeFile(dir / "p.pkg", script);
    BuildOptions options;
    options.pkgPath = (dir / "p.pkg").string();
    std::vector<std::string> diagnostics;
    if (buildPackage(options, diagnostics))
        return {};
    return diagnostics.empty() ? "failed without a message" : diagnostics[0];
}

// An FT text is read whole to convert it, so it has a size limit of its own.
TEST(WriterEdges, TextFilesUpToSixteenMiB) {
    test::TempDir dir("text-edge");
    const std::size_t limit = 16 * 1024 * 1024;
    test::writeFile(dir / "t.txt", std::string(limit, 'x'));
    // The file line is the second line of the script, hence the (2) in the expected error.
    const std::string script = "#{\"n\"},(1),1,0,0\n\"t.txt\"-\"\",FT,TC\n";
    EXPECT_EQ(buildError(dir, script), "");
    test::writeFile(dir / "t.txt", std::string(limit + 1, 'x'));
    EXPECT_EQ(buildError(dir, script), (dir / "p.pkg").string() +
                                           "(2) : error: text file too large (more than 16 MiB): " +
                                           (dir / "t.txt").string());
}

// No hand- or wizard-written script comes near 64 MiB; a larger one is not read at all.
TEST(WriterEdges, ScriptsUpToSixtyFourMiB) {
    test::TempDir dir("script-edge");
    const std::string header = "#{\"n\"},(1),1,0,0\n;";
    const std::size_t limit = 64 * 1024 * 1024;
    // The header ends in a semicolon, which makes the padding a comment. It is 18 bytes long, so
    // 67108846 spaces bring the script to exactly 67108864 bytes.
    EXPECT_EQ(buildError(dir, header + std::string(limit - header.size(), ' ')), "");
    EXPECT_EQ(buildError(dir, header + std::string(limit + 1 - header.size(), ' ')),
              (dir / "p.pkg").string() + " : error: cannot read file: larger than 64 MiB");
}

} // namespace
} // namespace bw::sis
