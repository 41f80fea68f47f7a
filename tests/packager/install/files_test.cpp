// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/install/installer.h"
#include "packager/install/profile.h"
#include "packager/install/registry.h"
#include "tests/support/casename.h"

#include <gtest/gtest.h>

// The installer's text files: profiles, answers and registry entries.
namespace bw::install {

namespace {

using testsupport::PrintTo;

TEST(Profiles, TheBuiltInOnesDescribeTheirPhones) {
    const auto third = builtinProfile("s60-3rd");
    const auto second = builtinProfile("s60-2nd");
    ASSERT_TRUE(third && second);
    EXPECT_TRUE(third->symbian9);
    EXPECT_FALSE(second->symbian9);
    EXPECT_EQ(third->platforms, std::vector<std::uint32_t>{0x101F7961});
    EXPECT_EQ(second->platforms, std::vector<std::uint32_t>{0x101F6F88});
    EXPECT_EQ(third->hal.at(5), 0x2000060B); // MachineUid
    EXPECT_EQ(second->hal.at(5), 0x101FB3DD);
    EXPECT_FALSE(third->signedOnly);
    EXPECT_TRUE(third->trustedRoots.empty());
    EXPECT_FALSE(builtinProfile("s60-4th"));
}

TEST(Profiles, ReadBackWhatIsWritten) {
    for (const char* name : {"s60-3rd", "s60-2nd"}) {
        Profile p = *builtinProfile(name);
        p.signedOnly = true;
        p.languages = {2, 1};
        p.trustedRoots = {"CN=Root A", "CN=Root B"};
        p.hal[0x1F] = -1;
        const ProfileResult read = parseProfile(profileText(p));
        ASSERT_TRUE(read.profile) << read.error;
        EXPECT_EQ(read.profile->name, p.name);
        EXPECT_EQ(read.profile->symbian9, p.symbian9);
        EXPECT_EQ(read.profile->platforms, p.platforms);
        EXPECT_EQ(read.profile->languages, p.languages);
        EXPECT_EQ(read.profile->hal, p.hal);
        EXPECT_EQ(read.profile->signedOnly, p.signedOnly);
        EXPECT_EQ(read.profile->trustedRoots, p.trustedRoots);
    }
}

TEST(Profiles, BasedOnTakesABuiltInOneAndChangesIt) {
    const ProfileResult read =
        parseProfile("# an E90\nbased-on = s60-3rd\nname = e90\nmachine-uid = 0x20002496\n"
                     "hal DisplayXPixels = 800\npolicy = signed\n");
    ASSERT_TRUE(read.profile) << read.error;
    EXPECT_EQ(read.profile->name, "e90");
    EXPECT_EQ(read.profile->hal.at(5), 0x20002496);
    EXPECT_EQ(read.profile->hal.at(0x1F), 800);
    EXPECT_EQ(read.profile->hal.at(0x20), 320); // kept from the base
    EXPECT_TRUE(read.profile->signedOnly);
}

struct BadText {
    std::string name, text, error;
};

const BadText kBadProfiles[] = {
    {"NoEquals", "symbian9 yes\n", "line 1: not \"key = value\""},
    {"UnknownKey", "colour = red\n", "line 1: unknown key \"colour\""},
    {"YesOrNo", "symbian9 = maybe\n", "line 1: symbian9 takes yes or no"},
    {"PlatformNotANumber", "platforms = 0x101F7961 S60\n", "line 1: platforms takes numbers"},
    {"NoLanguage", "languages =\n", "line 1: languages takes numbers"},
    {"UnknownHal", "hal Colour = 3\n", "line 1: not \"hal NAME = NUMBER\" of a known attribute"},
    {"HalTooLarge", "hal 5 = 0x80000000\n",
     "line 1: not \"hal NAME = NUMBER\" of a known attribute"},
    {"Policy", "policy = some\n", "line 1: policy takes all or signed"},
    {"BasedOnLate", "name = x\nbased-on = s60-2nd\n", "line 2: based-on must come first"},
    {"BasedOnUnknown", "based-on = s60-9th\n", "line 1: no built-in profile \"s60-9th\""},
    {"MachineUid", "machine-uid = N95\n", "line 1: machine-uid takes a number"},
};

class BadProfiles : public testing::TestWithParam<BadText> {};

TEST_P(BadProfiles, SayWhichLine) {
    const ProfileResult read = parseProfile(GetParam().text);
    EXPECT_FALSE(read.profile);
    EXPECT_EQ(read.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Profiles, BadProfiles, testing::ValuesIn(kBadProfiles));

TEST(Answers, AreReadByQuestion) {
    const AnswersResult read =
        parseAnswers("# mine\noption 1 = yes\nOPTION 02 = no\ntext 3 = n\ndrive = e\n"
                     "language = 2\ninstall = yes\n");
    ASSERT_TRUE(read.answers) << read.error;
    const std::map<std::string, std::string> want{{"option 1", "yes"}, {"option 2", "no"},
                                                  {"text 3", "n"},     {"drive", "e"},
                                                  {"language", "2"},   {"install", "yes"}};
    EXPECT_EQ(read.answers->values, want);
    EXPECT_FALSE(read.answers->yes);
}

const BadText kBadAnswers[] = {
    {"Unknown", "colour = red\n", "line 1: not an answer: \"colour\""},
    {"OptionWithoutNumber", "option = yes\n", "line 1: not an answer: \"option\""},
    {"NotYesOrNo", "\noption 1 = perhaps\n", "line 2: answer yes or no"},
    {"InstallNotYesOrNo", "install = 1\n", "line 1: answer yes or no"},
    {"NoEquals", "yes\n", "line 1: not an answer: \"yes\""},
};

class BadAnswers : public testing::TestWithParam<BadText> {};

TEST_P(BadAnswers, SayWhichLine) {
    const AnswersResult read = parseAnswers(GetParam().text);
    EXPECT_FALSE(read.answers);
    EXPECT_EQ(read.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Answers, BadAnswers, testing::ValuesIn(kBadAnswers));

Entry fullEntry() {
    Entry e;
    e.uid = 0xE0001234;
    e.name = "Notes = more";
    e.vendor = "Vendor";
    e.uniqueVendor = "Unique";
    e.major = 2;
    e.minor = 10;
    e.build = 300;
    e.type = "PU";
    e.removable = false;
    e.drive = 'e';
    e.language = 2;
    e.options = {"1 yes Help", "2 no Samples"};
    e.files = {"e:\\sys\\bin\\a.exe", "c:\\private\\E0001234\\b.txt"};
    e.removedAtUninstall = {"c:\\private\\E0001234\\log.txt"};
    e.ran = {"e:\\sys\\bin\\a.exe"};
    e.runAtUninstall = {"e:\\sys\\bin\\clean.exe"};
    e.embedded = {0xE0001235};
    return e;
}

TEST(Registry, ReadsBackEveryField) {
    const Entry e = fullEntry();
    const auto read = parseEntry(entryText(e));
    ASSERT_TRUE(read);
    EXPECT_EQ(entryText(*read), entryText(e));
    EXPECT_EQ(read->name, "Notes = more");
    EXPECT_EQ(read->uid, e.uid);
    EXPECT_EQ(versionText(*read), "2.10.300");
    EXPECT_FALSE(read->removable);
    EXPECT_EQ(read->drive, 'e');
    EXPECT_EQ(read->embedded, e.embedded);
    EXPECT_EQ(read->runAtUninstall, e.runAtUninstall);
}

TEST(Registry, RefusesADamagedEntry) {
    const std::string good = entryText(fullEntry());
    const struct {
        std::string from, to;
    } kDamage[] = {{"UID = 0xE0001234", "UID = E0001234x"},
                   {"Version = 2.10.300", "Version = 2.10"},
                   {"Drive = e", "Drive = ee"},
                   {"Type = PU", "Kind = PU"},
                   {"UID = 0xE0001234\n", ""}};
    for (const auto& d : kDamage) {
        std::string text = good;
        text.replace(text.find(d.from), d.from.size(), d.to);
        EXPECT_FALSE(parseEntry(text)) << d.from;
    }
}

TEST(Registry, ComparesVersionsFieldByField) {
    Entry a, b;
    a.major = 1;
    a.minor = 9;
    b.major = 1;
    b.minor = 10;
    EXPECT_TRUE(versionLower(a, b));
    EXPECT_FALSE(versionLower(b, a));
    EXPECT_FALSE(versionLower(a, a));
    b.minor = 9;
    b.build = 1;
    EXPECT_TRUE(versionLower(a, b));
}

} // namespace

} // namespace bw::install
