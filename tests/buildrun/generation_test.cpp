// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/generation.h"
#include "scan/scan.h"
#include "tests/support/casename.h"
#include "tests/support/e32.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace bw {
namespace {

using testsupport::CaseName;
using testsupport::E32Fields;
using testsupport::e32Image;
using testsupport::PrintTo;

struct GenerationCase {
    const char* name;
    // Entries and their contents.
    std::vector<std::pair<std::string, std::string>> files;
    Generation generation;
};
// The folder cases hold plain text, so \sys, \resource or \private must decide without a readable
// executable. An empty project counts as Pre9.
const GenerationCase kCases[] = {
    {"EarlierLayout",
     {{"\\system\\apps\\Game\\Game.app", "app"}, {"\\system\\apps\\Game\\Game.rsc", "rsc"}},
     Generation::Pre9},
    {"Empty", {}, Generation::Pre9},
    {"SysBin", {{"\\sys\\bin\\game.exe", "exe"}}, Generation::Symbian9},
    {"ResourceOnly", {{"\\resource\\apps\\game.rsc", "rsc"}}, Generation::Symbian9},
    {"PrivateOnly", {{"\\private\\E0001234\\data.txt", "data"}}, Generation::Symbian9},
    {"Symbian9ExecutableAnywhere",
     {{"\\readme.txt", "text"}, {"\\game.exe", e32Image()}},
     Generation::Symbian9},
    {"EarlierExecutableAnywhere", {{"\\game.exe", e32Image({.format = 0})}}, Generation::Pre9},
    {"DamagedExecutable", {{"\\game.exe", e32Image({.uid1 = 0x10000080})}}, Generation::Pre9},
};
class GenerationTest : public testing::TestWithParam<GenerationCase> {};
TEST_P(GenerationTest, FollowsTheLayoutAndTheExecutables) {
    testsupport::TempFolder folder("bw-generation");
    ASSERT_TRUE(folder.made());
    const std::string project = folder.path().string() + platform::separator();
    std::vector<std::string> entries;
    for (const auto& [entry, bytes] : GetParam().files) {
        // Asserted, since a verdict on a file that was never written would say nothing about its
        // contents.
        ASSERT_TRUE(testsupport::writeFile(hostPathOf(project, entry), bytes));
        entries.push_back(entry);
    }
    EXPECT_EQ(generationOf(entries, project), GetParam().generation);
}
INSTANTIATE_TEST_SUITE_P(Projects, GenerationTest, testing::ValuesIn(kCases), CaseName());

} // namespace
} // namespace bw
