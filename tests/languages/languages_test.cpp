// SPDX-License-Identifier: GPL-3.0-or-later
#include "languages/languages.h"
#include "tests/support/casename.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace bw {
namespace {

namespace fs = std::filesystem;
using testsupport::CaseName;

// Covers the language list from raw bytes to the sorted entries: languageEntries splits the text,
// sortedLanguageList adds the built-in entry and sorts, and readLanguageList does both for a file
// and reports errors. Tables drive the first two, and temporary files the third. The last tests
// check the shipped list and the fixed texts. This string copy of the built-in entry stands in the
// expected lists.
const std::string kBuiltIn(kBuiltInLanguage);

using Lines = std::vector<std::string>;

// `b` in lower case.
bool sameIgnoringCase(const std::string& a, const char* b) {
    // Only `a` is folded, so `b` must already be in lower case. `b` is read up to the length of
    // `a`, so callers compare the lengths first.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) {
            return false;
        }
    }
    return true;
}

struct FileCase {
    const char* name;
    std::string content;
    Lines entries; // in file order
    Lines list;    // as the language box shows it; its first entry is the start selection
};

using testsupport::PrintTo;

class LanguageFileTest : public testing::TestWithParam<FileCase> {};

// The entries are checked before the sorting, so a failure shows which of the two steps went
// wrong.
TEST_P(LanguageFileTest, ReadsEntriesAndSortsThem) {
    const FileCase& c = GetParam();
    const Lines entries = languageEntries(c.content);
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(sortedLanguageList(entries), c.list);
}

// The first line is a heading and gives no entry. A CR ends a line and takes one directly
// following LF with it; any other LF is ordinary text. So "EN\r\r\nFR" gives EN, an empty entry
// and FR, while "\r\n\nX" gives an entry that begins with LF. A line end at the very end of the
// file adds no empty entry.
INSTANTIATE_TEST_SUITE_P(
    Files, LanguageFileTest,
    testing::Values(
        FileCase{"HeadingOnly", "Languages\r\n", {}, {kBuiltIn}},
        FileCase{"HeadingWithoutLineEnd", "Languages", {}, {kBuiltIn}},
        FileCase{"NothingAtAll", "", {}, {kBuiltIn}},
        FileCase{"ThreeEntriesSorted",
                 "H\r\nIT - Italian\r\nEN - UK English\r\nFR - French\r\n",
                 {"IT - Italian", "EN - UK English", "FR - French"},
                 {kBuiltIn, "EN - UK English", "FR - French", "IT - Italian"}},
        FileCase{"LastEntryWithoutLineEnd", "H\r\nEN\r\nFR", {"EN", "FR"}, {kBuiltIn, "EN", "FR"}},
        // One more CR LF after the last one is an empty last line: an empty entry, first.
        FileCase{"EmptyLastLine", "H\r\nEN\r\n\r\n", {"EN", ""}, {"", kBuiltIn, "EN"}},
        FileCase{
            "TwoEmptyLastLines", "H\r\nEN\r\n\r\n\r\n", {"EN", "", ""}, {"", "", kBuiltIn, "EN"}},
        FileCase{"EmptyLineBetween",
                 "H\r\nFR\r\n\r\nEN\r\n",
                 {"FR", "", "EN"},
                 {"", kBuiltIn, "EN", "FR"}},
        // Without a CR the whole file is the heading.
        FileCase{"LineFeedsOnly", "H\nEN\nFR\n", {}, {kBuiltIn}},
        FileCase{"LoneLineFeedIsOrdinary", "H\r\nEN\nFR\r\n", {"EN\nFR"}, {kBuiltIn, "EN\nFR"}},
        FileCase{"LineFeedAfterLineEndStartsTheEntry", "H\r\n\nX\r\n", {"\nX"}, {"\nX", kBuiltIn}},
        FileCase{
            "LoneCarriageReturnEndsALine", "H\rEN\rFR\r", {"EN", "FR"}, {kBuiltIn, "EN", "FR"}},
        FileCase{
            "CarriageReturnTwice", "H\r\nEN\r\r\nFR", {"EN", "", "FR"}, {"", kBuiltIn, "EN", "FR"}},
        // Entries are used whole: nothing trims them or checks the code.
        FileCase{"EntriesTakenWhole",
                 "H\r\nX\r\n  SP - Spanish \r\n",
                 {"X", "  SP - Spanish "},
                 {"  SP - Spanish ", kBuiltIn, "X"}}),
    CaseName());

// Entries go straight to the sort here, without file text. `list` also holds the built-in entry,
// which the sort adds.
struct SortCase {
    const char* name;
    Lines entries;
    Lines list;
};
class LanguageSortTest : public testing::TestWithParam<SortCase> {};

TEST_P(LanguageSortTest, SortsAsASortedListBox) {
    EXPECT_EQ(sortedLanguageList(GetParam().entries), GetParam().list);
}

// The built-in entry is sorted like the others and not pinned to the top: it usually leads because
// it begins with a space, yet " A" comes before it. " default - english" equals it but for case
// and stays behind it. Bytes above ASCII sort after 'z', so they must be compared as unsigned
// values.
INSTANTIATE_TEST_SUITE_P(
    Orders, LanguageSortTest,
    testing::Values(
        SortCase{"IgnoresCase", {"fr", "EN", "De"}, {kBuiltIn, "De", "EN", "fr"}},
        // Equal but for case: kept, in file order.
        SortCase{"StableForDuplicates",
                 {"en - b", "EN - B", "En - b", "en - b"},
                 {kBuiltIn, "en - b", "EN - B", "En - b", "en - b"}},
        SortCase{"PrefixFirst", {"EN - UK", "EN", "E"}, {kBuiltIn, "E", "EN", "EN - UK"}},
        // Letters fold to lower case, so '_' sorts between the upper-case and lower-case ranges
        // of ASCII: before every letter.
        SortCase{"UnderscoreBeforeLetters",
                 {"Zulu", "apple", "_x", "[y"},
                 {kBuiltIn, "[y", "_x", "apple", "Zulu"}},
        SortCase{"DigitsBeforeLetters",
                 {"EN", "48 - SA English", "24 - Intl French"},
                 {kBuiltIn, "24 - Intl French", "48 - SA English", "EN"}},
        SortCase{"LeadingSpaceAgainstBuiltIn",
                 {" X", " A", " default - english"},
                 {" A", kBuiltIn, " default - english", " X"}},
        SortCase{"NonAsciiAfterAscii", {"\xc3\xa4 - x", "zz"}, {kBuiltIn, "zz", "\xc3\xa4 - x"}}),
    CaseName());

// Enough entries that equal for the sort that an unstable sort would reorder them.
TEST(LanguageSort, ManyDuplicatesKeepFileOrder) {
    // These five spellings differ only in case, so the sort sees them as equal and only their file
    // order tells them apart.
    const Lines spellings{"en - x", "EN - X", "En - x", "eN - X", "EN - x"};
    Lines entries;
    for (std::size_t i = 0; i < 60; ++i) {
        // Mixes the spellings without a random source: i = 0 to 4 picks 0, 3, 1, 4, 2, and i / 7
        // shifts the pattern after every seven rounds. With the line below this makes 120 entries.
        entries.push_back(spellings[(i * 3 + i / 7) % spellings.size()]);
        entries.push_back(i % 2 ? "fr" : "DE");
    }
    Lines expected{kBuiltIn};
    // Builds the expected list without sorting: one pass over the entries for each group, with the
    // groups in sorted order, keeps the file order within each group.
    for (const char* first : {"de", "en - x", "fr"}) {
        for (const std::string& e : entries) {
            // The length is compared first, which keeps the comparison within `first`.
            if (e.size() == std::strlen(first) && sameIgnoringCase(e, first)) {
                expected.push_back(e);
            }
        }
    }
    EXPECT_EQ(sortedLanguageList(entries), expected);
}

class ReadLanguageListTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.made()); }
    // Each call writes the same file in the test's own folder and returns its path, ready for
    // readLanguageList.
    std::string write(const std::string& content) {
        const fs::path p = m_temp / "languages.bwl";
        testsupport::writeFile(p, content);
        return p.string();
    }
    testsupport::TempFolder m_temp{"bw-lang"};
};

TEST_F(ReadLanguageListTest, ReadsTheFile) {
    const LanguageList list = readLanguageList(write("H\r\nIT - Italian\r\nEN - UK English\r\n"));
    EXPECT_EQ(list.error, "");
    EXPECT_EQ(list.entries, (Lines{kBuiltIn, "EN - UK English", "IT - Italian"}));
}

TEST_F(ReadLanguageListTest, MissingFileGivesTheReason) {
    // The folder "bin" is never created, so the system's reason is a missing path. The built-in
    // entry is still returned, which leaves the caller something to select.
    const std::string path = (m_temp / "bin" / "languages.bwl").string();
    const LanguageList list = readLanguageList(path);
    EXPECT_EQ(list.error, "Cannot read " + path + ": " + std::strerror(ENOENT));
    EXPECT_EQ(list.entries, Lines{kBuiltIn});
}

// An empty text is no error for languageEntries, as the row NothingAtAll shows; for a file,
// readLanguageList reports it.
TEST_F(ReadLanguageListTest, ZeroBytesGiveTheReason) {
    const std::string path = write("");
    const LanguageList list = readLanguageList(path);
    EXPECT_EQ(list.error, "Cannot read " + path + ": the file is empty");
    EXPECT_EQ(list.entries, Lines{kBuiltIn});
}

TEST_F(ReadLanguageListTest, FolderInsteadOfFileGivesAReason) {
    const std::string path = m_temp.path().string();
    const LanguageList list = readLanguageList(path);
    // The system's reason for a folder can differ between platforms, so only the fixed beginning
    // is compared, and the next line asks that some reason follows it.
    EXPECT_EQ(list.error.rfind("Cannot read " + path + ": ", 0), 0u) << list.error;
    EXPECT_GT(list.error.size(), ("Cannot read " + path + ": ").size());
    EXPECT_EQ(list.entries, Lines{kBuiltIn});
}

// The shipped list: one entry per language code, each line ended by CR LF.
TEST(ShippedLanguageList, HoldsEveryCodeOnce) {
    const LanguageList list = readLanguageList(std::string(BW_BIN_DIR) + "/languages.bwl");
    ASSERT_EQ(list.error, "");
    EXPECT_EQ(list.entries.front(), kBuiltIn);
    EXPECT_EQ(list.entries.size(), 97u); // 96 codes and the built-in entry
    std::set<std::string> codes;
    for (const std::string& e : list.entries) {
        if (e == kBuiltIn) {
            continue;
        }
        // Two characters of code, three of " - " and at least one of name make six. The check also
        // keeps the substr calls below within the entry.
        ASSERT_GE(e.size(), 6u) << e;
        EXPECT_EQ(e.substr(2, 3), " - ") << e;
        // A lone LF does not end a line, so a wrongly ended line in the shipped file would show up
        // as an LF inside an entry.
        EXPECT_EQ(e.find_first_of("\r\n"), std::string::npos) << e;
        // insert reports false for a code that is already in the set.
        EXPECT_TRUE(codes.insert(e.substr(0, 2)).second) << "code twice: " << e;
    }
    // Two codes cannot be written as letters in a package script.
    EXPECT_EQ(codes.count("IF"), 0u);
    EXPECT_EQ(codes.count("24"), 1u);
    EXPECT_EQ(codes.count("48"), 1u);
}

// The built-in entry and the file's place, against their texts.
TEST(LanguageListFacts, BuiltInEntryAndFilePlace) {
    EXPECT_EQ(kBuiltInLanguage, " Default - English");
    // The separator is an argument, so the forms of both platforms are checked wherever the test
    // runs.
    EXPECT_EQ(languageListPath("/usr/lib/boxwright", '/'), "/usr/lib/boxwright/bin/languages.bwl");
    EXPECT_EQ(languageListPath("C:\\Wiz", '\\'), "C:\\Wiz\\bin\\languages.bwl");
}

} // namespace
} // namespace bw
