// SPDX-License-Identifier: GPL-3.0-or-later
// "Take from a file" on an executable built for the phone: its own UID is its third.
#include "tests/support/casename.h"
#include "tests/support/e32.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"
#include "uid/uid.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace bw {
namespace {

using testsupport::CaseName;
using testsupport::e32Image;
using testsupport::PrintTo;

std::string flipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
}

struct ExecutableCase {
    const char* name;
    std::string bytes;
    const char* uid;
};
const ExecutableCase kExecutables[] = {
    {"Exe", e32Image({.uid3 = 0xE00012AB}), "E00012AB"},
    {"Dll", e32Image({.uid1 = 0x10000079, .uid3 = 0x2000ABCD}), "2000ABCD"},
    {"EarlierHeader", e32Image({.uid3 = 0x10005678, .format = 0}), "10005678"},
    // Anything that is not a whole executable keeps its first four bytes, as any file.
    {"WrongChecksum", flipped(e32Image(), 13), "1000007A"},
    {"WrongSignature", flipped(e32Image(), 16), "1000007A"},
    {"OtherFirstUid", e32Image({.uid1 = 0x10000080}), "10000080"},
    {"CutShort", e32Image().substr(0, 0x40), "1000007A"},
};
class ExecutableUidTest : public testing::TestWithParam<ExecutableCase> {};
TEST_P(ExecutableUidTest, IsTheThirdOfAWholeHeader) {
    testsupport::TempFolder folder("bw-e32");
    ASSERT_TRUE(folder.made());
    const std::filesystem::path path = folder.path() / "app.exe";
    ASSERT_TRUE(testsupport::writeFile(path, GetParam().bytes));
    const UidRead read = readUid(path.string());
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.uid, GetParam().uid);
}
INSTANTIATE_TEST_SUITE_P(Headers, ExecutableUidTest, testing::ValuesIn(kExecutables), CaseName());

} // namespace
} // namespace bw
