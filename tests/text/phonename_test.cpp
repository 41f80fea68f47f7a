// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/phonename.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using bw::phone::caseKey;
using bw::phone::kLongestPath;
using bw::phone::refusal;

TEST(PhoneName, RefusesWhatThePhoneCannotHold) {
    struct Row {
        const char* path;
        const char* why; // empty: taken
    };
    const Row rows[] = {
        {"C:\\system\\apps\\Game\\Game.app", ""},
        {"!:\\a.txt", ""},
        {"\\img\\b.png", ""},
        {"\\cond.d\\x", ""},      // the stem before the first dot counts
        {"\\COM0", ""},           // COM1 to COM9 only
        {"\\LPT10", ""},          // four letters only
        {"\\console.txt", ""},    // a longer stem is no device
        {"\\dir.x\\.hidden", ""}, // dots elsewhere are fine
        {"\\a:b.txt", "it holds the character :"},
        {"\\star*.txt", "it holds the character *"},
        {"\\q?.txt", "it holds the character ?"},
        {"\\lt<gt>.txt", "it holds the character <"},
        {"\\pipe|.txt", "it holds the character |"},
        {"\\say\"hi\".txt", "it holds the character \""},
        {"\\tab\t.txt", "it holds a control character"},
        {"\\del\x7F", "it holds a control character"},
        {"\\trail.txt.", "a component ends in a dot or a space"},
        {"\\trail \\x", "a component ends in a dot or a space"},
        {"\\CON", "\"CON\" is a reserved device name"},
        {"\\aux.txt", "\"aux.txt\" is a reserved device name"},
        {"\\dir\\Nul.tar.gz", "\"Nul.tar.gz\" is a reserved device name"},
        {"C:\\prn", "\"prn\" is a reserved device name"},
        {"\\com1.log", "\"com1.log\" is a reserved device name"},
        {"\\LPT9", "\"LPT9\" is a reserved device name"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(refusal(row.path), row.why) << row.path;
    }
}

TEST(PhoneName, TakesPathsUpToTheLongest) {
    const std::string head = "C:\\";
    const std::string atLimit = head + std::string(kLongestPath - head.size(), 'a');
    EXPECT_EQ(refusal(atLimit), "");
    EXPECT_EQ(refusal(atLimit + "b"), "it is 257 characters long, and the phone takes at most 256");
    // Counted in characters, not bytes: a two-byte letter is one.
    const std::string wide = head + std::string(kLongestPath - head.size() - 1, 'a') + "\xC3\xA9";
    EXPECT_EQ(refusal(wide), "");
    // A letter outside the basic plane takes two units on the phone.
    const std::string astral =
        head + std::string(kLongestPath - head.size() - 1, 'a') + "\xF0\x9F\x98\x80";
    EXPECT_NE(refusal(astral), "");
}

TEST(PhoneName, CaseKeyJoinsWhatThePhoneTakesAsOne) {
    EXPECT_EQ(caseKey("\\Dir\\A.app"), caseKey("\\dIR\\a.APP"));
    EXPECT_NE(caseKey("\\a.app"), caseKey("\\b.app"));
    EXPECT_EQ(caseKey("C:\\X\xC3\x89"), "c:\\x\xC3\x89"); // only ASCII letters are folded
}

} // namespace
