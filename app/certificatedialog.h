// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "buildrun/remembered.h"
#include "platform/ui.h"

#include <QDialog>
#include <optional>
#include <string>

class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace bw {

// "Certificate...": sign with the certificate made for the user (the default) or with a
// certificate and key of the user's own, each chosen with a file picker. OK takes the choice
// only when it is whole: the user's own needs both files.
class CertificateDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CertificateDialog)

public:
    CertificateDialog(const RememberedSigning& current, FilePicker& files, QWidget* owner);
    ~CertificateDialog() override = default;

    // The choice as the dialog holds it; the vendor is the one it was given.
    RememberedSigning choice() const;

private:
    void pick(QLineEdit& box, const char* title);
    void update();

    RememberedSigning m_current;
    FilePicker& m_files;
    QRadioButton* optMade = nullptr;
    QRadioButton* optOwn = nullptr;
    QLineEdit* txtCert = nullptr;
    QPushButton* cmdCertFile = nullptr;
    QLineEdit* txtKey = nullptr;
    QPushButton* cmdKeyFile = nullptr;
    QDialogButtonBox* buttons = nullptr;
};

// The password box for the passphrase of the key at `keyPath`: nothing when it is cancelled.
std::optional<std::string> askPassphrase(QWidget* owner, const std::string& keyPath);

} // namespace bw
