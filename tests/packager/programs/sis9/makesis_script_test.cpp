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
#include <sstream>

namespace {

namespace fs = std::filesystem;
namespace sis9 = bw::sis9;
using bw::testsupport::PrintTo;

const std::string kHead = "&EN\n#{\"a\"},(0xE0000001),1,0,0\n%{\"V\"}\n:\"V\"\n";

struct Built {
    int code = -1;
    std::string err;
    sis9::ReadResult read;
};

// Builds the script (sources a.txt and b.txt beside it) and reads the package back.
Built build(const std::string& script) {
    bw::testsupport::TempFolder dir;
    Built b;
    if (!dir.made())
        return b;
    bw::testsupport::writeFile(dir.path() / "a.txt", std::string("first file"));
    bw::testsupport::writeFile(dir.path() / "b.txt", std::string("second file"));
    bw::testsupport::writeFile(dir.path() / "t.pkg", script);
    std::string args[] = {"makesis", (dir.path() / "t.pkg").string(),
                          (dir.path() / "t.sis").string()};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data()};
    std::ostringstream out, err;
    b.code = bw::sis::makesisMain(3, argv, out, err);
    b.err = err.str();
    if (b.code != 0)
        return b;
    const std::vector<std::uint8_t> bytes = bw::testsupport::readBytes(dir.path() / "t.sis");
    bw::sis::MemoryByteSource source(bytes);
    b.read = sis9::readPackage(source);
    return b;
}

struct ScriptCase {
    const char* name;
    std::string script;
    std::function<void(const sis9::Controller&)> check;
};

const sis9::FileDescription& firstFile(const sis9::Controller& c) {
    static const sis9::FileDescription none;
    return c.install.files.empty() ? none : c.install.files[0];
}

std::function<void(const sis9::Controller&)> fileIs(std::uint32_t operation, std::uint32_t options,
                                                    std::string target) {
    return [=](const sis9::Controller& c) {
        ASSERT_EQ(c.install.files.size(), 1u);
        EXPECT_EQ(firstFile(c).operation, operation);
        EXPECT_EQ(firstFile(c).options, options);
        EXPECT_EQ(firstFile(c).target, target);
    };
}

const sis9::Version kAny{-1, -1, -1};

const ScriptCase kScriptCases[] = {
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
         EXPECT_EQ(c.languages, (std::vector<std::uint32_t>{1025, 2}));
     }},
    {"LanguageByNameWithDialect",
     "&EN(1024),2(3)\n#{\"a\",\"b\"},(0xE0000001),1,0,0\n%{\"V\",\"V\"}\n:\"V\"\n",
     [](const sis9::Controller& c) {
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
};

class Sis9Script : public testing::TestWithParam<ScriptCase> {};

TEST_P(Sis9Script, IsBuiltAndReadBack) {
    const ScriptCase& c = GetParam();
    const Built b = build(c.script);
    ASSERT_EQ(b.code, 0) << b.err;
    ASSERT_TRUE(b.read.ok) << b.read.error;
    c.check(b.read.package.controller);
}

INSTANTIATE_TEST_SUITE_P(Rows, Sis9Script, testing::ValuesIn(kScriptCases),
                         bw::testsupport::CaseName());

} // namespace
