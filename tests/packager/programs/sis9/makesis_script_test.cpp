// SPDX-License-Identifier: GPL-3.0-or-later
// The Symbian OS 9 script language through build and read: each form built by makesis and
// read back by the package reader, field by field.
#include "packager/format/bytes.h"
#include "packager/programs/makesis.h"
#include "packager/sis9/reader.h"
#include "tests/support/casename.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
namespace sis9 = bw::sis9;
using bw::testsupport::PrintTo;

const std::string kHead = "&EN\n#{\"a\"},(0xE0000001),1,0,0\n%{\"V\"}\n:\"V\"\n";

// A code of -1 means that makesis never ran on the script itself: the folder was not made or a
// package to embed failed to build. The read result is filled in only when the code is 0.
struct Built {
    int code = -1;
    std::string err;
    sis9::ReadResult read;
};

int makesis(const fs::path& pkg, const fs::path& sis, std::string& errors) {
    // The strings need names of their own because argv points into them for the whole call.
    std::string args[] = {"makesis", pkg.string(), sis.string()};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data()};
    std::ostringstream out, err;
    const int code = bw::sis::makesisMain(3, argv, out, err);
    errors = err.str();
    return code;
}

// Builds the script and reads the package back. Beside it lie the sources a.txt and b.txt,
// and two packages of UID 0xE0000002 to embed, sub-en.sis and sub-fr.sis.
Built build(const std::string& script) {
    bw::testsupport::TempFolder dir;
    Built b;
    if (!dir.made())
        return b;
    bw::testsupport::writeFile(dir.path() / "a.txt", std::string("first file"));
    bw::testsupport::writeFile(dir.path() / "b.txt", std::string("second file"));
    for (const char* language : {"en", "fr"}) {
        const fs::path sub = dir.path() / (std::string("sub-") + language + ".pkg");
        // Both packages share one UID, so a single embed line can cover them, and their names,
        // "sub en" and "sub fr", tell which one ended up in a branch.
        bw::testsupport::writeFile(sub, "&EN\n#{\"sub " + std::string(language) +
                                            "\"},(0xE0000002),1,0,0\n%{\"V\"}\n:\"V\"\n");
        // Leaves the code at -1 with the sub-package's message in err, so the caller's check of
        // the code fails and prints the real cause.
        if (makesis(sub, fs::path(sub).replace_extension(".sis"), b.err) != 0)
            return b;
    }
    bw::testsupport::writeFile(dir.path() / "t.pkg", script);
    b.code = makesis(dir.path() / "t.pkg", dir.path() / "t.sis", b.err);
    if (b.code != 0)
        return b;
    const std::vector<std::uint8_t> bytes = bw::testsupport::readBytes(dir.path() / "t.sis");
    // The bytes are held in a variable that outlives the source while the package is read.
    bw::sis::MemoryByteSource source(bytes);
    b.read = sis9::readPackage(source);
    return b;
}

// The script text is built when the table is set up, before any test runs, so kHead and
// kTwoLanguages must be defined above the table.
struct ScriptCase {
    const char* name;
    std::string script;
    std::function<void(const sis9::Controller&)> check;
};

// The fallback is static so that the returned reference stays valid when there is no file.
const sis9::FileDescription& firstFile(const sis9::Controller& c) {
    static const sis9::FileDescription none;
    return c.install.files.empty() ? none : c.install.files[0];
}

std::function<void(const sis9::Controller&)> fileIs(std::uint32_t operation, std::uint32_t options,
                                                    const std::string& target) {
    // Captures copies, because the function is kept in the table long after the arguments are
    // gone. A failed ASSERT leaves this lambda only, which is enough to keep the later lines from
    // running on a wrong file count.
    return [=](const sis9::Controller& c) {
        ASSERT_EQ(c.install.files.size(), 1u);
        EXPECT_EQ(firstFile(c).operation, operation);
        EXPECT_EQ(firstFile(c).options, options);
        EXPECT_EQ(firstFile(c).target, target);
    };
}

// A * in a version is read back as -1, part by part, so "3, *, 0" gives {3, -1, 0}.
const sis9::Version kAny{-1, -1, -1};

// The script with one IF on `condition` around a file.
std::string withCondition(const std::string& condition) {
    // The option line declares one option for the conditions that name option1.
    return kHead + "!({\"opt\"})\nIF " + condition + "\n\"a.txt\"-\"c:\\data\\a.txt\"\nENDIF\n";
}

// The IF's condition read back: its operator at the root, and the whole in pkg notation.
std::function<void(const sis9::Controller&)> conditionIs(std::uint32_t op,
                                                         const std::string& text) {
    // The operator number is compared as well as the text, since the text alone would not show
    // which number is stored. The last check makes sure that the file went into the IF's block.
    return [=](const sis9::Controller& c) {
        ASSERT_EQ(c.install.ifs.size(), 1u);
        EXPECT_EQ(c.install.ifs[0].condition.op, op);
        EXPECT_EQ(sis9::describeExpression(c.install.ifs[0].condition), text);
        ASSERT_EQ(c.install.ifs[0].block.files.size(), 1u);
    };
}

// The header for language blocks: EN and FR read back as codes 1 and 2, with a name and a vendor
// for each.
const std::string kTwoLanguages =
    "&EN,FR\n#{\"a\",\"b\"},(0xE0000001),1,0,0\n%{\"V\",\"V\"}\n:\"V\"\n";

// The language chain of a language block: (LANGUAGE = code) per branch, in order.
void expectLanguageChain(const sis9::Controller& c, const std::vector<std::uint32_t>& codes) {
    // The first language is the IF's own condition and the others are its ELSEIFs, so codes {1, 2}
    // need one IF with one ELSEIF. A failed ASSERT returns from this helper alone, and the calling
    // check goes on.
    ASSERT_EQ(c.install.ifs.size(), 1u);
    const sis9::IfBlock& chain = c.install.ifs[0];
    ASSERT_EQ(chain.elseIfs.size() + 1, codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const sis9::Expression& e = i == 0 ? chain.condition : chain.elseIfs[i - 1].condition;
        EXPECT_EQ(sis9::describeExpression(e), "LANGUAGE = " + std::to_string(codes[i]));
    }
}

// Branch 0 is the IF's block and branch i the block of ELSEIF i - 1. The at() calls throw on a
// missing branch, which the test framework reports as a failure, so a broken chain is not read out
// of bounds.
const sis9::InstallBlock& branch(const sis9::Controller& c, std::size_t i) {
    const sis9::IfBlock& chain = c.install.ifs.at(0);
    return i == 0 ? chain.block : chain.elseIfs.at(i - 1).block;
}

// Conditions group from the right whatever the operator: A AND B OR NOT C has AND at its root (7)
// and B OR NOT C below it. FT with TC stores the options 0, just like FT alone, so only the
// emptied destination tells them apart. Of wait and send end the later one counts: RB then RS
// gives 0x26, while RS then RB gives 0x16, because RB brings the wait with it. RI leaves the send
// end in place.
const ScriptCase kScriptCases[] = {
    {"Equal", withCondition("LANGUAGE=1"), conditionIs(1, "LANGUAGE = 1")},
    {"NotEqual", withCondition("LANGUAGE<>2"), conditionIs(2, "LANGUAGE <> 2")},
    {"Greater", withCondition("MachineUid>0x10"), conditionIs(3, "MachineUid > 16")},
    {"Less", withCondition("MachineUid<3"), conditionIs(4, "MachineUid < 3")},
    {"GreaterEqual", withCondition("MachineUid>=3"), conditionIs(5, "MachineUid >= 3")},
    {"LessEqual", withCondition("MachineUid<=3"), conditionIs(6, "MachineUid <= 3")},
    {"And", withCondition("(LANGUAGE=1) AND (LANGUAGE=2)"),
     conditionIs(7, "(LANGUAGE = 1) AND (LANGUAGE = 2)")},
    {"Or", withCondition("(LANGUAGE=1) OR (LANGUAGE=2)"),
     conditionIs(8, "(LANGUAGE = 1) OR (LANGUAGE = 2)")},
    {"Not", withCondition("NOT (LANGUAGE=3)"), conditionIs(9, "NOT (LANGUAGE = 3)")},
    {"ChainFoldsFromTheRight", withCondition("(LANGUAGE=1) AND (LANGUAGE=2) OR NOT (LANGUAGE=3)"),
     conditionIs(7, "(LANGUAGE = 1) AND ((LANGUAGE = 2) OR NOT (LANGUAGE = 3))")},
    {"Exists", withCondition("exists(\"c:\\x.txt\")"), conditionIs(10, "exists(\"c:\\x.txt\")")},
    {"AppProp", withCondition("appprop(0x10001234, 5)=7"),
     conditionIs(1, "appprop(0x10001234,5) = 7")},
    {"Package", withCondition("package(0x10001234)"), conditionIs(12, "package(0x10001234)")},
    {"StringLiteral", withCondition("\"abc\"=\"abc\""), conditionIs(1, "\"abc\" = \"abc\"")},
    {"Option", withCondition("option1"), conditionIs(14, "option1")},
    {"OptionCompared", withCondition("option1=1"), conditionIs(1, "option1 = 1")},
    {"Number", withCondition("1"), conditionIs(16, "1")},
    {"AnyVersionInADependency", kHead + "(0x10000005), *, *, * ~ 2, 2, 3, {\"Name\"}\n",
     [](const sis9::Controller& c) {
         ASSERT_EQ(c.packages.size(), 1u);
         EXPECT_EQ(c.packages[0].from, kAny);
         EXPECT_EQ(c.packages[0].to, (sis9::Version{2, 2, 3}));
     }},
    {"AnyVersionInATargetDevice", kHead + "[0x101F7961], 3, *, 0, {\"S60\"}\n",
     [](const sis9::Controller& c) {
         ASSERT_EQ(c.platforms.size(), 1u);
         EXPECT_EQ(c.platforms[0].from, (sis9::Version{3, -1, 0}));
         // Without a ~ there is no upper bound at all, which differs from an upper bound of *, *,
         // * in the next row.
         EXPECT_FALSE(c.platforms[0].to.has_value());
     }},
    {"AnyVersionAsTheUpperBound", kHead + "[0x101F7961], 0, 0, 0 ~ *, *, *, {\"S60\"}\n",
     [](const sis9::Controller& c) {
         ASSERT_EQ(c.platforms.size(), 1u);
         EXPECT_EQ(c.platforms[0].from, (sis9::Version{0, 0, 0}));
         EXPECT_EQ(c.platforms[0].to, kAny);
     }},
    {"LanguageByNumberWithDialect",
     "&1(1024),FR\n#{\"a\",\"b\"},(0xE0000001),1,0,0\n%{\"V\",\"V\"}\n:\"V\"\n",
     [](const sis9::Controller& c) {
         // The dialect is added to the language number: 1 + 1024 = 1025, and FR is 2.
         EXPECT_EQ(c.languages, (std::vector<std::uint32_t>{1025, 2}));
     }},
    {"LanguageByNameWithDialect",
     "&EN(1024),2(3)\n#{\"a\",\"b\"},(0xE0000001),1,0,0\n%{\"V\",\"V\"}\n:\"V\"\n",
     [](const sis9::Controller& c) {
         // A name and a number take a dialect alike: EN gives 1 + 1024 = 1025, and 2(3) gives 5.
         EXPECT_EQ(c.languages, (std::vector<std::uint32_t>{1025, 5}));
     }},
    {"TextContinueClearsTheDestination", kHead + "\"a.txt\"-\"c:\\data\\a.txt\", FT, TC\n",
     fileIs(4, 0, "")},
    {"TextSkipClearsTheDestination", kHead + "\"a.txt\"-\"c:\\data\\a.txt\", FT, TS\n",
     fileIs(4, 0x400, "")},
    {"TextAbortClearsTheDestination", kHead + "\"a.txt\"-\"c:\\data\\a.txt\", FT, TA\n",
     fileIs(4, 0x800, "")},
    {"TextExitClearsTheDestination", kHead + "\"a.txt\"-\"c:\\data\\a.txt\", FT, TE\n",
     fileIs(4, 0x1000, "")},
    {"TextWithoutOptionKeepsTheDestination", kHead + "\"a.txt\"-\"c:\\data\\a.txt\", FT\n",
     fileIs(4, 0, "c:\\data\\a.txt")},
    {"RunInstallAlone", kHead + "\"a.txt\"-\"!:\\sys\\bin\\a.exe\", FR\n",
     fileIs(2, 0x02, "!:\\sys\\bin\\a.exe")},
    {"RunRemoveWaits", kHead + "\"a.txt\"-\"!:\\sys\\bin\\a.exe\", FR, RR\n",
     fileIs(2, 0x14, "!:\\sys\\bin\\a.exe")},
    {"RunBothThenWait", kHead + "\"a.txt\"-\"!:\\sys\\bin\\a.exe\", FR, RB, RW\n",
     fileIs(2, 0x16, "!:\\sys\\bin\\a.exe")},
    {"RunBothThenSendEndClearsTheWait", kHead + "\"a.txt\"-\"!:\\sys\\bin\\a.exe\", FR, RB, RS\n",
     fileIs(2, 0x26, "!:\\sys\\bin\\a.exe")},
    {"SendEndThenRunBothClearsTheSendEnd",
     kHead + "\"a.txt\"-\"!:\\sys\\bin\\a.exe\", FR, RS, RB\n",
     fileIs(2, 0x16, "!:\\sys\\bin\\a.exe")},
    {"SendEndAloneRunsOnInstall", kHead + "\"a.txt\"-\"!:\\sys\\bin\\a.exe\", FR, RS\n",
     fileIs(2, 0x22, "!:\\sys\\bin\\a.exe")},
    {"WaitThenSendEnd", kHead + "\"a.txt\"-\"!:\\sys\\bin\\a.exe\", FR, RW, RS\n",
     fileIs(2, 0x22, "!:\\sys\\bin\\a.exe")},
    {"SendEndThenWait", kHead + "\"a.txt\"-\"!:\\sys\\bin\\a.exe\", FR, RS, RW\n",
     fileIs(2, 0x12, "!:\\sys\\bin\\a.exe")},
    {"RunInstallKeepsTheSendEnd", kHead + "\"a.txt\"-\"!:\\sys\\bin\\a.exe\", FR, RS, RI\n",
     fileIs(2, 0x22, "!:\\sys\\bin\\a.exe")},
    {"MimeWithWaitAndInstall", kHead + "\"a.txt\"-\"c:\\data\\a.gif\", FM, \"image/gif\", RW, RI\n",
     fileIs(2, 0x1A, "c:\\data\\a.gif")},
    {"MimeSendEndThenWait", kHead + "\"a.txt\"-\"c:\\data\\a.gif\", FM, \"image/gif\", RS, RW\n",
     fileIs(2, 0x1A, "c:\\data\\a.gif")},
    {"EmbeddedPackagePerLanguage",
     kTwoLanguages + "{@\"sub-en.sis\" @\"sub-fr.sis\"}, (0xE0000002)\n",
     [](const sis9::Controller& c) {
         expectLanguageChain(c, {1, 2});
         // Each branch must hold its own language's package, and hold it as an embedded package,
         // not as a file.
         for (std::size_t i = 0; i < 2; ++i) {
             const sis9::InstallBlock& b = branch(c, i);
             ASSERT_EQ(b.embedded.size(), 1u) << i;
             EXPECT_EQ(b.embedded[0].uid, 0xE0000002u);
             EXPECT_EQ(b.embedded[0].names,
                       (std::vector<std::string>{i == 0 ? "sub en" : "sub fr"}));
             EXPECT_TRUE(b.files.empty());
         }
         // A package in the outer block would stand outside the language conditions.
         EXPECT_TRUE(c.install.embedded.empty());
     }},
    {"AdjacentStringsInALanguageBlock",
     kTwoLanguages + "{\"a.txt\"\"b.txt\"}-\"c:\\data\\x.txt\"\n",
     [](const sis9::Controller& c) {
         // Strings side by side are two entries here and are not joined into one name. The
         // lengths, 10 and 11 bytes, show which source each language got.
         expectLanguageChain(c, {1, 2});
         ASSERT_EQ(branch(c, 0).files.size(), 1u);
         ASSERT_EQ(branch(c, 1).files.size(), 1u);
         EXPECT_EQ(branch(c, 0).files[0].uncompressedLength, 10u); // "first file"
         EXPECT_EQ(branch(c, 1).files[0].uncompressedLength, 11u); // "second file"
     }},
    {"EscapeStaysInItsEntry",
     kTwoLanguages + "{\"a\"<46>\"txt\" \"b\"<46>\"txt\"}-\"c:\\data\\x.txt\"\n",
     [](const sis9::Controller& c) {
         // <46> is the character code of the dot, so "a"<46>"txt" is the one name a.txt. The space
         // before "b" starts the second entry, and the block still has two.
         expectLanguageChain(c, {1, 2});
         EXPECT_EQ(branch(c, 0).files.at(0).uncompressedLength, 10u);
         EXPECT_EQ(branch(c, 1).files.at(0).uncompressedLength, 11u);
     }},
    {"RepeatedLogoLines",
     kHead + "=\"a.txt\",\"text/plain\",\"\"\n=\"b.txt\",\"text/plain\",\"c:\\data\\logo.txt\"\n"
             "\"a.txt\"-\"c:\\data\\a.txt\"\n",
     [](const sis9::Controller& c) {
         // The last logo line is the one the controller describes, but both files are stored. They
         // take the indexes 0 and 1, which moves the ordinary file to 2.
         ASSERT_TRUE(c.logo.has_value());
         EXPECT_EQ(c.logo->target, "c:\\data\\logo.txt");
         EXPECT_EQ(c.logo->index, 1u); // after the first logo's file
         EXPECT_EQ(c.logo->uncompressedLength, 11u);
         ASSERT_EQ(c.install.files.size(), 1u);
         EXPECT_EQ(c.install.files[0].index, 2u);
     }},
};

// The instantiation below puts Rows/ before the suite name, so the plain tests that also use
// Sis9Script do not clash with it.
class Sis9Script : public testing::TestWithParam<ScriptCase> {};

TEST_P(Sis9Script, IsBuiltAndReadBack) {
    const ScriptCase& c = GetParam();
    const Built b = build(c.script);
    // Both steps must succeed before the check runs, since it looks into a controller that is
    // otherwise empty.
    ASSERT_EQ(b.code, 0) << b.err;
    ASSERT_TRUE(b.read.ok) << b.read.error;
    c.check(b.read.package.controller);
}

INSTANTIATE_TEST_SUITE_P(Rows, Sis9Script, testing::ValuesIn(kScriptCases),
                         bw::testsupport::CaseName());

// The first logo's file is in the data unit too, before the last one's.
TEST(Sis9Script, EveryLogoLineStoresItsFile) {
    const Built b =
        build(kHead + "=\"a.txt\",\"text/plain\",\"\"\n=\"b.txt\",\"text/plain\",\"\"\n");
    ASSERT_EQ(b.code, 0) << b.err;
    ASSERT_TRUE(b.read.ok) << b.read.error;
    ASSERT_EQ(b.read.package.dataUnits.size(), 1u);
    // Both logos share one data unit, in the order of their lines. The lengths tell them apart: 10
    // bytes for a.txt, then 11 for b.txt.
    ASSERT_EQ(b.read.package.dataUnits[0].size(), 2u);
    EXPECT_EQ(b.read.package.dataUnits[0][0].uncompressed, 10u);
    EXPECT_EQ(b.read.package.dataUnits[0][1].uncompressed, 11u);
}

// A language block holds one entry per language: adjacent strings count as entries.
TEST(Sis9Script, LanguageBlockWithAnEntryTooManyIsRefused) {
    // Three entries for two languages: the third has no language to go to.
    const Built b = build(kTwoLanguages + "{\"a.txt\"\"b.txt\"\"a.txt\"}-\"c:\\data\\x.txt\"\n");
    EXPECT_EQ(b.code, 1);
    EXPECT_NE(b.err.find("t.pkg(5) : error: syntax error"), std::string::npos) << b.err;
}

// An emulator executable: an MZ header whose byte 0x3C points at the PE signature, the section
// table 248 bytes after it, and the capabilities 24 bytes into the ".SYMBIAN" section's data.
std::string peImage(std::uint32_t capabilities, std::uint8_t peAt = 0x40, std::uint8_t above = 0,
                    const char* name = ".SYMBIAN") {
    // With the default peAt of 0x40, the section table starts at 64 + 248 = 312 and the second
    // section header at 352. Both sections' data, at 0x300 and 0x380, lie well past the headers
    // and inside the image.
    std::string image(0x400, '\0');
    // Stores the number with its lowest byte first, as PE files do: 0xA000 becomes the bytes 00 A0
    // 00 00.
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            image[at + i] = static_cast<char>(v >> (8 * i));
    };
    image[0] = 'M';
    image[1] = 'Z';
    image[0x3C] = static_cast<char>(peAt);
    // With `above` at 1, a four-byte read would look for the signature at 0x140 instead of 0x40
    // and not find it.
    image[0x3D] = static_cast<char>(above); // the usual reader takes four bytes; this one does not
    // The length is given because the signature ends in two zero bytes. A plain literal would stop
    // at the first of them and shift everything behind it.
    image.replace(peAt, 4, std::string("PE\0\0", 4));
    image[peAt + 6] = 2; // two sections
    // The 248 bytes are the 4 of the signature, the 20 of the file header and the 224 of a 32-bit
    // optional header. The size field for the optional header stays zero in this image, so the
    // distance has to be taken as fixed.
    const std::size_t table = peAt + 248u;
    image.replace(table, 5, ".text");
    put32(table + 20, 0x300);
    // A section header is 40 bytes long, which puts the second one here. The name must have
    // exactly eight characters, since a shorter or longer one would change the image's length and
    // move what follows.
    image.replace(table + 40, 8, name);
    // Byte 20 of a section header holds the file offset of the section's data.
    put32(table + 40 + 20, 0x380);
    put32(0x380 + 24, capabilities);
    put32(0x300 + 24, 0xFFFFFFFF); // the other section's bytes are not read
    return image;
}

TEST(Sis9Script, EmulatorExecutablesCarryTheirSectionsCapabilities) {
    struct Row {
        const char* name;
        std::string image;
        // Empty when the file must be read back without capabilities.
        std::optional<std::vector<std::uint32_t>> capabilities;
    };
    // Capabilities of zero read back as none, just like a missing section. The last image is as
    // long as the others, but its byte 0x3C is zero and so points at the MZ header, where no PE
    // signature stands. The build must succeed for these rows too.
    const Row rows[] = {
        {"user capabilities", peImage(0xA000), std::vector<std::uint32_t>{0xA000}},
        {"one byte of offset", peImage(0x1, 0x40, 0x01), std::vector<std::uint32_t>{0x1}},
        {"none", peImage(0), std::nullopt},
        {"no such section", peImage(0xA000, 0x40, 0, ".SYMBIAX"), std::nullopt},
        {"no PE signature", std::string("MZ") + std::string(0x3FE, '\0'), std::nullopt},
    };
    for (const Row& row : rows) {
        // The steps of build are repeated here because the executable has to lie beside the
        // script, and build writes fixed sources only.
        bw::testsupport::TempFolder dir;
        ASSERT_TRUE(dir.made());
        bw::testsupport::writeFile(dir.path() / "app.exe", row.image);
        bw::testsupport::writeFile(dir.path() / "t.pkg",
                                   kHead + "\"app.exe\"-\"!:\\sys\\bin\\app.exe\"\n");
        std::string errors;
        ASSERT_EQ(makesis(dir.path() / "t.pkg", dir.path() / "t.sis", errors), 0) << errors;
        const std::vector<std::uint8_t> bytes = bw::testsupport::readBytes(dir.path() / "t.sis");
        bw::sis::MemoryByteSource source(bytes);
        const sis9::ReadResult read = sis9::readPackage(source);
        ASSERT_TRUE(read.ok) << row.name << ": " << read.error;
        ASSERT_EQ(read.package.controller.install.files.size(), 1u);
        // Compares the optionals whole, so a list that should be absent fails as surely as a wrong
        // value.
        EXPECT_EQ(read.package.controller.install.files[0].capabilities, row.capabilities)
            << row.name;
    }
}

// Text options stand only on FT, run options only on FR and FM: every other pairing is refused
// at its line, and every allowed one is built.
TEST(Sis9Script, EachFileOptionOnlyOnItsKinds) {
    const std::vector<std::string> textFlags = {"TC", "TS", "TA", "TE"};
    const std::vector<std::string> runFlags = {"RI", "RR", "RB", "RW", "RS"};
    // The second string is what goes into the script: FM needs a MIME type after it, while the
    // first string stays plain for the comparisons and messages.
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"FF", "FF"}, {"FT", "FT"}, {"FR", "FR"}, {"FN", "FN"}, {"FM", "FM,\"text/plain\""}};
    for (const auto& [kind, spelled] : kinds) {
        // Pointers to the two lists, so that the test below can tell by address which list a flag
        // came from.
        for (const std::vector<std::string>* flags : {&textFlags, &runFlags}) {
            for (const std::string& flag : *flags) {
                // Text flags fit FT, and run flags fit FR and FM. Of the 5 × 9 = 45 pairs, 4 + 10
                // = 14 are built and 31 are refused.
                const bool fits = flags == &textFlags ? kind == "FT" : kind == "FR" || kind == "FM";
                // A null file is written with an empty source, so a refusal comes from the flag
                // and not from the source.
                const std::string source = kind == "FN" ? "\"\"" : "\"a.txt\"";
                const Built b =
                    build(kHead + source + "-\"c:\\data\\a.txt\"," + spelled + "," + flag + "\n");
                // EXPECT and not ASSERT, so one wrong pair does not hide the rest.
                EXPECT_EQ(b.code, fits ? 0 : 1) << kind << "," << flag << ": " << b.err;
                if (!fits) {
                    // The message is checked too, because a code of 1 alone could come from
                    // another error in the line.
                    EXPECT_NE(b.err.find("t.pkg(5) : error: invalid option: the flags do not fit "
                                         "the file type"),
                              std::string::npos)
                        << kind << "," << flag << ": " << b.err;
                }
            }
        }
    }
}

} // namespace
