// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/programs/sisinstall.h"
#include "tests/packager/install/phone_fixture.h"
#include "tests/support/casename.h"

#include <gtest/gtest.h>

namespace bw::install::test {

namespace {

using testsupport::PrintTo;

// The status starts at -1, a value none of the tests expect, so a result that was not filled in
// cannot pass for one of the exit codes 0 to 3.
struct Ran {
    int status = -1;
    std::string out, err;
};

// Calls the tool's main function in the test's own process. The arguments are taken by value
// because argv needs writable characters, and the program name goes in before any pointer is
// taken, since inserting moves the strings and would leave earlier pointers dangling.
Ran sisinstall(std::vector<std::string> args) {
    args.insert(args.begin(), "sisinstall");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    std::ostringstream out, err;
    Ran run;
    run.status = sis::sisinstallMain(static_cast<int>(argv.size()), argv.data(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// The "%{" line matters to build(): it takes a script holding it for a Symbian OS 9 one and signs
// the package. The UID, version and name here come back word for word in the listing the first
// test expects.
const std::string kPkg = "&EN\n#{\"Notes\"},(0xE0001234),1,0,0\n%{\"Boxwright Tests\"}\n"
                         ":\"Boxwright Tests\"\n[0x101F7961],0,0,0,{\"S60ProductID\"}\n"
                         "\"notes.exe\"-\"!:\\sys\\bin\\notes.exe\"\n";

class SisinstallTest : public PhoneTest {
protected:
    std::string phone() const { return m_phone.string(); }
};

TEST_F(SisinstallTest, InstallsListsAndUninstalls) {
    const std::string package = build("notes", kPkg, {{"notes.exe", "n\n"}}).string();
    // The date lies inside the test certificate's validity, so what stops this run is the question
    // nobody answers. The same command with --yes then succeeds.
    const Ran unanswered = sisinstall({"--phone", phone(), "--date", "2010-06-01", package});
    EXPECT_EQ(unanswered.status, 3) << unanswered.err;
    const Ran done = sisinstall({"--phone", phone(), "--date", "2010-06-01", "--yes", package});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_NE(done.out.find("Installed Notes 1.0.0 (0xE0001234) on c:"), std::string::npos)
        << done.out;
    const Ran listed = sisinstall({"--phone", phone(), "--list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "0xE0001234 1.0.0 SA c: Notes\n");
    // The UID is given in lower case though the listing prints it in upper case; both spellings
    // must find the package.
    const Ran removed = sisinstall({"--phone", phone(), "--uninstall", "0xe0001234"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(sisinstall({"--phone", phone(), "--list"}).out, "");
}

TEST_F(SisinstallTest, AnExpiredCertificateIsRefusedOnTodaysPhone) {
    const std::string package = build("notes", kPkg, {{"notes.exe", "n\n"}}).string();
    // Without --date the certificate counts as expired, although the same package installs for
    // 2010 in the test above. Status 3 is also what an unanswered question gives, so the message
    // has to tell the two apart.
    const Ran run = sisinstall({"--phone", phone(), "--yes", package});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("Certificate error"), std::string::npos) << run.err;
}

TEST_F(SisinstallTest, ADamagedPackageExitsWithOne) {
    const fs::path junk = m_work.path() / "junk.sis";
    testsupport::writeFile(junk, std::string(200, 'x'));
    // Taken before both failing runs, so the comparison at the end covers the damaged package and
    // the absent one alike, down to the bytes of each file.
    const auto before = snapshot(m_phone);
    const Ran run = sisinstall({"--phone", phone(), "--yes", junk.string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("File corrupted"), std::string::npos) << run.err;
    EXPECT_EQ(sisinstall({"--phone", phone(), "--yes", "no-such.sis"}).status, 1);
    EXPECT_EQ(snapshot(m_phone), before);
}

TEST_F(SisinstallTest, NewTakesAProfileAndKeepsIt) {
    // SetUp has already made a phone in m_phone, so --new needs folders of its own here.
    const fs::path second = m_work.path() / "second";
    const Ran made = sisinstall({"--phone", second.string(), "--new", "--profile", "s60-2nd"});
    ASSERT_EQ(made.status, 0) << made.err;
    std::string error;
    const auto kept = phoneProfile(second, error);
    ASSERT_TRUE(kept) << error;
    EXPECT_FALSE(kept->symbian9);
    const fs::path file = m_work.path() / "e90.txt";
    // The file overrides two settings of a built-in profile. Reading both back from the phone
    // folder shows that the profile's content was kept there.
    testsupport::writeFile(file, "based-on = s60-3rd\nname = e90\npolicy = signed\n");
    const fs::path third = m_work.path() / "third";
    ASSERT_EQ(sisinstall({"--phone", third.string(), "--new", "--profile", file.string()}).status,
              0);
    const auto read = phoneProfile(third, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->name, "e90");
    EXPECT_TRUE(read->signedOnly);
    // A phone is made only where nothing lies yet.
    EXPECT_EQ(sisinstall({"--phone", third.string(), "--new"}).status, 2);
}

struct UsageRow {
    std::string name;
    std::vector<std::string> args; // "PHONE" stands for the phone folder
    std::string says;
};

// The package a.sis is not created for these rows. A missing package alone would give status 1, so
// the expected 2 shows that the usage fault is what gets reported.
const UsageRow kUsageRows[] = {
    {"NoPhone", {"a.sis"}, "--phone DIR is required"},
    {"NothingToDo", {"--phone", "PHONE"}, "give one of"},
    {"TwoThingsToDo", {"--phone", "PHONE", "--list", "a.sis"}, "give one of"},
    {"UnknownOption", {"--phone", "PHONE", "--force", "a.sis"}, "unknown option --force"},
    {"AnswersAndYes", {"--phone", "PHONE", "--yes", "--answers", "x", "a.sis"}, "exclude"},
    {"BadDate", {"--phone", "PHONE", "--date", "2010-02-30", "a.sis"}, "--date takes"},
    {"BadUid", {"--phone", "PHONE", "--uninstall", "notes"}, "--uninstall takes a UID"},
    {"UnknownUid", {"--phone", "PHONE", "--uninstall", "0x1234"}, "no package 0x00001234"},
    {"NotAPhone", {"--phone", "PHONE/c", "--yes", "a.sis"}, "not a phone folder"},
    {"NoProfile", {"--phone", "PHONE", "--profile", "s60-9th", "--list"}, "no built-in profile"},
    {"ValueMissing", {"--phone"}, "--phone needs a value"},
};

class SisinstallUsage : public SisinstallTest, public testing::WithParamInterface<UsageRow> {};

TEST_P(SisinstallUsage, ExitsWithTwo) {
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args) {
        if (a.starts_with("PHONE")) {
            // Only the five letters of the placeholder are replaced, so "PHONE/c" becomes the c
            // folder inside the phone.
            a = phone() + a.substr(5);
        }
    }
    const Ran run = sisinstall(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
}

// No name generator is passed, so the cases are numbered by their place in the table, and a row
// put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Sisinstall, SisinstallUsage, testing::ValuesIn(kUsageRows));

} // namespace

} // namespace bw::install::test
