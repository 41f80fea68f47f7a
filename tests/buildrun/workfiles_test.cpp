// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/workfiles.h"
#include "testfiles.h"
#include "tests/support/casename.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

// Checks two helpers for a run's files: systemReason, which takes the system's own words out of a
// command's output, and fingerprintOf, which tells whether a file's contents changed. The first is
// driven by a table of outputs, the second by real files in a temporary folder.
struct ReasonCase {
    const char* name;
    std::string output;
    std::string reason;
};

using testsupport::PrintTo;

class SystemReason : public testing::TestWithParam<ReasonCase> {};

TEST_P(SystemReason, IsTheSystemsWordsWithoutTheCommands) {
    EXPECT_EQ(systemReason(GetParam().output), GetParam().reason);
}

// In ColonInThePath the path holds ": " as well, so cutting after the first or second colon would
// leave a piece of the path in the reason.
INSTANTIATE_TEST_SUITE_P(
    Outputs, SystemReason,
    testing::Values(
        ReasonCase{"FullDisk", "cp: error writing '/o/.G.sis.part': No space left on device\n",
                   "No space left on device"},
        ReasonCase{"ColonInThePath",
                   "cp: cannot create regular file '/a: b/.G.sis.part': Read-only file system\n",
                   "Read-only file system"},
        ReasonCase{"FirstLineCounts",
                   "mv: cannot move 'x' to 'y': Permission denied\nmv: other: Not this\n",
                   "Permission denied"},
        ReasonCase{"BlankLinesFirst", "\r\n  \r\nAccess is denied.\r\n", "Access is denied."},
        ReasonCase{"Nothing", "", ""}),
    bw::testsupport::CaseName());

TEST(Fingerprints, TellEveryChangedByteAndNothingFromMissing) {
    testsupport::TempDir tmp;
    const std::string a = tmp.path() + "/a.sis";
    const std::string b = tmp.path() + "/b.sis";
    std::string bytes(100000, 'x');
    testsupport::writeFile(a, bytes);
    testsupport::writeFile(b, bytes);
    ASSERT_TRUE(fingerprintOf(a));
    EXPECT_EQ(fingerprintOf(a)->size, 100000u);
    EXPECT_EQ(fingerprintOf(a), fingerprintOf(b));
    // The changed byte lies well inside the file and the size stays 100000, so neither the size
    // nor the first 64 KiB would show the difference.
    bytes[70000] = 'y';
    testsupport::writeFile(b, bytes);
    EXPECT_NE(fingerprintOf(a), fingerprintOf(b)) << "same size, one byte changed";
    EXPECT_EQ(fingerprintOf(tmp.path() + "/none.sis"), std::nullopt);
    // A folder has no fingerprint either, even when its name ends like a package's.
    EXPECT_EQ(fingerprintOf(tmp.folder("dir.sis")), std::nullopt);
}

} // namespace
} // namespace bw
