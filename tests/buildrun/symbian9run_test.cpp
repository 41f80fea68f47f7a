// SPDX-License-Identifier: GPL-3.0-or-later
// A Symbian OS 9 build run over the fakes: the build script signs what the builder made.
#include "buildrun/signing.h"
#include "runfixture.h"
#include "settings/symbian9checks.h"
#include "tests/support/casename.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace bw {
namespace {

namespace fs = std::filesystem;
using testsupport::PrintTo;

// What the install check says of the project after the build: a self-signed package, for the
// phones it names, with a UID of the test range.
const std::string kAsksSelfSigned =
    "  The phone asks: self-signed: the phone warns that the supplier is untrusted and asks "
    "whether to install; it installs it only where its installation setting allows all software";
// Some edition names hold a comma themselves, so the list reads as five phones, not seven. The
// expected package script in the first test has five product lines to match.
const std::string kNoteGeneration =
    "  Note: a Symbian OS 9 package: it installs on S60 3rd edition and later phones (Symbian OS "
    "9.1 and later); earlier phones refuse it; it names S60 3rd edition, S60 3rd edition, "
    "Feature Pack 1, S60 3rd edition, Feature Pack 2, S60 5th edition, Symbian^3";
// Expected in each successful run here, since symbian9() sets the UID E0001234, which lies between
// 0xE0000000 and 0xEFFFFFFF.
const std::string kNoteTestUid =
    "  Note: in the test range 0xE0000000-0xEFFFFFFF: fine for development, not for release";
// Takes the place of kAsksSelfSigned when the project names its own certificate. The fake builder
// delivers the same package in both cases, so what decides between the two texts is the settings,
// not the package's bytes.
const std::string kNoteChain =
    "  Note: signed through a certificate chain: the phone trusts it only when the chain ends in "
    "a root certificate the phone holds";

// The project as the fake folders list it: an application laid out for Symbian OS 9.
class Symbian9Run : public testsupport::BuildRunTest {
protected:
    Symbian9Run() {
        m_fakes.dirs.searches.clear();
        // A key is a folder's path with "*" at its end, and the flag marks an entry that is a
        // folder. A folder needs a key of its own for its contents: "sys" leads to the listing of
        // \proj\sys\*, and "bin" there to the next one.
        m_fakes.dirs.searches[BW_SEP "proj" BW_SEP "*"] = {{"sys", true}, {"resource", true}};
        m_fakes.dirs.searches[BW_SEP "proj" BW_SEP "sys" BW_SEP "*"] = {{"bin", true}};
        m_fakes.dirs.searches[BW_SEP "proj" BW_SEP "sys" BW_SEP "bin" BW_SEP "*"] = {
            {"game.exe", false}};
        m_fakes.dirs.searches[BW_SEP "proj" BW_SEP "resource" BW_SEP "*"] = {{"game.rsc", false}};
        // The builder makes a sound Symbian OS 9 package; the signer, when told to make the
        // certificate, makes its two files.
        m_builder = [this] {
            // One fake stands for the whole build script, making and signing, so the package it
            // leaves in the work folder already carries its signature.
            testsupport::writeFile(m_workBin + "temp.sis", testsupport::readFile(kPackage));
            testsupport::writeFile(m_workBin + "res.txt", "built\n");
            // The fake reads the script the run has written, so the certificate files appear only
            // when the run really asked for them. A run that wrongly left the option out would
            // find no certificate made.
            const std::string script = testsupport::readFile(m_workBin + BW_GO);
            if (script.find("--make-cert") != std::string::npos) {
                testsupport::writeFile(madeCertificate(), "certificate");
                testsupport::writeFile(m_state + BW_SEP "certificate.key", "key");
            }
            return 0;
        };
        // The extension differs from the .sis of older packages. The first test also checks that
        // no Game.sis is left in the destination.
        m_packageName = "Game.sisx";
    }

    // Settings that pass the checks. They name no certificate or key, so a run with them makes its
    // own pair on the first build. The UID is given without 0x, which the package script adds.
    ProjectSettings symbian9() const {
        ProjectSettings s = good();
        s.Generation = Generation::Symbian9;
        s.Vendor = "Orlo";
        s.Uid = "E0001234";
        return s;
    }

    // The certificate lies in the state folder, not among the temporary files in bin, because
    // later builds must find it again.
    std::string madeCertificate() const { return m_state + BW_SEP "certificate.pem"; }

    // Drops as many lines as successProgress() has, without comparing them. At least that many
    // must have been recorded since the list was last cleared, or the start iterator would lie
    // past the end. That is why the second build in a test clears the list first.
    std::vector<std::string> progressAfterBuilder() const {
        const std::vector<std::string> before = successProgress();
        return {m_host.progress.begin() + static_cast<long>(before.size()), m_host.progress.end()};
    }

    // test1.sis signed with a self-signed certificate, as the signer leaves it.
    const std::string kPackage = std::string(BW_TEST_DATA) + "/symbian9/test1-signed.sis";
    // The project folder in the source path becomes "!:" in the target, where "!" stands for the
    // drive chosen at installation: \proj\resource\game.rsc goes to !:\resource\game.rsc. The
    // package script and the run log hold the same lines, so both are checked against this text.
    const std::string kFileLines =
        "\"" BW_SEP "proj" BW_SEP "sys" BW_SEP "bin" BW_SEP
        "game.exe\"-\"!:\\sys\\bin\\game.exe\"\r\n"
        "\"" BW_SEP "proj" BW_SEP "resource" BW_SEP "game.rsc\"-\"!:\\resource\\game.rsc\"\r\n";
};

TEST_F(Symbian9Run, SignsTheBuiltPackageAndDeliversASisx) {
    m_run->start(symbian9());
    ASSERT_TRUE(m_run->waitingForBuilder())
        << (m_host.messages.empty() ? "" : m_host.messages[0].text);
    // Read while the run still waits for the builder, because the finishing step deletes temporary
    // files.
    EXPECT_EQ(testsupport::readFile(m_bin + "temp.pkg"),
              "#{\"Game\"},(0xE0001234),1,0,0\r\n"
              "%{\"Orlo\"}\r\n"
              ":\"Orlo\"\r\n"
              "[0x101F7961],0,0,0,{\"S60ProductID\"}\r\n"
              "[0x102032BE],0,0,0,{\"S60ProductID\"}\r\n"
              "[0x102752AE],0,0,0,{\"S60ProductID\"}\r\n"
              "[0x1028315F],0,0,0,{\"S60ProductID\"}\r\n"
              "[0x20022E6D],0,0,0,{\"S60ProductID\"}\r\n" +
                  kFileLines);
    SigningPlan plan;
    plan.certificate = madeCertificate();
    plan.key = m_state + BW_SEP "certificate.key";
    plan.make = true;
    plan.vendor = "Orlo";
    ASSERT_EQ(m_fakes.launcher.started.size(), 1u);
    // The expected text comes from signingBuildScript itself, so this checks which plan the run
    // chose, not how the script is worded.
    EXPECT_EQ(m_fakes.launcher.started[0].text,
              signingBuildScript(m_app, m_app, plan, kNativeDialect));
    EXPECT_EQ(m_host.progress, successProgress()) << "nothing new before the builder has ended";
    finishWithTicks();

    // The first "Done" closes the builder's step. The new certificate is reported before the
    // signing, and what the phone asks and the notes come before the copy.
    EXPECT_EQ(progressAfterBuilder(),
              (std::vector<std::string>{"    Done", "Made a certificate: " + madeCertificate(),
                                        "Signing Sis file...", "    Done", kAsksSelfSigned,
                                        kNoteGeneration, kNoteTestUid,
                                        "Copy the file and delete the temp(s)...", "    Done"}));
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text, "Sis file created.");
    EXPECT_EQ(testsupport::readFile(target()), testsupport::readFile(kPackage));
    EXPECT_FALSE(fs::exists(m_dest + "Game.sis"));
    // The run log has the lines of every build, and no others.
    EXPECT_EQ(log(), logHead(symbian9()) +
                         "popup file\r\nCreating Package file...\r\n  Language OK\r\n  UID OK\r\n"
                         "\r\n\r\nFiles:\r\n" +
                         kFileLines + "\r\n\r\nBat cr\r\nLaunch make\r\n\r\nAll OK.\r\n");
    EXPECT_TRUE(m_host.idle());

    // The certificate is made once: the next build signs with it and says nothing of it.
    m_host.progress.clear();
    m_run->start(symbian9());
    plan.make = false;
    // A successful build starts two scripts, the build and the finishing step. The first build
    // took places 0 and 1, so the second build's script is at 2.
    ASSERT_EQ(m_fakes.launcher.started.size(), 3u);
    EXPECT_EQ(m_fakes.launcher.started[2].text,
              signingBuildScript(m_app, m_app, plan, kNativeDialect));
    finishWithTicks();
    EXPECT_EQ(progressAfterBuilder(),
              (std::vector<std::string>{"    Done", "Signing Sis file...", "    Done",
                                        kAsksSelfSigned, kNoteGeneration, kNoteTestUid,
                                        "Copy the file and delete the temp(s)...", "    Done"}));
}

// A signer that ends well and leaves the package unsigned (seen under Wine, where a program
// now and then ends at once without having run): no phone installs it, so it is a failed
// build, and the package standing in the destination stays.
TEST_F(Symbian9Run, PackageLeftUnsignedIsAFailedBuildThatKeepsTheEarlierOne) {
    // Replaces the fixture's builder with one that also returns 0 but leaves an unsigned package.
    // The failure must therefore come from looking at the package, not from the exit code.
    m_builder = [this] {
        testsupport::writeFile(
            m_workBin + "temp.sis",
            testsupport::readFile(std::string(BW_TEST_DATA) + "/symbian9/test1.sis"));
        testsupport::writeFile(m_workBin + "res.txt", "built\n");
        return 0;
    };
    testsupport::writeFile(target(), "earlier package");
    ProjectSettings s = symbian9();
    // These two files are never written: the run takes the paths as they are and leaves reading
    // them to the script. With its own pair named, the project also needs no certificate from the
    // replaced builder.
    s.CertificatePath = m_tmp.path() + BW_SEP "mine.cer";
    s.KeyPath = m_tmp.path() + BW_SEP "mine.key";
    m_run->start(s);
    finishWithTicks();
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].icon, MessageIcon::Critical);
    // rfind with position 0 returns 0 only when the text starts with this prefix, so whatever
    // detail follows the reason is left open.
    EXPECT_EQ(m_host.messages[0].text.rfind("The package could not be built:\r\n\r\n"
                                            "The built package is not sound: it carries no "
                                            "signature",
                                            0),
              0u)
        << m_host.messages[0].text;
    EXPECT_EQ(testsupport::readFile(target()), "earlier package");
    EXPECT_EQ(m_fakes.launcher.started.size(), 1u) << "no copy is started";
    EXPECT_NE(log().find("\r\nBuild failed:\r\nThe built package is not sound: it carries no "
                         "signature"),
              std::string::npos)
        << log();
}

TEST_F(Symbian9Run, OwnCertificateAndKeySignWithoutMakingOne) {
    ProjectSettings s = symbian9();
    s.CertificatePath = m_tmp.path() + BW_SEP "mine.cer";
    s.KeyPath = m_tmp.path() + BW_SEP "mine.key";
    m_run->start(s);
    ASSERT_EQ(m_fakes.launcher.started.size(), 1u);
    const std::string& script = m_fakes.launcher.started[0].text;
    EXPECT_EQ(script.find("--make-cert"), std::string::npos);
    // The members in order are certificate, key, whether to make them, and vendor. The passphrase
    // flag after them keeps its default.
    SigningPlan plan{s.CertificatePath, s.KeyPath, false, "Orlo"};
    EXPECT_EQ(script, signingBuildScript(m_app, m_app, plan, kNativeDialect));
    finishWithTicks();
    EXPECT_EQ(progressAfterBuilder(),
              (std::vector<std::string>{"    Done", "Signing Sis file...", "    Done",
                                        kNoteGeneration, kNoteChain, kNoteTestUid,
                                        "Copy the file and delete the temp(s)...", "    Done"}));
    EXPECT_FALSE(fs::exists(madeCertificate()));
}

// A passphrase in the script's text or in the log would stay readable on disk. It travels on
// standard input instead, and the script holds just the option that tells the signer to read
// descriptor 0.
TEST_F(Symbian9Run, PassphraseOfTheOwnKeyGoesToTheScriptsInputOnly) {
    ProjectSettings s = symbian9();
    s.CertificatePath = m_tmp.path() + BW_SEP "mine.cer";
    s.KeyPath = m_tmp.path() + BW_SEP "mine.key";
    m_run->start(s, "open sesame");
    ASSERT_EQ(m_fakes.launcher.started.size(), 1u);
    EXPECT_EQ(m_fakes.launcher.started[0].input, "open sesame");
    SigningPlan plan{s.CertificatePath, s.KeyPath, false, "Orlo", true};
    EXPECT_EQ(m_fakes.launcher.started[0].text,
              signingBuildScript(m_app, m_app, plan, kNativeDialect));
    EXPECT_NE(m_fakes.launcher.started[0].text.find("--passphrase-fd 0 "), std::string::npos);
    finishWithTicks();
    ASSERT_EQ(m_fakes.launcher.started.size(), 2u);
    EXPECT_EQ(m_fakes.launcher.started[1].input, "") << "the finishing script gets nothing";
    // Looks for one word of the passphrase, so that a part of it in the log is caught too.
    EXPECT_EQ(log().find("sesame"), std::string::npos);

    // The made certificate has no passphrase: one given is not handed on.
    m_run->start(symbian9(), "open sesame");
    ASSERT_EQ(m_fakes.launcher.started.size(), 3u);
    EXPECT_EQ(m_fakes.launcher.started[2].input, "");
    EXPECT_EQ(m_fakes.launcher.started[2].text.find("--passphrase-fd"), std::string::npos);
}

#ifndef _WIN32
// The certificate made for the user is kept where nobody else may write.
TEST_F(Symbian9Run, StateFolderOthersMayWriteIsRefusedByName) {
    // The folder is made beforehand so that its mode can be opened to everyone. The program folder
    // stays the user's own, so it is the certificate's place that is refused, not the work folder.
    fs::create_directories(m_state);
    fs::permissions(m_state, fs::perms::all, fs::perm_options::replace);
    m_run->start(symbian9());
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text.rfind(
                  std::string(checks::kBadCertificateFolder) + m_state + ": ", 0),
              0U)
        << m_host.messages[0].text;
    EXPECT_NE(m_host.messages[0].text.find("other users"), std::string::npos)
        << m_host.messages[0].text;
    EXPECT_TRUE(m_fakes.launcher.started.empty());
    EXPECT_FALSE(fs::exists(madeCertificate()));
}
#endif

struct RefusalCase {
    const char* name;
    // Applied to settings and listings that would pass, so a row changes just what its refusal
    // needs.
    std::function<void(ProjectSettings&, testsupport::FakeDirs&)> change;
    std::string message;
    // The progress lines up to the refusal.
    std::size_t progressLines;
};
// The progress counts show how far a run gets: the vendor is refused after 2 lines, layout, UID
// and file placement after 3, and the signing paths after 8. Moving a check changes its row's
// count.
const RefusalCase kRefusals[] = {
    {"NoVendor", [](ProjectSettings& s, testsupport::FakeDirs&) { s.Vendor.clear(); },
     std::string(checks::kNoVendor), 2},
    {"VendorWithAQuote",
     [](ProjectSettings& s, testsupport::FakeDirs&) { s.Vendor = "Orlo \"Games\""; },
     std::string(checks::kBadVendor), 2},
    {"FilesForBothKindsOfPhone",
     [](ProjectSettings&, testsupport::FakeDirs& dirs) {
         // push_back keeps the entries the constructor listed, while the assignment below it gives
         // the new folder its contents. The message names one file of each layout.
         dirs.searches[BW_SEP "proj" BW_SEP "*"].push_back({"system", true});
         dirs.searches[BW_SEP "proj" BW_SEP "system" BW_SEP "*"] = {{"old.app", false}};
     },
     std::string(checks::kMixedLayout) + "\\sys\\bin\\game.exe and \\system\\old.app", 3},
    {"LayoutChangedSinceTheScan",
     [](ProjectSettings& s, testsupport::FakeDirs&) {
         // The vendor is cleared too, yet the refusal is about the layout: a project for earlier
         // phones passes the vendor check without one.
         s.Generation = Generation::Pre9;
         s.Vendor.clear();
     },
     std::string(checks::kLayoutChanged) + BW_SEP "proj" BW_SEP, 3},
    {"ProtectedUid", [](ProjectSettings& s, testsupport::FakeDirs&) { s.Uid = "10203040"; },
     std::string(checks::kPhoneRefusesUid) +
         "0x10203040 is in the protected range 0x00000000-0x7FFFFFFF, which needs a trusted "
         "signature; the phone says \"Unable to install a protected application from an "
         "untrusted supplier\"; take a test UID from 0xE0000000-0xEFFFFFFF, or one of the "
         "unprotected range 0xA0000000-0xAFFFFFFF for release (the UID box)",
     3},
    {"ExecutableOutsideSysBin",
     [](ProjectSettings&, testsupport::FakeDirs& dirs) {
         dirs.searches[BW_SEP "proj" BW_SEP "resource" BW_SEP "*"].push_back({"tool.exe", false});
     },
     std::string(checks::kPhoneRefusesFile) + BW_SEP
         "proj" BW_SEP "resource" BW_SEP "tool.exe: an executable outside "
         "\\sys\\bin\\: the phone loads code from \\sys\\bin\\ only; install it to "
         "!:\\sys\\bin\\",
     3},
    {"AnotherProgramsPrivateFolder",
     [](ProjectSettings&, testsupport::FakeDirs& dirs) {
         dirs.searches[BW_SEP "proj" BW_SEP "*"].push_back({"private", true});
         // The folder's number differs from the project's UID, E0001234, in its first digit, which
         // is enough to make it another program's.
         dirs.searches[BW_SEP "proj" BW_SEP "private" BW_SEP "*"] = {{"10001234", true}};
         dirs.searches[BW_SEP "proj" BW_SEP "private" BW_SEP "10001234" BW_SEP "*"] = {
             {"data.txt", false}};
     },
     std::string(checks::kPhoneRefusesFile) + BW_SEP
         "proj" BW_SEP "private" BW_SEP "10001234" BW_SEP
         "data.txt: lies in the private folder of another program (SID "
         "0x10001234): a package writes only to the private folders of its own programs and to "
         "the import folders of others; use \\private\\<SID of one of its programs>\\ or the "
         "other's \\import\\",
     3},
    {"CertificatePathWithAQuote",
     [](ProjectSettings& s, testsupport::FakeDirs&) {
         s.CertificatePath = "/certs/my\"cert.pem";
         s.KeyPath = "/certs/key.pem";
     },
     std::string(checks::kBadSigningPath) + "/certs/my\"cert.pem", 8},
};
class Symbian9Refusal : public Symbian9Run, public testing::WithParamInterface<RefusalCase> {};
TEST_P(Symbian9Refusal, IsAFailedCheckBeforeTheBuilder) {
    ProjectSettings s = symbian9();
    // The listings must be changed before start, which runs the checks and reports the refusal
    // before it returns.
    GetParam().change(s, m_fakes.dirs);
    m_run->start(s);
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].text, GetParam().message);
    EXPECT_EQ(m_host.messages[0].title, "Error");
    EXPECT_EQ(m_host.progress.size(), GetParam().progressLines);
    // No script has been started, so a refused project never reaches the builder or the signer.
    EXPECT_TRUE(m_fakes.launcher.started.empty());
    EXPECT_TRUE(m_host.idle());
}
// The last argument gives the rows their test names, which GoogleTest requires to be unique within
// the suite.
INSTANTIATE_TEST_SUITE_P(Checks, Symbian9Refusal, testing::ValuesIn(kRefusals),
                         testsupport::CaseName());

} // namespace
} // namespace bw
