// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/certificatedialog.h"

#include "app/qtservices/qtext.h"
#include "app/qtservices/qtui.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace bw {

using qt::fromQt;
using qt::toQt;

// Lets the user choose between the certificate made for them and a pair of their own, and asks for
// the passphrase of a key. The constructor fills the widgets from the remembered signing; after
// that, a change of the radio choice or of a path runs update(), which settles what is enabled and
// whether OK can be pressed. The two "..." buttons go through pick(), whose setText() leads back
// to update() by way of textChanged. The caller's data is not touched: the caller runs the dialog
// and reads choice() after it was accepted.
CertificateDialog::CertificateDialog(const RememberedSigning& current, FilePicker& files,
                                     QWidget* owner)
    : QDialog(owner), m_current(current), m_files(files) {
    setObjectName(QStringLiteral("certificateDialog"));
    setWindowTitle(QStringLiteral("Certificate"));
    optMade = new QRadioButton(QStringLiteral("Sign with the certificate &made for you"), this);
    optMade->setObjectName(QStringLiteral("optMade"));
    optMade->setToolTip(QStringLiteral("A self-signed certificate for your vendor, made at the "
                                       "first build and kept in your state folder"));
    optOwn = new QRadioButton(QStringLiteral("Sign with your &own certificate and key:"), this);
    optOwn->setObjectName(QStringLiteral("optOwn"));
    auto* certLabel = new QLabel(QStringLiteral("&Certificate:"), this);
    txtCert = new QLineEdit(toQt(current.certificate), this);
    txtCert->setObjectName(QStringLiteral("txtCert"));
    txtCert->setAccessibleName(QStringLiteral("Certificate"));
    certLabel->setBuddy(txtCert);
    cmdCertFile = new QPushButton(QStringLiteral("..."), this);
    cmdCertFile->setObjectName(QStringLiteral("cmdCertFile"));
    cmdCertFile->setAccessibleName(QStringLiteral("Choose the certificate file"));
    cmdCertFile->setToolTip(cmdCertFile->accessibleName());
    auto* keyLabel = new QLabel(QStringLiteral("&Key:"), this);
    txtKey = new QLineEdit(toQt(current.key), this);
    txtKey->setObjectName(QStringLiteral("txtKey"));
    txtKey->setAccessibleName(QStringLiteral("Key"));
    keyLabel->setBuddy(txtKey);
    cmdKeyFile = new QPushButton(QStringLiteral("..."), this);
    cmdKeyFile->setObjectName(QStringLiteral("cmdKeyFile"));
    cmdKeyFile->setAccessibleName(QStringLiteral("Choose the key file"));
    cmdKeyFile->setToolTip(cmdKeyFile->accessibleName());
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    // The trailing underscore keeps the layout apart from the `files` parameter, which a local of
    // the same name could not redeclare.
    auto* files_ = new QGridLayout;
    // The empty first column indents both file rows by three characters, so that they read as
    // belonging to the radio button above them.
    files_->setColumnMinimumWidth(0, fontMetrics().averageCharWidth() * 3);
    files_->addWidget(certLabel, 0, 1);
    files_->addWidget(txtCert, 0, 2);
    files_->addWidget(cmdCertFile, 0, 3);
    files_->addWidget(keyLabel, 1, 1);
    files_->addWidget(txtKey, 1, 2);
    files_->addWidget(cmdKeyFile, 1, 3);
    txtCert->setMinimumWidth(fontMetrics().averageCharWidth() * 44);
    auto* rows = new QVBoxLayout(this);
    rows->addWidget(optMade);
    rows->addWidget(optOwn);
    rows->addLayout(files_);
    rows->addWidget(buttons);

    (current.certificate.empty() ? optMade : optOwn)->setChecked(true);
    // Connected only after the boxes and the radio choice have their first values, so the single
    // update() at the end settles the starting state. Watching optOwn is enough: the two radio
    // buttons share a parent and exclude each other, so a switch either way toggles it.
    connect(optOwn, &QRadioButton::toggled, this, [this] { update(); });
    connect(txtCert, &QLineEdit::textChanged, this, [this] { update(); });
    connect(txtKey, &QLineEdit::textChanged, this, [this] { update(); });
    connect(cmdCertFile, &QPushButton::clicked, this,
            [this] { pick(*txtCert, "Choose the certificate"); });
    connect(cmdKeyFile, &QPushButton::clicked, this, [this] { pick(*txtKey, "Choose the key"); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    update();
}

// With the made certificate chosen, certificate and key stay empty, whatever the disabled boxes
// still show. The constructor reads an empty certificate as that same choice, so the result can be
// passed in again as `current`.
RememberedSigning CertificateDialog::choice() const {
    RememberedSigning choice;
    choice.vendor = m_current.vendor;
    if (optOwn->isChecked()) {
        choice.certificate = fromQt(txtCert->text());
        choice.key = fromQt(txtKey->text());
    }
    return choice;
}

void CertificateDialog::pick(QLineEdit& box, const char* title) {
    // The picker opens where the present file lies: for /home/a/keys/my.pem it is given the folder
    // /home/a/keys. An empty box names no folder, so an empty start is passed.
    const std::optional<std::string> path = m_files.openFile(
        title, "Certificates and keys (*.pem *.cer *.crt *.der *.key);;All files (*)",
        box.text().isEmpty() ? std::string() : qt::nativeFolderPath(QFileInfo(box.text()).path()));
    // A cancelled picker leaves the box as it was.
    if (path)
        box.setText(toQt(*path));
}

// Hides QWidget::update(), which is not virtual: Qt's repaint requests do not come here, and a
// plain update() inside this class does not repaint.
void CertificateDialog::update() {
    const bool own = optOwn->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(txtCert), static_cast<QWidget*>(cmdCertFile),
                       static_cast<QWidget*>(txtKey), static_cast<QWidget*>(cmdKeyFile)})
        w->setEnabled(own);
    // With the user's own choice and only the certificate filled in, the right-hand side is false
    // and OK stays off until the key box has text too. With the made certificate, !own decides
    // alone and the boxes do not count.
    buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(!own || (!txtCert->text().isEmpty() && !txtKey->text().isEmpty()));
}

// An accepted but empty passphrase comes back as an empty string, which is not the same as
// nothing; callers must test the optional, not the text.
std::optional<std::string> askPassphrase(QWidget* owner, const std::string& keyPath) {
    QInputDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("passphraseBox"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setWindowTitle(QStringLiteral("Passphrase"));
    dialog.setLabelText(QStringLiteral("The passphrase of the key ") + toQt(keyPath) +
                        QStringLiteral(":"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return fromQt(dialog.textValue());
}

} // namespace bw
