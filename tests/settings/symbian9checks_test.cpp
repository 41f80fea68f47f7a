// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/symbian9checks.h"
#include "tests/support/casename.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace bw {
namespace {

using testsupport::CaseName;
using testsupport::PrintTo;

// The `name` field serves CaseName and PrintTo. GoogleTest takes it into the test's name, so it
// must be unique within its table and hold only letters, digits or underscores.
struct FolderCase {
    const char* name;
    const char* entry;
    bool symbian9;
};
// A folder counts only at the start of the entry, as a whole name with a separator after it, in
// upper or lower case. So "\sysdata\x.txt" and the bare "\sys" are refused, and so is
// "\data\private\x.txt", where the folder comes second.
const FolderCase kFolders[] = {
    {"SysBin", "\\sys\\bin\\app.exe", true},
    {"Private", "\\private\\10003a3f\\import\\apps\\app_reg.rsc", true},
    {"Resource", "\\resource\\apps\\app.rsc", true},
    {"UpperCase", "\\SYS\\BIN\\APP.EXE", true},
    {"MixedCase", "\\Resource\\Apps\\app.mif", true},
    {"SystemApps", "\\system\\apps\\Game\\Game.app", false},
    {"RootFile", "\\sys", false},
    {"FolderNameOnlyStartsAlike", "\\sysdata\\x.txt", false},
    {"PrivateLowerInPath", "\\data\\private\\x.txt", false},
};
class FolderTest : public testing::TestWithParam<FolderCase> {};
TEST_P(FolderTest, TellsTheSymbian9Folders) {
    EXPECT_EQ(checks::inSymbian9Folder(GetParam().entry), GetParam().symbian9);
}
INSTANTIATE_TEST_SUITE_P(Entries, FolderTest, testing::ValuesIn(kFolders), CaseName());

// An empty `failure` means that the vendor is accepted; otherwise it holds the whole expected
// message.
struct VendorCase {
    const char* name;
    Generation generation;
    std::string vendor;
    std::optional<std::string> failure;
};
// An empty vendor and an unusable one have different messages. The last row repeats the empty
// vendor with Pre9, where it passes, so the requirement hangs on the generation.
const VendorCase kVendors[] = {
    {"Given", Generation::Symbian9, "Orlo Games", std::nullopt},
    {"Empty", Generation::Symbian9, "", std::string(checks::kNoVendor)},
    {"Quote", Generation::Symbian9, "Orlo \"Games\"", std::string(checks::kBadVendor)},
    {"LineBreak", Generation::Symbian9, "Orlo\nGames", std::string(checks::kBadVendor)},
    {"EmptyBeforeSymbian9", Generation::Pre9, "", std::nullopt},
};
class VendorTest : public testing::TestWithParam<VendorCase> {};
TEST_P(VendorTest, IsRequiredForSymbian9) {
    ProjectSettings s;
    s.Generation = GetParam().generation;
    s.Vendor = GetParam().vendor;
    EXPECT_EQ(checks::checkVendor(s), GetParam().failure);
}
INSTANTIATE_TEST_SUITE_P(Vendors, VendorTest, testing::ValuesIn(kVendors), CaseName());

struct LayoutCase {
    const char* name;
    std::vector<std::string> entries;
    std::optional<std::string> failure;
};
const LayoutCase kLayouts[] = {
    {"Symbian9Only", {"\\sys\\bin\\a.exe", "\\resource\\apps\\a.rsc"}, std::nullopt},
    {"EarlierOnly", {"\\system\\apps\\A\\A.app", "\\readme.txt"}, std::nullopt},
    {"Empty", {}, std::nullopt},
    {"Both",
     {"\\readme.txt", "\\system\\apps\\A\\A.app", "\\sys\\bin\\a.exe", "\\sys\\bin\\b.dll"},
     std::string(checks::kMixedLayout) + "\\sys\\bin\\a.exe and \\system\\apps\\A\\A.app"},
    {"BothInOtherCase",
     {"\\SYS\\BIN\\A.EXE", "\\System\\Apps\\A\\A.app"},
     std::string(checks::kMixedLayout) + "\\SYS\\BIN\\A.EXE and \\System\\Apps\\A\\A.app"},
    // \private\ and \resource\ alone are no clash with \system\: only \sys\ is.
    {"PrivateBesideSystem", {"\\private\\1\\x", "\\system\\apps\\A\\A.app"}, std::nullopt},
};
class LayoutTest : public testing::TestWithParam<LayoutCase> {};
// Comparing the optional as a whole checks both that a clash is found and how it is worded.
TEST_P(LayoutTest, RefusesFilesBelowBothSysAndSystem) {
    EXPECT_EQ(checks::checkMixedLayout(GetParam().entries), GetParam().failure);
}
INSTANTIATE_TEST_SUITE_P(Lists, LayoutTest, testing::ValuesIn(kLayouts), CaseName());

} // namespace
} // namespace bw
