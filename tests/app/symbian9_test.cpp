// SPDX-License-Identifier: GPL-3.0-or-later
// The window for a project laid out for Symbian OS 9: the vendor and certificate row, the
// certificate dialog, the password box and a signed build.
#include "app/certificatedialog.h"
#include "tests/support/e32.h"
#include "tests/support/files.h"
#include "tests/support/nativepath.h"
#include "tests/support/standin.h"
#include "wizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace bw::testsupport {
namespace {

namespace fs = std::filesystem;

class Symbian9WindowTest : public WizardTest {
protected:
    // A project of each kind.
    fs::path symbian9Project() {
        writeFile("hello9/sys/bin/hello.exe", e32Image());
        writeFile("hello9/resource/apps/hello.rsc", "resource");
        return m_root / "hello9";
    }
    fs::path earlierProject() {
        writeFile("hello/system/apps/Hello/Hello.app", "app");
        return m_root / "hello";
    }
    QWidget* row() const { return control<QWidget>("signRow"); }
    QLineEdit* vendor() const { return control<QLineEdit>("txtVendor"); }
    fs::path remembered() const { return m_root / "state" / "signing.txt"; }
};

TEST_F(Symbian9WindowTest, RowShowsOnlyForASymbian9Project) {
    makeForm();
    EXPECT_FALSE(row()->isVisible()) << "before any project";
    chooseProject(earlierProject());
    EXPECT_FALSE(row()->isVisible());
    EXPECT_FALSE(vendor()->isEnabled());
    chooseProject(symbian9Project());
    EXPECT_TRUE(row()->isVisible());
    EXPECT_TRUE(vendor()->isEnabled());
    EXPECT_EQ(control<QLabel>("Label6")->text(), QStringLiteral("Vend&or:"));
    EXPECT_EQ(control<QLabel>("Label6")->buddy(), vendor());
    EXPECT_EQ(control<QPushButton>("cmdCert")->text(), QStringLiteral("Certi&ficate..."));
    EXPECT_FALSE(vendor()->toolTip().isEmpty());
    EXPECT_FALSE(control<QPushButton>("cmdCert")->toolTip().isEmpty());
    // Row 6 keeps the check box on its left.
    EXPECT_LT(control<QCheckBox>("ckSupp")->geometry().right(),
              row()->mapTo(m_form.get(), QPoint(0, 0)).x());
    chooseProject(earlierProject());
    EXPECT_FALSE(row()->isVisible());
}

TEST_F(Symbian9WindowTest, TabReachesTheVendorAndTheCertificateAfterTheCheckBox) {
    makeForm();
    chooseProject(symbian9Project());
    // The controls that Tab reaches after the check box, as the other rows' test walks them.
    std::vector<QWidget*> next;
    QWidget* w = control<QCheckBox>("ckSupp");
    while (next.size() < 3) {
        w = w->nextInFocusChain();
        if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->window() == m_form.get())
            next.push_back(w);
    }
    EXPECT_EQ(next, (std::vector<QWidget*>{vendor(), control<QPushButton>("cmdCert"),
                                           control<QCheckBox>("chkPopup")}));
}

TEST_F(Symbian9WindowTest, EmptyVendorIsAFailedCheckWithTheCursorInItsBox) {
    BW_NEEDS_WINDOW_SYSTEM();
    makeForm();
    chooseProject(symbian9Project());
    m_form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    control<QLineEdit>("txtUID")->setText(QStringLiteral("E0001234"));
    QTest::mouseClick(control<QPushButton>("cmdDo"), Qt::LeftButton);
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].text, "Insert a vendor");
    EXPECT_EQ(m_messages.shown[0].title, "Error");
    // The window's focus, which the cursor takes as soon as the window is active again.
    EXPECT_EQ(m_form->focusWidget(), vendor());
    EXPECT_TRUE(m_form->isEnabled());
}

TEST_F(Symbian9WindowTest, CertificateDialogTakesTheUsersOwnAndRemembersIt) {
    makeForm();
    chooseProject(symbian9Project());
    const std::string cert = nativeText(m_root / "mine.pem");
    const std::string key = nativeText(m_root / "mine.key");
    m_files.answers = {cert, key};
    bool madeByDefault = false;
    bool okWithoutFiles = true;
    answerNextDialog([&](QWidget& w) {
        auto& dialog = dynamic_cast<CertificateDialog&>(w);
        madeByDefault = findControl<QRadioButton>(dialog, "optMade")->isChecked();
        findControl<QRadioButton>(dialog, "optOwn")->click();
        auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        okWithoutFiles = ok->isEnabled();
        QTest::mouseClick(findControl<QPushButton>(dialog, "cmdCertFile"), Qt::LeftButton);
        QTest::mouseClick(findControl<QPushButton>(dialog, "cmdKeyFile"), Qt::LeftButton);
        ok->click();
    });
    QTest::mouseClick(control<QPushButton>("cmdCert"), Qt::LeftButton);
    EXPECT_TRUE(madeByDefault);
    EXPECT_FALSE(okWithoutFiles) << "the user's own needs both files";
    EXPECT_EQ(m_files.asked.size(), 2u);
    EXPECT_EQ(readFile(remembered()), "vendor=\ncertificate=" + cert + "\nkey=" + key + "\n");

    // The next start shows the vendor and signs with the same choice.
    vendor()->setText(QStringLiteral("Orlo"));
    vendor()->editingFinished();
    EXPECT_EQ(readFile(remembered()), "vendor=Orlo\ncertificate=" + cert + "\nkey=" + key + "\n");
    makeForm();
    EXPECT_EQ(vendor()->text(), QStringLiteral("Orlo"));
    chooseProject(symbian9Project());
    EXPECT_EQ(m_form->settings().CertificatePath, cert);
    EXPECT_EQ(m_form->settings().KeyPath, key);
}

TEST_F(Symbian9WindowTest, ProtectedKeyAsksThePassphraseAndCancelBuildsNothing) {
    writeFile("mine.pem", "certificate");
    writeFile("mine.key", "-----BEGIN ENCRYPTED PRIVATE KEY-----\n...\n");
    writeFile("state/signing.txt", "vendor=Orlo\ncertificate=" + nativeText(m_root / "mine.pem") +
                                       "\nkey=" + nativeText(m_root / "mine.key") + "\n");
    makeForm();
    chooseProject(symbian9Project());
    m_passphrase = std::nullopt;
    QTest::mouseClick(control<QPushButton>("cmdDo"), Qt::LeftButton);
    EXPECT_EQ(m_passphraseAsked, std::vector<std::string>{nativeText(m_root / "mine.key")});
    EXPECT_TRUE(progressLines().empty()) << "cancelled: no run";
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_EQ(readFile(remembered()).find("sesame"), std::string::npos);
}

// The password box shows no letter of what is typed, and gives it back whole.
TEST_F(Symbian9WindowTest, PasswordBoxHidesWhatIsTyped) {
    makeForm();
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QString label;
    answerNextDialog([&](QWidget& w) {
        auto& box = dynamic_cast<QInputDialog&>(w);
        EXPECT_EQ(box.objectName(), QStringLiteral("passphraseBox"));
        echo = box.textEchoMode();
        label = box.labelText();
        auto* line = box.findChild<QLineEdit*>();
        QTest::keyClicks(line, QStringLiteral("open sesame"));
        box.accept();
    });
    const std::optional<std::string> got = askPassphrase(m_form.get(), "/keys/mine.key");
    EXPECT_EQ(echo, QLineEdit::Password);
    EXPECT_TRUE(label.contains(QStringLiteral("/keys/mine.key"))) << label.toStdString();
    EXPECT_EQ(got, std::optional<std::string>("open sesame"));

    answerNextDialog([](QWidget& w) { dynamic_cast<QInputDialog&>(w).reject(); });
    EXPECT_EQ(askPassphrase(m_form.get(), "/keys/mine.key"), std::nullopt);
}

TEST_F(Symbian9WindowTest, TakeFromAFileReadsTheUidOfAnExecutable) {
    makeForm();
    m_files.answers = {nativeText(writeFile("app.exe", e32Image({.uid3 = 0xE00012AB})))};
    QTest::mouseClick(control<QPushButton>("readUi"), Qt::LeftButton);
    EXPECT_EQ(control<QLineEdit>("txtUID")->text(), QStringLiteral("E00012AB"));
}

// Through the real builder and signer: a signed NAME.sisx, the certificate made once.
TEST_F(Symbian9WindowTest, BuildsASignedSisx) {
    // The signer's name is the builder's with "signsis" for "makesis".
    std::string signer = builderFileName();
    signer.replace(0, 7, "signsis");
    fs::copy_file(fs::path(BW_BIN_DIR) / signer, m_program / "bin" / signer);
    makeForm();
    const fs::path project = symbian9Project();
    chooseProject(project);
    control<QLineEdit>("txtName")->setText(QStringLiteral("Hello"));
    control<QLineEdit>("txtUID")->setText(QStringLiteral("E0001234"));
    vendor()->setText(QStringLiteral("Orlo"));
    build();
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].text, "Sis file created.");
    EXPECT_TRUE(fs::exists(project / "Hello.sisx"));
    const std::vector<std::string> lines = progressLines();
    const std::string made =
        "Made a certificate: " + nativeText(m_root / "state" / "certificate.pem");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), made), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("Signing Sis file...")), 1);
    EXPECT_EQ(readFile(remembered()), "vendor=Orlo\ncertificate=\nkey=\n");
}

} // namespace
} // namespace bw::testsupport
