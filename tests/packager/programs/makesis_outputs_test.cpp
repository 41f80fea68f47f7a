// SPDX-License-Identifier: GPL-3.0-or-later
// makesis never writes its package over what it is built from: a file a line names, an
// embedded package, the script itself, whatever name (link, other spelling) the output has.
#include "packager/programs/makesis.h"
#include "tests/packager/makesis_decode.h"
#include "tests/packager/makesis_run.h"
#include "tests/support/casename.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <map>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;
using testsupport::PrintTo;

// Runs makesis with an output path that leads to one of the package's own inputs, and expects it
// to fail and leave the folder as it was. Each OverCase supplies a script, an output name and
// perhaps a hard link, while the other files are the same for each row. The inner package and the
// link must exist before the first snapshot, or they would count as changes made by the run under
// test.
const fs::path kSis9 = fs::path(BW_TEST_DATA) / "sis9";

// Joins the tool's normal output to its errors, so that one string can be searched both for the
// expected message and for a stray "Created".
int makesis(const std::vector<std::string>& args, std::string& errors) {
    std::string output;
    const int code = test::runMakesis(args, errors, &output);
    errors += output;
    return code;
}

#define HEAD6 "&EN\n#{\"Outer\"},(0x10000001),1,0,0\n"
#define HEAD9 "&EN\n#{\"Outer\"},(0x07357011),1,0,0\n%{\"V\"}\n:\"V\"\n"

struct OverCase {
    const char* name;
    std::string script;   // written as outer.pkg
    const char* output;   // as given to makesis, below the folder
    const char* hardLink; // "FROM=TO": made before the run; "" for none
    const char* message;
};

class MakesisOutputs : public testing::TestWithParam<OverCase> {};

TEST_P(MakesisOutputs, NeverReplaceWhatThePackageIsBuiltFrom) {
    const OverCase& c = GetParam();
    test::TempDir dir("outputs");
    test::writeFile(dir / "outer.pkg", c.script);
    test::writeFile(dir / "data.sis", std::string("a file that is packaged"));
    test::writeFile(dir / "data.txt", std::string("a text that is packaged"));
    fs::copy_file(kSis9 / "test1.sis", dir / "inner9.sis");
    test::writeFile(dir / "inner.pkg", std::string("#{\"Inner\"},(0x10000002),1,0,0\n"));
    std::string errors;
    // The row that embeds inner.sis needs it to exist; without it that row could fail for the
    // wrong reason, so the test stops here.
    ASSERT_EQ(makesis({(dir / "inner.pkg").string(), (dir / "inner.sis").string()}, errors), 0)
        << errors;
    const std::string link = c.hardLink;
    if (!link.empty()) {
        std::error_code ec;
        // For "data.txt=copy.sis" the existing file is data.txt and the new name copy.sis. Both
        // then name one file, which comparing the paths as text would not show.
        fs::create_hard_link(dir / link.substr(0, link.find('=')),
                             dir / link.substr(link.find('=') + 1), ec);
        if (ec)
            GTEST_SKIP() << "this file system makes no hard links";
    }
    // Keyed by file name, so the unspecified order of the directory iterator does not matter, and
    // comparing the maps finds changed, missing and added files alike.
    std::map<std::string, std::vector<std::uint8_t>> before;
    for (const auto& entry : fs::directory_iterator(dir.path))
        before[entry.path().filename().string()] = testsupport::readBytes(entry.path());

    EXPECT_EQ(makesis({(dir / "outer.pkg").string(), (dir / c.output).string()}, errors), 1);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Created"), std::string::npos) << errors;
    std::map<std::string, std::vector<std::uint8_t>> after;
    for (const auto& entry : fs::directory_iterator(dir.path))
        after[entry.path().filename().string()] = testsupport::readBytes(entry.path());
    EXPECT_EQ(after, before) << "a file changed, or one was left behind";
}

// The rows cover both package formats. In the last one "./inner9.sis" differs from the script's
// "inner9.sis" as text but leads to the same file.
INSTANTIATE_TEST_SUITE_P(
    Cases, MakesisOutputs,
    testing::Values(
        OverCase{"Release6File", HEAD6 "\"data.sis\"-\"!:\\data.sis\"\n", "data.sis", "",
                 "outer.pkg(3) : error: "},
        OverCase{"Release6Embedded", HEAD6 "@\"inner.sis\",(0x10000002)\n", "inner.sis", "",
                 "outer.pkg(3) : error: "},
        OverCase{"Release6ThroughAHardLink", HEAD6 "\"data.txt\"-\"!:\\data.txt\"\n", "copy.sis",
                 "data.txt=copy.sis", "outer.pkg(3) : error: "},
        OverCase{"Release6TheScript", HEAD6 "\"data.txt\"-\"!:\\data.txt\"\n", "script.sis",
                 "outer.pkg=script.sis", "is this package script"},
        OverCase{"Symbian9File", HEAD9 "\"data.sis\"-\"c:\\resource\\data.sis\"\n", "data.sis", "",
                 "outer.pkg(5) : error: "},
        OverCase{"Symbian9Embedded", HEAD9 "@\"inner9.sis\",(0x07357010)\n", "inner9.sis", "",
                 "outer.pkg(5) : error: "},
        OverCase{"Symbian9InACondition",
                 HEAD9 "IF exists(\"c:\\x\")\n\"data.sis\"-\"c:\\resource\\data.sis\"\nENDIF\n",
                 "data.sis", "", "outer.pkg(6) : error: "},
        OverCase{"Symbian9AnotherSpelling", HEAD9 "@\"inner9.sis\",(0x07357010)\n", "./inner9.sis",
                 "", "is the source file of this line"}),
    testsupport::CaseName());

} // namespace
} // namespace bw::sis
