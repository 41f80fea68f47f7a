// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/packager/install/phone_fixture.h"
#include "tests/support/casename.h"

#include <gtest/gtest.h>

namespace bw::install::test {

namespace {

using testsupport::PrintTo;

// A Symbian OS 9 package of the vendor "Boxwright Tests": header, vendor lines, the S60 3rd
// edition platform, then `body`.
std::string pkg9(const std::string& header, const std::string& body,
                 const std::string& vendor = "Boxwright Tests") {
    return "&EN\n#" + header + "\n%{\"" + vendor + "\"}\n:\"" + vendor +
           "\"\n[0x101F7961],0,0,0,{\"S60ProductID\"}\n" + body;
}

const std::string kNotes =
    pkg9("{\"Notes\"},(0xE0001234),1,0,0", "\"notes.exe\"-\"!:\\sys\\bin\\notes.exe\"\n"
                                           "\"notes.rsc\"-\"!:\\resource\\apps\\notes.rsc\"\n"
                                           "\"\"-\"c:\\private\\E0001234\\notes.log\",FN\n");
const std::map<std::string, std::string> kNotesFiles{{"notes.exe", "notes 1.0\n"},
                                                     {"notes.rsc", "resource 1.0\n"}};

TEST_F(PhoneTest, InstallsThePackageAndRecordsIt) {
    const Outcome done = install(build("notes", kNotes, kNotesFiles));
    ASSERT_EQ(done.status, Status::Done) << said(done);
    expectTree("install");
    const Outcome listed = listPackages(m_phone);
    ASSERT_EQ(listed.lines.size(), 1u);
    EXPECT_EQ(listed.lines[0], "0xE0001234 1.0.0 SA c: Notes");
}

TEST_F(PhoneTest, AnUpgradeReplacesTheEarlierVersion) {
    ASSERT_EQ(install(build("notes", kNotes, kNotesFiles)).status, Status::Done);
    const std::string next =
        pkg9("{\"Notes\"},(0xE0001234),1,1,0", "\"notes.exe\"-\"!:\\sys\\bin\\notes.exe\"\n"
                                               "\"help.txt\"-\"!:\\resource\\help\\notes.txt\"\n");
    const Outcome done =
        install(build("notes11", next, {{"notes.exe", "notes 1.1\n"}, {"help.txt", "help\n"}}));
    ASSERT_EQ(done.status, Status::Done) << said(done);
    expectTree("upgrade");
}

TEST_F(PhoneTest, APatchGoesOverItsBase) {
    ASSERT_EQ(install(build("notes", kNotes, kNotesFiles)).status, Status::Done);
    const std::string patch = pkg9("{\"Notes extras\"},(0xE0001234),1,0,1,TYPE=SP",
                                   "\"extra.rsc\"-\"!:\\resource\\apps\\notes_extra.rsc\"\n");
    const Outcome done = install(build("patch", patch, {{"extra.rsc", "extra\n"}}));
    ASSERT_EQ(done.status, Status::Done) << said(done);
    expectTree("patch");
    // Removing the base takes the patch with it.
    ASSERT_EQ(uninstallPackage(m_session, 0xE0001234).status, Status::Done);
    EXPECT_EQ(tree(m_phone), "");
}

TEST_F(PhoneTest, APartialUpgradeJoinsItsBase) {
    ASSERT_EQ(install(build("notes", kNotes, kNotesFiles)).status, Status::Done);
    const std::string pu = pkg9("{\"Notes\"},(0xE0001234),1,2,0,TYPE=PU",
                                "\"notes.exe\"-\"!:\\sys\\bin\\notes.exe\"\n"
                                "\"new.txt\"-\"!:\\resource\\apps\\notes_new.txt\"\n");
    const Outcome done =
        install(build("pu", pu, {{"notes.exe", "notes 1.2\n"}, {"new.txt", "new\n"}}));
    ASSERT_EQ(done.status, Status::Done) << said(done);
    expectTree("partial-upgrade");
}

TEST_F(PhoneTest, UninstallRemovesItsFilesAndThoseOfItsNullLines) {
    ASSERT_EQ(install(build("notes", kNotes, kNotesFiles)).status, Status::Done);
    // The program wrote its log, which the FN line names.
    testsupport::writeFile(m_phone / "c/private/E0001234/notes.log", "log\n");
    testsupport::writeFile(m_phone / "c/user.txt", "the user's own\n");
    const Outcome removed = uninstallPackage(m_session, 0xE0001234);
    ASSERT_EQ(removed.status, Status::Done) << said(removed);
    expectTree("uninstall");
    EXPECT_EQ(uninstallPackage(m_session, 0xE0001234).status, Status::Usage);
}

TEST_F(PhoneTest, ConditionsAndOptionsChooseTheFiles) {
    const std::string body = "!({\"Help files\"},{\"Samples\"})\n"
                             "IF option1\n\"help.txt\"-\"!:\\resource\\help\\c.txt\"\nENDIF\n"
                             "IF option2\n\"sample.txt\"-\"!:\\private\\E0001236\\sample.txt\"\n"
                             "ENDIF\n"
                             "IF exists(\"c:\\data\\old.dat\")\n"
                             "\"migrate.txt\"-\"!:\\private\\E0001236\\migrate.txt\"\n"
                             "ELSE\n\"fresh.txt\"-\"!:\\private\\E0001236\\fresh.txt\"\nENDIF\n"
                             "IF MachineUID=0x2000060B\n"
                             "\"n95.txt\"-\"!:\\private\\E0001236\\n95.txt\"\n"
                             "ELSEIF MachineUID=0x20002D7F\n"
                             "\"other.txt\"-\"!:\\private\\E0001236\\other.txt\"\nENDIF\n"
                             "IF LANGUAGE=2\n\"fr.txt\"-\"!:\\private\\E0001236\\fr.txt\"\n"
                             "ELSE\n\"en.txt\"-\"!:\\private\\E0001236\\en.txt\"\nENDIF\n"
                             "IF package(0xE0001234)\n"
                             "\"withnotes.txt\"-\"!:\\private\\E0001236\\withnotes.txt\"\nENDIF\n";
    std::map<std::string, std::string> files;
    for (const char* f : {"help.txt", "sample.txt", "migrate.txt", "fresh.txt", "n95.txt",
                          "other.txt", "fr.txt", "en.txt", "withnotes.txt"}) {
        files[f] = std::string(f) + "\n";
    }
    const fs::path package = build("cond", pkg9("{\"Chooser\"},(0xE0001236),1,0,0", body), files);
    m_session.answers =
        *parseAnswers("option 1 = yes\noption 2 = no\ndrive = e\ninstall = yes\n").answers;
    ASSERT_EQ(install(package).status, Status::Done);
    expectTree("conditions");
    // The same package on a phone where the old data lies and Notes is installed.
    m_session.answers = Answers{};
    m_session.answers.yes = true;
    ASSERT_EQ(uninstallPackage(m_session, 0xE0001236).status, Status::Done);
    ASSERT_EQ(install(build("notes", kNotes, kNotesFiles)).status, Status::Done);
    testsupport::writeFile(m_phone / "c/data/old.dat", "old\n");
    ASSERT_EQ(install(package).status, Status::Done);
    expectTree("conditions-other-state");
}

TEST_F(PhoneTest, EmbeddedPackagesInstallFirst) {
    const fs::path child = build("engine",
                                 pkg9("{\"Notes engine\"},(0xE0001235),1,0,0",
                                      "\"engine.dll\"-\"!:\\sys\\bin\\notesengine.dll\"\n"),
                                 {{"engine.dll", "engine\n"}});
    const std::string parent =
        pkg9("{\"Notes\"},(0xE0001234),1,0,0", "@\"" + child.generic_string() +
                                                   "\",(0xE0001235)\n"
                                                   "\"notes.exe\"-\"!:\\sys\\bin\\notes.exe\"\n");
    const Outcome done = install(build("parent", parent, {{"notes.exe", "notes\n"}}));
    ASSERT_EQ(done.status, Status::Done) << said(done);
    const std::string lines = said(done);
    const auto engine = lines.find("Installed Notes engine 1.0.0 (0xE0001235) on c:\n");
    ASSERT_NE(engine, std::string::npos) << lines;
    EXPECT_GT(lines.find("Installed Notes 1.0.0 (0xE0001234) on c:\n"), engine) << lines;
    expectTree("embedded");
}

TEST_F(PhoneTest, TextsAreShownAndTheirQuestionsAnswered) {
    const std::string body =
        "\"licence.txt\"-\"\",FT,TA\n\"notes.exe\"-\"!:\\sys\\bin\\notes.exe\"\n";
    const fs::path package = build("text", pkg9("{\"Notes\"},(0xE0001234),1,0,0", body),
                                   {{"licence.txt", "Do you agree?\n"}, {"notes.exe", "n\n"}});
    const auto before = snapshot(m_phone);
    m_session.answers = *parseAnswers("text 1 = no\n").answers;
    const Outcome declined = install(package);
    EXPECT_EQ(declined.status, Status::Refused) << said(declined);
    EXPECT_EQ(snapshot(m_phone), before);
    m_session.answers = Answers{};
    const Outcome unanswered = install(package);
    EXPECT_EQ(unanswered.status, Status::Refused);
    EXPECT_NE(said(unanswered).find("--yes or --answers"), std::string::npos) << said(unanswered);
    m_session.answers = *parseAnswers("text 1 = yes\ninstall = yes\n").answers;
    const Outcome agreed = install(package);
    ASSERT_EQ(agreed.status, Status::Done) << said(agreed);
    EXPECT_NE(said(agreed).find("Text shown:\n  Do you agree?\n"), std::string::npos)
        << said(agreed);
}

TEST_F(PhoneTest, RunOnInstallFilesAreNamed) {
    const std::string body = "\"setup.exe\"-\"!:\\sys\\bin\\notessetup.exe\",FR,RI\n";
    const Outcome done =
        install(build("run", pkg9("{\"Notes\"},(0xE0001234),1,0,0", body), {{"setup.exe", "s\n"}}));
    ASSERT_EQ(done.status, Status::Done) << said(done);
    EXPECT_NE(said(done).find("Runs on install: c:\\sys\\bin\\notessetup.exe"), std::string::npos)
        << said(done);
    EXPECT_NE(tree(m_phone).find("Ran = c:\\sys\\bin\\notessetup.exe"), std::string::npos);
}

TEST_F(PhoneTest, ThePhonesLanguageChoosesNamesAndFiles) {
    const std::string pkg = "&EN,FR\n#{\"Notes\",\"Bloc-notes\"},(0xE0001234),1,0,0\n"
                            "%{\"Boxwright Tests\",\"Boxwright Tests\"}\n:\"Boxwright Tests\"\n"
                            "[0x101F7961],0,0,0,{\"S60ProductID\",\"S60ProductID\"}\n"
                            "{\"en.rsc\" \"fr.rsc\"}-\"!:\\resource\\apps\\notes.rsc\"\n";
    const fs::path package = build("lang", pkg, {{"en.rsc", "english\n"}, {"fr.rsc", "french\n"}});
    const struct {
        std::vector<std::uint32_t> phone;
        std::string answer, name, body;
    } kCases[] = {{{2, 1}, "", "Name = Bloc-notes\n", "french\n"},
                  {{1}, "", "Name = Notes\n", "english\n"},
                  {{3}, "", "Name = Notes\n", "english\n"}, // none shared: the first offered
                  {{1}, "language = 2\n", "Name = Bloc-notes\n", "french\n"}};
    for (const auto& c : kCases) {
        Profile p = *builtinProfile("s60-3rd");
        p.languages = c.phone;
        makePhone(p);
        m_session.answers = *parseAnswers(c.answer + "install = yes\n").answers;
        const Outcome done = install(package);
        ASSERT_EQ(done.status, Status::Done) << said(done);
        const std::string t = tree(m_phone);
        EXPECT_NE(t.find(c.name), std::string::npos) << t;
        EXPECT_EQ(testsupport::readFile(m_phone / "c/resource/apps/notes.rsc"), c.body) << t;
    }
}

// A refusal that needs the phone's state: what is installed before, the package refused, and
// a word of the refusal.
struct StateRow {
    std::string name;
    std::vector<std::string> before; // scripts installed first
    std::string refused;             // the script refused
    std::string says;                // found in the output
    std::string rom;                 // a file put in z/ first, if any
};

const std::string kNotesBody = "\"notes.exe\"-\"!:\\sys\\bin\\notes.exe\"\n"
                               "\"notes.rsc\"-\"!:\\resource\\apps\\notes.rsc\"\n";

const StateRow kStateRows[] = {
    {"AnotherPackagesFile",
     {kNotes},
     pkg9("{\"Thief\"},(0xE0002222),1,0,0", "\"notes.rsc\"-\"!:\\resource\\apps\\notes.rsc\"\n"),
     "belongs to another package, Notes 1.0.0 (0xE0001234)",
     ""},
    {"UpgradeOfAnotherVendor",
     {kNotes},
     pkg9("{\"Notes\"},(0xE0001234),2,0,0", kNotesBody, "Someone Else"),
     "is of another vendor",
     ""},
    {"LowerVersion",
     {pkg9("{\"Notes\"},(0xE0001234),2,0,0", kNotesBody)},
     kNotes,
     "a lower version than the installed Notes 2.0.0",
     ""},
    {"PatchWithoutBase",
     {},
     pkg9("{\"Extras\"},(0xE0001234),1,0,1,TYPE=SP", "\"notes.rsc\"-\"!:\\resource\\x.rsc\"\n"),
     "is not installed",
     ""},
    {"PartialUpgradeWithoutBase",
     {},
     pkg9("{\"Notes\"},(0xE0001234),1,1,0,TYPE=PU", kNotesBody),
     "is not installed",
     ""},
    {"PartialUpgradeOfAnotherVendor",
     {kNotes},
     pkg9("{\"Notes\"},(0xE0001234),1,1,0,TYPE=PU", kNotesBody, "Someone Else"),
     "of another vendor",
     ""},
    {"DependencyMissing",
     {},
     pkg9("{\"Plugin\"},(0xE0002222),1,0,0",
          "(0xE0009999),1,0,0,{\"Framework\"}\n\"p.txt\"-\"!:\\resource\\p.txt\"\n"),
     "needs Framework, which is not installed",
     ""},
    {"DependencyTooOld",
     {pkg9("{\"Framework\"},(0xE0009999),1,0,0", "\"f.txt\"-\"!:\\resource\\f.txt\"\n")},
     pkg9("{\"Plugin\"},(0xE0002222),1,0,0",
          "(0xE0009999),2,0,0,{\"Framework\"}\n\"p.txt\"-\"!:\\resource\\p.txt\"\n"),
     "in another version",
     ""},
    {"TargetDeviceNotMet",
     {},
     "&EN\n#{\"Touch\"},(0xE0002222),1,0,0\n%{\"Boxwright Tests\"}\n:\"Boxwright Tests\"\n"
     "[0x1028315F],0,0,0,{\"S60 5th\"}\n\"t.txt\"-\"!:\\resource\\t.txt\"\n",
     "names none of this phone's platforms",
     ""},
    {"EclipsesARomFile",
     {},
     pkg9("{\"Eclipse\"},(0xE0002222),1,0,0", "\"notes.exe\"-\"!:\\sys\\bin\\euser.dll\"\n"),
     "eclipses the ROM file \"z:\\sys\\bin\\euser.dll\"",
     "sys/bin/euser.dll"},
    {"ExecutableNameTakenOnAnotherDrive",
     {kNotes},
     pkg9("{\"Twin\"},(0xE0002222),1,0,0", "\"notes.exe\"-\"e:\\sys\\bin\\notes.exe\"\n"),
     "names in \\sys\\bin\\ are unique on the phone",
     ""},
    {"Unsigned", {}, "", "unsigned", ""},
};

class StateRefusals : public PhoneTest, public testing::WithParamInterface<StateRow> {};

TEST_P(StateRefusals, LeaveThePhoneAsItWas) {
    const StateRow& row = GetParam();
    const std::map<std::string, std::string> files{{"notes.exe", "n\n"},
                                                   {"notes.rsc", "r\n"},
                                                   {"f.txt", "f\n"},
                                                   {"p.txt", "p\n"},
                                                   {"t.txt", "t\n"}};
    int n = 0;
    for (const std::string& pkg : row.before) {
        const Outcome o = install(build("before" + std::to_string(n++), pkg, files));
        ASSERT_EQ(o.status, Status::Done) << said(o);
    }
    if (!row.rom.empty()) {
        testsupport::writeFile(m_phone / "z" / row.rom, "rom\n");
    }
    const bool unsigned_ = row.refused.empty();
    const fs::path package = build("refused", unsigned_ ? kNotes : row.refused, files, !unsigned_);
    const auto before = snapshot(m_phone);
    const Outcome o = install(package);
    EXPECT_EQ(o.status, Status::Refused) << said(o);
    EXPECT_NE(said(o).find(row.says), std::string::npos) << said(o);
    EXPECT_EQ(snapshot(m_phone), before);
}

INSTANTIATE_TEST_SUITE_P(Install, StateRefusals, testing::ValuesIn(kStateRows));

TEST_F(PhoneTest, ASignedOnlyPhoneRefusesASelfSignedPackage) {
    Profile strict = *builtinProfile("s60-3rd");
    strict.signedOnly = true;
    makePhone(strict);
    const Outcome o = install(build("notes", kNotes, kNotesFiles));
    EXPECT_EQ(o.status, Status::Refused) << said(o);
    EXPECT_NE(said(o).find("Installation security error"), std::string::npos) << said(o);
    EXPECT_EQ(tree(m_phone), "");
}

TEST_F(PhoneTest, ATrustedRootMakesThePackageTrusted) {
    // Capabilities beyond the user ones need a signature the phone trusts.
    Profile trusting = *builtinProfile("s60-3rd");
    trusting.trustedRoots.push_back("C=AU, ST=Some-State, O=Internet Widgits Pty Ltd");
    const std::string body = "\"notes.exe\"-\"!:\\sys\\bin\\notes.exe\"\n";
    const std::string pkg = pkg9("{\"Notes\"},(0x20001234),1,0,0", body);
    const fs::path package = build("protected", pkg, kNotesFiles);
    const Outcome refused = install(package);
    EXPECT_EQ(refused.status, Status::Refused) << said(refused);
    EXPECT_NE(said(refused).find("protected"), std::string::npos) << said(refused);
    makePhone(trusting);
    const Outcome done = install(package);
    EXPECT_EQ(done.status, Status::Done) << said(done);
}

// Release-6 packages on a phone before Symbian OS 9.
const std::string kOld = "&EN\n#{\"Old notes\"},(0x10005555),1,0,0\n"
                         "(0x101F6F88),0,0,0,{\"Series60ProductID\"}\n"
                         "!({\"Extras\"})\n"
                         "\"notes.app\"-\"!:\\system\\apps\\oldnotes\\oldnotes.app\"\n"
                         "IF option1\n\"extra.txt\"-\"!:\\system\\apps\\oldnotes\\extra.txt\"\n"
                         "ENDIF\n"
                         "IF MachineUID=0x101FB3DD\n"
                         "\"6600.txt\"-\"!:\\system\\apps\\oldnotes\\6600.txt\"\nENDIF\n";
const std::map<std::string, std::string> kOldFiles{
    {"notes.app", "app\n"}, {"extra.txt", "extra\n"}, {"6600.txt", "6600\n"}};

TEST_F(PhoneTest, ReleaseSixPackagesInstallOnAnEarlierPhone) {
    makePhone(*builtinProfile("s60-2nd"));
    const fs::path child = build("oldchild",
                                 "&EN\n#{\"Old engine\"},(0x10005556),1,0,0\n"
                                 "\"engine.dll\"-\"!:\\system\\libs\\oldengine.dll\"\n",
                                 {{"engine.dll", "engine\n"}});
    const std::string parent = kOld + "@\"" + child.generic_string() + "\",(0x10005556)\n";
    const Outcome done = install(build("old", parent, kOldFiles));
    ASSERT_EQ(done.status, Status::Done) << said(done);
    expectTree("release6");
    ASSERT_EQ(uninstallPackage(m_session, 0x10005555).status, Status::Done);
    // The embedded package stays: others may use it.
    expectTree("release6-uninstalled");
}

TEST_F(PhoneTest, AnEarlierPhoneRefusesWhatItLacksToo) {
    const struct {
        std::string name, pkg, says;
    } kCases[] = {
        {"ToTheRom", "&EN\n#{\"Rom\"},(0x10005557),1,0,0\n\"a.txt\"-\"z:\\system\\a.txt\"\n",
         "z: is the phone's ROM"},
        {"OtherProduct",
         "&EN\n#{\"Other\"},(0x10005557),1,0,0\n(0x101F8A64),0,0,0,{\"Other phone\"}\n"
         "\"a.txt\"-\"!:\\system\\a.txt\"\n",
         "needs Other phone, which is not installed"},
        {"NoDrive", "&EN\n#{\"Far\"},(0x10005557),1,0,0\n\"a.txt\"-\"d:\\system\\a.txt\"\n",
         "drive d: is not on this phone"},
    };
    makePhone(*builtinProfile("s60-2nd"));
    for (const auto& c : kCases) {
        const auto before = snapshot(m_phone);
        const Outcome o = install(build(c.name, c.pkg, {{"a.txt", "a\n"}}));
        EXPECT_EQ(o.status, Status::Refused) << c.name << "\n" << said(o);
        EXPECT_NE(said(o).find(c.says), std::string::npos) << c.name << "\n" << said(o);
        EXPECT_EQ(snapshot(m_phone), before) << c.name;
    }
}

TEST_F(PhoneTest, APreinstalledPackageTakesTheFilesOnTheCard) {
    const fs::path package = build(
        "pa",
        pkg9("{\"Pre\"},(0xE0001240),1,0,0,TYPE=PA", "\"pre.exe\"-\"e:\\sys\\bin\\pre.exe\"\n"),
        {{"pre.exe", "from the package\n"}});
    const auto before = snapshot(m_phone);
    const Outcome absent = install(package);
    EXPECT_EQ(absent.status, Status::Refused) << said(absent);
    EXPECT_NE(said(absent).find("does not lie on the phone"), std::string::npos) << said(absent);
    EXPECT_EQ(snapshot(m_phone), before);
    testsupport::writeFile(m_phone / "e/sys/bin/pre.exe", "on the card\n");
    const Outcome done = install(package);
    ASSERT_EQ(done.status, Status::Done) << said(done);
    EXPECT_EQ(testsupport::readFile(m_phone / "e/sys/bin/pre.exe"), "on the card\n");
    EXPECT_NE(tree(m_phone).find("Type = PA\n"), std::string::npos);
    ASSERT_EQ(uninstallPackage(m_session, 0xE0001240).status, Status::Done);
    EXPECT_EQ(tree(m_phone), "");
}

// A folder left by hand where the package puts a file: the install fails naming it, and the
// phone is as it was, with none of the package's files placed and none of an earlier version's
// removed. It failed half-way before, leaving new files that no package owns.
struct BlockedRow {
    const char* name;
    bool upgrade;        // notes 1.0 installed first, then 1.1 goes over it
    const char* blocked; // below the phone's folder
};

class BlockedByAFolder : public PhoneTest, public testing::WithParamInterface<BlockedRow> {};

TEST_P(BlockedByAFolder, FailsAndLeavesThePhoneAsItWas) {
    fs::path package = build("notes", kNotes, kNotesFiles);
    if (GetParam().upgrade) {
        ASSERT_EQ(install(package).status, Status::Done);
        package = build("notes11",
                        pkg9("{\"Notes\"},(0xE0001234),1,1,0",
                             "\"notes.exe\"-\"!:\\sys\\bin\\notes.exe\"\n"
                             "\"help.txt\"-\"!:\\resource\\help\\notes.txt\"\n"),
                        {{"notes.exe", "notes 1.1\n"}, {"help.txt", "help\n"}});
    }
    testsupport::writeFile(m_phone / GetParam().blocked / "mine.txt", "the user's\n");
    const auto before = snapshot(m_phone);
    const Outcome done = install(package);
    EXPECT_NE(done.status, Status::Done);
    const std::string blocked = fs::path(GetParam().blocked).make_preferred().string();
    EXPECT_NE(said(done).find(blocked), std::string::npos) << said(done);
    EXPECT_EQ(snapshot(m_phone), before);
}

INSTANTIATE_TEST_SUITE_P(Installs, BlockedByAFolder,
                         testing::Values(BlockedRow{"Install", false, "c/sys/bin/notes.exe"},
                                         BlockedRow{"UpgradeThatRemovesAndReplaces", true,
                                                    "c/resource/help/notes.txt"}),
                         testsupport::CaseName());

TEST_F(PhoneTest, AFileNoPackageInstalledIsReplacedAndSaidSo) {
    testsupport::writeFile(m_phone / "c/resource/apps/notes.rsc", "left by hand\n");
    const Outcome done = install(build("notes", kNotes, kNotesFiles));
    ASSERT_EQ(done.status, Status::Done) << said(done);
    EXPECT_NE(
        said(done).find("Replaces a file no package installed: c:\\resource\\apps\\notes.rsc"),
        std::string::npos)
        << said(done);
    EXPECT_EQ(testsupport::readFile(m_phone / "c/resource/apps/notes.rsc"), "resource 1.0\n");
}

TEST_F(PhoneTest, EachGenerationIsRefusedByTheOtherPhone) {
    const fs::path old = build("old", kOld, kOldFiles);
    const fs::path nine = build("notes", kNotes, kNotesFiles);
    Outcome o = install(old);
    EXPECT_EQ(o.status, Status::Refused) << said(o);
    EXPECT_NE(said(o).find("before 9"), std::string::npos) << said(o);
    makePhone(*builtinProfile("s60-2nd"));
    o = install(nine);
    EXPECT_EQ(o.status, Status::Refused) << said(o);
    EXPECT_NE(said(o).find("earlier Symbian OS"), std::string::npos) << said(o);
    EXPECT_EQ(tree(m_phone), "");
}

// Every truncation and a sweep of flipped bytes either installs the package whole or leaves
// the phone as it was.
TEST_F(PhoneTest, DamagedPackagesNeverHalfInstall) {
    const std::string body = kNotesBody + "\"big.txt\"-\"!:\\resource\\apps\\big.txt\"\n";
    const fs::path good =
        build("good", pkg9("{\"Notes\"},(0xE0001234),1,0,0", body),
              {{"notes.exe", "n\n"}, {"notes.rsc", "r\n"}, {"big.txt", std::string(3000, 'b')}});
    ASSERT_EQ(install(good).status, Status::Done);
    const std::string whole = tree(m_phone);
    const auto bytes = testsupport::readBytes(good);
    const fs::path damaged = m_work.path() / "damaged.sisx";
    int installed = 0, refused = 0;
    const auto attempt = [&](const std::vector<std::uint8_t>& variant, const std::string& what) {
        makePhone(*builtinProfile("s60-3rd"));
        testsupport::writeFile(damaged, variant);
        const auto before = snapshot(m_phone);
        const Outcome o = install(damaged);
        if (o.status == Status::Done) {
            ++installed;
            EXPECT_EQ(tree(m_phone), whole) << what;
        } else {
            ++refused;
            EXPECT_EQ(snapshot(m_phone), before) << what;
        }
    };
    for (std::size_t size = 0; size < bytes.size(); size += 1 + size / 16) {
        attempt({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)},
                "truncated to " + std::to_string(size));
    }
    for (std::size_t at = 0; at < bytes.size(); at += 7) {
        auto flipped = bytes;
        flipped[at] ^= 0x5A;
        attempt(flipped, "flipped at " + std::to_string(at));
    }
    EXPECT_GT(refused, 0);
}

} // namespace

} // namespace bw::install::test
