// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/signing.h"
#include "tests/support/casename.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>
#include <string>

namespace bw {
namespace {

using testsupport::PrintTo;

// Checks the two halves of signing: the script text that builds and signs a package, and the plan
// that says which certificate and key to use. The script cases feed a ready SigningPlan to
// signingBuildScript and compare the whole text for each dialect. The plan test calls
// signingPlanFor on a real folder, because its answer depends on whether a certificate file is
// already there.
struct SigningScriptCase {
    const char* name;
    Dialect dialect;
    SigningPlan plan;
    std::string script;
};
// Each step runs only if the one before it succeeded. In the shell a failed test itself leaves a
// non-zero status, so a makesis failure also skips the signing two lines on. The first command
// starts res.txt afresh with > and the later ones append with >>, which keeps the builder's
// output. Names are quoted for their dialect: Orlo's becomes 'Orlo'\''s', and 100% becomes 100%%
// in the batch file.
const SigningScriptCase kScripts[] = {
    {"PosixMakesTheCertificateFirst", Dialect::Posix,
     SigningPlan{"/home/u/.local/state/boxwright/certificate.pem",
                 "/home/u/.local/state/boxwright/certificate.key", true, "Orlo's Games"},
     "cd '/w/bin/'\n"
     "'/p/bin/makesis' '/w/bin/temp.pkg' > '/w/bin/res.txt' 2>&1\n"
     "test $? -eq 0 && '/p/bin/signsis' --make-cert '/home/u/.local/state/boxwright/"
     "certificate.pem' '/home/u/.local/state/boxwright/certificate.key' --cn 'Orlo'\\''s Games' "
     "--valid-from 2000-01-01 --valid-to 2049-12-31 >> '/w/bin/res.txt' 2>&1\n"
     "test $? -eq 0 && '/p/bin/signsis' '/w/bin/temp.sis' '/w/bin/temp.sis' "
     "'/home/u/.local/state/boxwright/certificate.pem' "
     "'/home/u/.local/state/boxwright/certificate.key' >> '/w/bin/res.txt' 2>&1\n"},
    {"PosixOwnCertificate", Dialect::Posix, SigningPlan{"/c/me.cer", "/c/me.key", false, "Orlo"},
     "cd '/w/bin/'\n"
     "'/p/bin/makesis' '/w/bin/temp.pkg' > '/w/bin/res.txt' 2>&1\n"
     "test $? -eq 0 && '/p/bin/signsis' '/w/bin/temp.sis' '/w/bin/temp.sis' '/c/me.cer' "
     "'/c/me.key' >> '/w/bin/res.txt' 2>&1\n"},
    {"WindowsMakesTheCertificateFirst", Dialect::Windows,
     SigningPlan{"C:\\S\\certificate.pem", "C:\\S\\certificate.key", true, "100% Orlo"},
     "cd /d \"C:\\W\\bin\\\"\r\n"
     "\"C:\\P\\bin\\makesis.exe\" \"C:\\W\\bin\\temp.pkg\" > \"C:\\W\\bin\\res.txt\" 2>&1\r\n"
     "if not errorlevel 1 \"C:\\P\\bin\\signsis.exe\" --make-cert \"C:\\S\\certificate.pem\" "
     "\"C:\\S\\certificate.key\" --cn \"100%% Orlo\" --valid-from 2000-01-01 --valid-to "
     "2049-12-31 >> \"C:\\W\\bin\\res.txt\" 2>&1\r\n"
     "if not errorlevel 1 \"C:\\P\\bin\\signsis.exe\" \"C:\\W\\bin\\temp.sis\" "
     "\"C:\\W\\bin\\temp.sis\" \"C:\\S\\certificate.pem\" \"C:\\S\\certificate.key\" >> "
     "\"C:\\W\\bin\\res.txt\" 2>&1\r\n"},
};
class SigningScript : public testing::TestWithParam<SigningScriptCase> {};
TEST_P(SigningScript, BuildsThenSignsInPlace) {
    const SigningScriptCase& c = GetParam();
    const bool windows = c.dialect == Dialect::Windows;
    EXPECT_EQ(
        signingBuildScript(windows ? "C:\\W" : "/w", windows ? "C:\\P" : "/p", c.plan, c.dialect),
        c.script);
}
INSTANTIATE_TEST_SUITE_P(Dialects, SigningScript, testing::ValuesIn(kScripts),
                         testsupport::CaseName());

TEST(SigningPlan, OwnCertificateOrTheMadeOneOnceOnly) {
    testsupport::TempFolder state("bw-signing");
    ASSERT_TRUE(state.made());
    const std::string folder = state.path().string();
    ProjectSettings s;
    s.Vendor = "Orlo";
    // The separator is an argument, so the expected paths are the same text on every host.
    SigningPlan plan = signingPlanFor(s, folder, '/');
    EXPECT_EQ(plan.certificate, folder + "/certificate.pem");
    EXPECT_EQ(plan.key, folder + "/certificate.key");
    EXPECT_TRUE(plan.make);
    EXPECT_EQ(plan.vendor, "Orlo");
    // The certificate file alone settles it: no key file is written here, yet the next plan no
    // longer asks for one to be made.
    ASSERT_TRUE(testsupport::writeFile(plan.certificate, "made"));
    EXPECT_FALSE(signingPlanFor(s, folder, '/').make);

    // Both files of the user's own, or neither.
    s.CertificatePath = "/c/me.cer";
    // With only the certificate path set, the plan falls back to the made pair, so a certificate
    // is not matched with a key from elsewhere.
    EXPECT_EQ(signingPlanFor(s, folder, '/').certificate, folder + "/certificate.pem");
    s.KeyPath = "/c/me.key";
    plan = signingPlanFor(s, folder, '/');
    EXPECT_EQ(plan.certificate, "/c/me.cer");
    EXPECT_EQ(plan.key, "/c/me.key");
    EXPECT_FALSE(plan.make);
}

} // namespace
} // namespace bw
