// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "buildrun/remembered.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "settings/checks.h"
#include "settings/projectsettings.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace bw {

class BuildRun;
class WindowHost;
class frmDebug;
struct NativeServices;

// The dialogs and event-loop services of the main window. Each one left empty is the real Qt
// one, owned by the window; tests answer them with fakes.
struct Form1Dialogs {
    MessageBoxes* messages = nullptr;
    InputBox* input = nullptr;
    FolderPicker* folders = nullptr;
    FilePicker* files = nullptr;
    EventPump* pump = nullptr;
    Timer* timer = nullptr;
    // The passphrase of the user's own key, asked when a build needs it; nothing: cancelled.
    // Empty: the window's password box.
    std::function<std::optional<std::string>(const std::string& keyPath)> passphrase = {};
    // Where the vendor and the certificate choice are kept, and the certificate made for the
    // user; empty: the user's state folder.
    std::string stateFolder = {};
};

// The main window: every setting of one package, the load sequence and the handlers that
// drive the build run. Closing it ends the program.
class Form1 final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form1)

public:
    // `programFolder` is APPPATH: it holds log.txt, and its bin/ the language list and the
    // package builder. `quit` ends the application once both windows are closed (by default
    // QCoreApplication::quit).
    explicit Form1(std::string programFolder = platform::programFolder(), Form1Dialogs dialogs = {},
                   std::function<void()> quit = {});
    ~Form1() override;

    // The settings of a build, exactly as the controls and the two strings hold them.
    ProjectSettings settings() const;

    // Ends the program: the running build is abandoned at its next pause, both windows close
    // and the application quits. Processes that a build started run on.
    void endProgram();
    bool isEnding() const { return m_ending; }

    frmDebug& progressWindow() { return *m_progress; }

    // The values the window keeps besides its controls.
    std::string PopupText;
    std::string DestDrive;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The controls, found from outside by their object names, which are these names.
    QLabel* Label8 = nullptr;
    QLineEdit* txtProjPath = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* txtDest = nullptr;
    QPushButton* cmdDestFol = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* CmbLang = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtName = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* txtUID = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* readUi = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* txtVer = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* txtMin = nullptr;
    QCheckBox* ckSupp = nullptr;
    // Row 6's right half, for a Symbian OS 9 project only.
    QWidget* signRow = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* txtVendor = nullptr;
    QPushButton* cmdCert = nullptr;
    QCheckBox* chkPopup = nullptr;
    QPushButton* cmdEditPop = nullptr;
    QWidget* popupOptions = nullptr; // holds the two popup options, for screen readers
    QRadioButton* optOkCanc = nullptr;
    QRadioButton* optCanc = nullptr;
    QButtonGroup* popupGroup = nullptr;
    QGroupBox* Frame2 = nullptr;
    QRadioButton* optD1 = nullptr;
    QRadioButton* optD2 = nullptr;
    QRadioButton* optD3 = nullptr;
    QButtonGroup* driveGroup = nullptr;
    QListWidget* List1 = nullptr;
    QPushButton* cmdDo = nullptr;
    QPushButton* Command1 = nullptr;
    Timer* Timer1 = nullptr;

    void createControls();
    void layOutControls();
    void setTabOrderByRows();
    void connectHandlers();
    void LoadLang();

    // Runs the folder picker for one of the two folder boxes.
    std::optional<std::string> pickFolder(const QLineEdit& box);

    void chkPopupClick();
    void cmdBrowseClick();
    void cmdDestFolClick();
    void cmdEditPopClick();
    void Command1Click();
    void Command2Click();
    void readUiClick();
    void cmdDoClick();
    void cmdCertClick();

    // The Symbian OS 9 part: its controls, the generation the last scan found, the choice kept
    // in the state folder.
    void createSigningControls();
    void showGeneration(Generation generation);
    void keepSigning();
    // The passphrase the build needs, or nothing when the user cancelled the box.
    std::optional<std::string> passphraseFor(const ProjectSettings& s);
    // After a failed check: the cursor in the box it named, its text selected, so that the
    // next keys mend it. A folder box is read-only: its "..." button takes the cursor.
    void focusBox(checks::Box box);

    std::string m_programFolder;
    std::string m_lastFolder; // the folder that a picker gave last, for an empty box
    std::string m_stateFolder;
    Generation m_generation = Generation::Pre9;
    RememberedSigning m_signing;
    std::function<void()> m_quit;
    bool m_ending = false;
    bool m_placed = false;

    std::unique_ptr<MessageBoxes> m_ownMessages;
    std::unique_ptr<InputBox> m_ownInput;
    std::unique_ptr<FolderPicker> m_ownFolders;
    std::unique_ptr<FilePicker> m_ownFiles;
    std::unique_ptr<EventPump> m_ownPump;
    std::unique_ptr<Timer> m_ownTimer;
    Form1Dialogs m_dialogs;

    std::unique_ptr<frmDebug> m_progress;
    std::unique_ptr<NativeServices> m_native;
    std::unique_ptr<WindowHost> m_host;
    std::unique_ptr<BuildRun> m_run;
};

} // namespace bw
