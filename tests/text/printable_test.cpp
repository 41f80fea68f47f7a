// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/casename.h"
#include "text/printable.h"

#include <gtest/gtest.h>
#include <ostream>

namespace bw::sis {
namespace {

// Runs printable over a table of texts and the form each should be shown in. Control characters,
// direction marks, line separators and bytes that are not valid UTF-8 come out as escapes; other
// text stays as it is. Each row becomes one run of the parameterised test.
struct Shown {
    const char* name;
    std::string_view text;
    const char* shown;
};

using testsupport::PrintTo;

using namespace std::string_view_literals;

// A literal is split where a hex digit follows a \x escape, since the escape would take that digit
// in too. The sv suffix keeps the text after a NUL, where a plain literal would end.
const Shown kShown[] = {
    {"PlainTextIsKept", "readme.txt", "readme.txt"},
    {"BackslashesAreKept", "c:\\system\\apps", "c:\\system\\apps"},
    {"AccentsAreKept", "caf\xC3\xA9", "caf\xC3\xA9"},
    {"EscapeCharacter", "a\x1B[2Jb", "a\\x1B[2Jb"},
    {"NulCharacter", "a\0b"sv, "a\\x00b"},
    {"NewlineAndTab", "a\nb\tc\r", "a\\x0Ab\\x09c\\x0D"},
    {"Delete", "a\x7F", "a\\x7F"},
    {"C1Control",
     "a\xC2\x9B"
     "31m",
     "a\\u009B31m"},
    {"RightToLeftOverride", "evil\xE2\x80\xAEtxt.exe", "evil\\u202Etxt.exe"},
    {"LeftToRightIsolate", "\xE2\x81\xA6x", "\\u2066x"},
    {"LineSeparator",
     "a\xE2\x80\xA8"
     "b",
     "a\\u2028b"},
    {"ArabicLetterMark", "\xD8\x9C", "\\u061C"},
    {"InvalidByte",
     "a\xFF"
     "b",
     "a\\xFFb"},
    {"TruncatedSequence", "a\xE2\x80", "a\\xE2\\x80"},
    {"OverlongSlash", "\xC0\xAF", "\\xC0\\xAF"},
    {"EncodedSurrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
    {"FourByteCharacterIsKept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
};

class Printable : public testing::TestWithParam<Shown> {};

TEST_P(Printable, ShowsHiddenCharactersAsEscapes) {
    const Shown& c = GetParam();
    const std::string once = printable(c.text);
    EXPECT_EQ(once, c.shown);
    // This holds because backslashes are kept: the escapes written by the first pass are ordinary
    // text to the second.
    EXPECT_EQ(printable(once), once) << "a second pass must change nothing";
}

INSTANTIATE_TEST_SUITE_P(Table, Printable, testing::ValuesIn(kShown), bw::testsupport::CaseName());

} // namespace
} // namespace bw::sis
