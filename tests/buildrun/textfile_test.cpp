// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/textfile.h"
#include "tests/support/casename.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

// Checks how splitLines cuts a text into lines. Each row pairs a text with the lines expected from
// it, and one parameterized test compares them.
struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

using testsupport::PrintTo;

class SplitLines : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitLines, CutsAtEveryKindOfLineEnd) {
    EXPECT_EQ(splitLines(GetParam().text), GetParam().lines);
}

// A line end at the very end adds no empty line. "one\r\n\r\n\ntwo" has three line ends in a row,
// hence two empty lines.
const SplitCase kSplitCases[] = {
    {"Empty", "", {}},
    {"NoLineEnd", "one", {"one"}},
    {"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
    {"LoneLf", "one\ntwo", {"one", "two"}},
    {"LoneCr", "one\rtwo\r", {"one", "two"}},
    {"EmptyLinesKept", "one\r\n\r\n\ntwo", {"one", "", "", "two"}},
    {"LfCrIsTwoLineEnds", "one\n\rtwo", {"one", "", "two"}},
};

INSTANTIATE_TEST_SUITE_P(Texts, SplitLines, testing::ValuesIn(kSplitCases),
                         bw::testsupport::CaseName());

} // namespace
} // namespace bw
