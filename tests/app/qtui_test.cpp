// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt dialogs behind the window, answered the way a user would answer them.
#include "app/qtservices/qtui.h"
#include "app/qtservices/systemfont.h"
#include "platform/system.h"
#include "tests/support/nativepath.h"
#include "tests/support/tempfolder.h"
#include "wizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <fstream>
#include <functional>
#include <stdlib.h>
#include <string_view>
#ifdef _WIN32
#include <windows.h>
#endif

namespace bw::testsupport {
namespace {

namespace fs = std::filesystem;

// On Windows the pickers show the system's own dialog, which the tests there answer by its
// window (below); these look at Qt's dialog, which the other systems show.
#ifdef _WIN32
#define BW_NEEDS_QT_FILE_DIALOG()                                                                  \
    GTEST_SKIP() << "on Windows the pickers show the system's own dialog, tested apart"
#else
#define BW_NEEDS_QT_FILE_DIALOG()                                                                  \
    do {                                                                                           \
    } while (false)
#endif

// Holds what the box showed, copied while it is open so that the checks can run after show() has
// returned. The NoIcon default matches neither test case, so a callback that never ran makes the
// icon check fail.
struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

struct MessageCase {
    const char* name;
    MessageIcon icon;
    QMessageBox::Icon shown;
};

class QtMessageTest : public testing::TestWithParam<MessageCase> {
protected:
    void SetUp() override {
        application();
        BW_NEEDS_WINDOW_SYSTEM();
    }
};

TEST_P(QtMessageTest, ShowsTextTitleIconAndOneOk) {
    Seen seen;
    // The answer is registered before the dialog opens, because show() is expected to return only
    // once the callback has clicked a button.
    answerNextDialog([&](QWidget& w) {
        // A cast to a reference throws when another kind of dialog appears, so no null check is
        // needed.
        auto& box = dynamic_cast<QMessageBox&>(w);
        seen = {box.windowTitle(), box.text(), box.icon(), box.standardButtons()};
        box.button(QMessageBox::Ok)->click();
    });
    qt::QtMessageBoxes().show("first\r\nsecond", GetParam().icon, "Title");
    EXPECT_EQ(seen.title, QStringLiteral("Title"));
    // The CR LF pair has to arrive as a single line feed, not as two line breaks.
    EXPECT_EQ(seen.text, QStringLiteral("first\nsecond"));
    EXPECT_EQ(seen.icon, GetParam().shown);
    // Compares the whole button set, so an additional button would fail the test as well.
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

INSTANTIATE_TEST_SUITE_P(
    Icons, QtMessageTest,
    testing::Values(MessageCase{"Critical", MessageIcon::Critical, QMessageBox::Critical},
                    MessageCase{"Information", MessageIcon::Information, QMessageBox::Information}),
    CaseName());

// Two windows far apart, as two wizards may be: each one's box opens over it and belongs to
// it, also while a build keeps it disabled.
TEST(QtMessageOwnerTest, OpensCentredOverItsOwnWindow) {
    BW_NEEDS_WINDOW_SYSTEM();
    application();
    QWidget first;
    QWidget second;
    // The centres lie more than 400 pixels apart across and more than 300 down, so a box placed
    // over the wrong window is far outside the tolerance below.
    first.setGeometry(10, 10, 200, 120);
    second.setGeometry(420, 330, 240, 140);
    first.show();
    second.show();
    second.setEnabled(false);
    // Lets the pending show events run, so that the frames are settled before positions are
    // compared.
    QCoreApplication::processEvents();
    for (QWidget* owner : {&first, &second}) {
        QRect shown;
        const QWindow* transientFor = nullptr;
        bool answerable = false;
        answerNextDialog([&](QWidget& w) {
            auto& box = dynamic_cast<QMessageBox&>(w);
            shown = box.frameGeometry();
            // windowHandle() is null as long as a widget has no native window of its own.
            transientFor = box.windowHandle() ? box.windowHandle()->transientParent() : nullptr;
            answerable = box.isEnabled();
            box.button(QMessageBox::Ok)->click();
        });
        qt::QtMessageBoxes(owner).show("text", MessageIcon::Critical, "Title");
        // An empty rectangle means that the callback never ran, so the remaining checks would be
        // meaningless. The printed x tells the owners apart: 10 or 420.
        ASSERT_FALSE(shown.isEmpty()) << owner->geometry().x();
        // The sum of the horizontal and vertical offsets may reach 2, which leaves one pixel of
        // rounding in each direction.
        EXPECT_LE((shown.center() - owner->frameGeometry().center()).manhattanLength(), 2)
            << shown.x() << "," << shown.y() << " over " << owner->geometry().x();
        EXPECT_EQ(transientFor, owner->windowHandle());
        // In the second round the owner is disabled, and its box must not take over that state.
        EXPECT_TRUE(answerable);
    }
}

struct InputCase {
    const char* name;
    const char* typed; // nullptr: keep the pre-filled text
    bool ok;
    const char* answer;
};

class QtInputTest : public testing::TestWithParam<InputCase> {
protected:
    void SetUp() override {
        application();
        BW_NEEDS_WINDOW_SYSTEM();
    }
};

// The Cancel case types "after" before it rejects, so its empty answer shows that typed text is
// dropped and that the pre-filled "before" is not returned either.
TEST_P(QtInputTest, GivesTheFieldOnOkAndNothingOnCancel) {
    QString label;
    QString title;
    QString prefilled;
    answerNextDialog([&](QWidget& w) {
        auto& dialog = dynamic_cast<QInputDialog&>(w);
        label = dialog.labelText();
        title = dialog.windowTitle();
        prefilled = dialog.textValue();
        // Tests the pointer, not the text: "" is not null, so OkEmptied really clears the field,
        // while nullptr leaves "before" in place.
        if (GetParam().typed)
            dialog.setTextValue(QString::fromUtf8(GetParam().typed));
        GetParam().ok ? dialog.accept() : dialog.reject();
    });
    QWidget owner;
    const std::string answer = qt::QtInputBox(&owner).ask("Prompt", "Title", "before");
    EXPECT_EQ(label, QStringLiteral("Prompt"));
    EXPECT_EQ(title, QStringLiteral("Title"));
    EXPECT_EQ(prefilled, QStringLiteral("before"));
    EXPECT_EQ(answer, GetParam().answer);
}

// OkEmptied and Cancel both expect an empty string, so a caller cannot tell them apart by the
// answer.
INSTANTIATE_TEST_SUITE_P(Answers, QtInputTest,
                         testing::Values(InputCase{"OkUnchanged", nullptr, true, "before"},
                                         InputCase{"OkTyped", "after", true, "after"},
                                         InputCase{"OkEmptied", "", true, ""},
                                         InputCase{"Cancel", "after", false, ""}),
                         CaseName());

class QtPickerTest : public testing::Test {
protected:
    void SetUp() override {
        application();
        BW_NEEDS_WINDOW_SYSTEM();
        // A fatal failure here ends SetUp and keeps the test body from running, so nothing is
        // created below an unusable path.
        ASSERT_TRUE(m_temp.made());
        m_root = m_temp.path();
        fs::create_directories(m_root / "chosen folder");
        // The temporary stream closes the file at the end of the statement, so it is on disk
        // before a dialog lists the folder.
        std::ofstream(m_root / "chosen folder" / "old.sis") << "x";
    }
    testsupport::TempFolder m_temp{"bw-qtui"};
    fs::path m_root;
    QWidget m_owner;
};

// The name typed into the dialog's name box, as a user does. QFileDialog::selectFile leaves
// the box as it is while the box has the focus, which it has or not as the window system
// happens to activate the dialog.
void typeName(QFileDialog& dialog, const QString& name) {
    auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(box, nullptr) << "no name box in the file dialog";
    box->setText(name);
}

TEST_F(QtPickerTest, FolderPickerGivesTheFolderWithoutSeparator) {
    BW_NEEDS_QT_FILE_DIALOG();
    bool foldersOnly = false;
    answerNextDialog([&](QWidget& w) {
        auto& dialog = dynamic_cast<QFileDialog&>(w);
        foldersOnly = dialog.fileMode() == QFileDialog::Directory &&
                      dialog.testOption(QFileDialog::ShowDirsOnly);
        dialog.setDirectory(QString::fromStdString(nativeText(m_root)));
        typeName(dialog, QStringLiteral("chosen folder"));
        static_cast<QDialog&>(dialog).accept();
    });
    const std::optional<std::string> chosen = qt::QtFolderPicker(&m_owner).pickFolder({});
    EXPECT_TRUE(foldersOnly);
    EXPECT_EQ(chosen, nativeText(m_root / "chosen folder"));
}

struct StartCase {
    const char* name;
    const char* start;  // below the test area; nullptr: no start folder
    const char* opened; // below the test area; nullptr: the home folder
};

// Adds a parameter to the picker fixture, so "chosen folder" exists before each case starts.
class QtPickerStartTest : public QtPickerTest, public testing::WithParamInterface<StartCase> {};

TEST_P(QtPickerStartTest, OpensAtTheNearestFolderThatExists) {
    BW_NEEDS_QT_FILE_DIALOG();
    QString opened;
    answerNextDialog([&](QWidget& w) {
        auto& dialog = dynamic_cast<QFileDialog&>(w);
        opened = dialog.directory().absolutePath();
        static_cast<QDialog&>(dialog).reject();
    });
    const std::string start = GetParam().start ? nativeText(m_root / GetParam().start) : "";
    EXPECT_EQ(qt::QtFolderPicker(&m_owner).pickFolder(start), std::nullopt);
    const QString expected = GetParam().opened
                                 ? QString::fromStdString(nativeText(m_root / GetParam().opened))
                                 : QDir::homePath();
    EXPECT_EQ(opened, QDir(expected).absolutePath());
}

// Qt's open-file dialog starts the next one where the last one was: the last start here is a
// folder that outlives the test, so that the next test's dialog does not start in a removed one.
TEST_F(QtPickerTest, FilePickerOpensAtTheStartFolder) {
    BW_NEEDS_QT_FILE_DIALOG();
    const QString chosen =
        QDir(QString::fromStdString(nativeText(m_root / "chosen folder"))).absolutePath();
    for (const QString& start : {chosen, QDir::temp().absolutePath()}) {
        QString opened;
        answerNextDialog([&](QWidget& w) {
            auto& dialog = dynamic_cast<QFileDialog&>(w);
            opened = dialog.directory().absolutePath();
            static_cast<QDialog&>(dialog).reject();
        });
        EXPECT_EQ(qt::QtFilePicker(&m_owner).openFile(
                      "Open a sis file", "*.sis", QDir::toNativeSeparators(start).toStdString()),
                  std::nullopt);
        EXPECT_EQ(opened, start);
    }
}

// In the Removed case neither "deeper" nor "gone" exists, so the search has to climb two levels to
// reach "chosen folder".
INSTANTIATE_TEST_SUITE_P(Folders, QtPickerStartTest,
                         testing::Values(StartCase{"Existing", "chosen folder", "chosen folder"},
                                         StartCase{"Removed", "chosen folder/gone/deeper",
                                                   "chosen folder"},
                                         StartCase{"None", nullptr, nullptr}),
                         CaseName());

TEST_F(QtPickerTest, CancelledPickersGiveNothing) {
    BW_NEEDS_QT_FILE_DIALOG();
    answerNextDialog([](QWidget& w) { dynamic_cast<QDialog&>(w).reject(); });
    EXPECT_EQ(qt::QtFolderPicker(&m_owner).pickFolder({}), std::nullopt);
    answerNextDialog([](QWidget& w) { dynamic_cast<QDialog&>(w).reject(); });
    EXPECT_EQ(qt::QtFilePicker(&m_owner).openFile("Open a sis file", "*.sis", {}), std::nullopt);
}

TEST_F(QtPickerTest, FilePickerGivesTheFullPath) {
    BW_NEEDS_QT_FILE_DIALOG();
    QString title;
    QStringList filters;
    QString selectedFilter;
    answerNextDialog([&](QWidget& w) {
        auto& dialog = dynamic_cast<QFileDialog&>(w);
        title = dialog.windowTitle();
        filters = dialog.nameFilters();
        selectedFilter = dialog.selectedNameFilter();
        dialog.setDirectory(QString::fromStdString(nativeText(m_root / "chosen folder")));
        typeName(dialog, QStringLiteral("old.sis"));
        static_cast<QDialog&>(dialog).accept();
    });
    const auto chosen =
        qt::QtFilePicker(&m_owner).openFile("Open a sis file", "*.sis;;All files (*)", {});
    EXPECT_EQ(title, QStringLiteral("Open a sis file"));
    EXPECT_EQ(filters, (QStringList{QStringLiteral("*.sis"), QStringLiteral("All files (*)")}));
    EXPECT_EQ(selectedFilter, QStringLiteral("*.sis"));
    EXPECT_EQ(chosen, nativeText(m_root / "chosen folder" / "old.sis"));
}

struct FilterCase {
    const char* name;
    const char* filter;
    std::vector<platform::DialogFilter> expected;
};

class NameFiltersTest : public testing::TestWithParam<FilterCase> {};

// The file picker's filter as the system's dialog takes it: one entry per ";;" part, the
// patterns of "Name (patterns)" or the bare pattern itself, several joined by ';'.
TEST_P(NameFiltersTest, SplitIntoNamesAndPatterns) {
    const std::vector<platform::DialogFilter> got = qt::nameFilters(GetParam().filter);
    ASSERT_EQ(got.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, GetParam().expected[i].name) << i;
        EXPECT_EQ(got[i].patterns, GetParam().expected[i].patterns) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Filters, NameFiltersTest,
    testing::Values(FilterCase{"Bare", "*.sis", {{"*.sis", "*.sis"}}},
                    FilterCase{"TakeFromAFile",
                               "*.sis;;*.sisx;;All files (*)",
                               {{"*.sis", "*.sis"}, {"*.sisx", "*.sisx"}, {"All files (*)", "*"}}},
                    FilterCase{
                        "SeveralPatterns",
                        "Packages (*.sis *.sisx);;;;Keys (*.key)",
                        {{"Packages (*.sis *.sisx)", "*.sis;*.sisx"}, {"Keys (*.key)", "*.key"}}},
                    FilterCase{"Empty", "", {}}),
    CaseName());

#ifdef _WIN32
// The first visible window of a class that a window enumeration goes through.
struct WindowSearch {
    std::wstring_view className;
    HWND found = nullptr;
};

BOOL CALLBACK takeFirstOfClass(HWND window, LPARAM search) {
    auto& wanted = *reinterpret_cast<WindowSearch*>(search);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (!IsWindowVisible(window) || std::wstring_view(name) != wanted.className)
        return TRUE;
    wanted.found = window;
    return FALSE;
}

// The system's open dialog of this thread while it is on the screen, else none.
HWND shownSystemDialog() {
    WindowSearch search{L"#32770"};
    EnumThreadWindows(GetCurrentThreadId(), takeFirstOfClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The file name box of the system's dialog.
HWND fileNameBox(HWND dialog) {
    WindowSearch search{L"Edit"};
    EnumChildWindows(dialog, takeFirstOfClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string windowText(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return QString::fromWCharArray(text).toStdString();
}

// What is seen of the system's dialog while it is open.
struct SystemDialogSeen {
    std::string title;
    HWND owner = nullptr;
    bool ownerEnabled = true;
};

// What the user does in the system's dialog: types `name` (relative to the folder it opened
// at) and presses Open, or with no name presses Cancel. What it looked like is noted.
void answerSystemDialog(std::optional<std::wstring> name, SystemDialogSeen& seen) {
    auto* poll = new QTimer(&application());
    poll->setInterval(20);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    QObject::connect(poll, &QTimer::timeout, [poll, end, name, &seen] {
        HWND dialog = shownSystemDialog();
        if (!dialog) {
            if (std::chrono::steady_clock::now() < end)
                return;
            ADD_FAILURE() << "no dialog of the system's within 10 s";
        } else {
            seen.title = windowText(dialog);
            seen.owner = GetWindow(dialog, GW_OWNER);
            seen.ownerEnabled = seen.owner && IsWindowEnabled(seen.owner);
            HWND box = name ? fileNameBox(dialog) : nullptr;
            if (name && !box)
                ADD_FAILURE() << "the system's dialog has no file name box";
            if (box)
                SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name->c_str()));
            const int button = box ? IDOK : IDCANCEL;
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
        }
        poll->stop();
        poll->deleteLater();
    });
    poll->start();
}

// The window that has the keyboard after a dialog: the owner's again, so that keys typed next
// reach it without a click (under Wine they went nowhere behind the toolkit's own dialog).
void expectKeyboardBackIn(const QWidget& owner) {
    const HWND window = reinterpret_cast<HWND>(owner.window()->winId());
    EXPECT_TRUE(QTest::qWaitFor([&] { return GetForegroundWindow() == window; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return GetFocus() && GetAncestor(GetFocus(), GA_ROOT) == window; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &owner; }, 3000));
}

class SystemPickerTest : public QtPickerTest {
protected:
    void SetUp() override {
        QtPickerTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        m_owner.show();
        m_owner.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_owner));
    }
};

TEST_F(SystemPickerTest, FilePickerOpensAtTheStartFolderAndGivesTheChosenFile) {
    SystemDialogSeen seen;
    answerSystemDialog(L"old.sis", seen);
    const std::optional<std::string> chosen = qt::QtFilePicker(&m_owner).openFile(
        "Open a sis file", "*.sis;;All files (*)", nativeText(m_root / "chosen folder"));
    EXPECT_EQ(seen.title, "Open a sis file");
    EXPECT_EQ(seen.owner, reinterpret_cast<HWND>(m_owner.winId()));
    EXPECT_FALSE(seen.ownerEnabled);
    EXPECT_EQ(chosen, nativeText(m_root / "chosen folder" / "old.sis"));
    expectKeyboardBackIn(m_owner);
}

// Opened at the nearest folder that exists: the name typed there is found in it.
TEST_F(SystemPickerTest, FolderPickerOpensAtTheNearestFolderAndGivesTheChosenOne) {
    SystemDialogSeen seen;
    answerSystemDialog(L"chosen folder", seen);
    const std::optional<std::string> chosen =
        qt::QtFolderPicker(&m_owner).pickFolder(nativeText(m_root / "gone" / "deeper"));
    EXPECT_EQ(chosen, nativeText(m_root / "chosen folder"));
    expectKeyboardBackIn(m_owner);
}

// A picker of the main window opened from a modal dialog over it (the certificate dialog's
// "..."): the system's dialog is owned by that dialog and disables it, as Qt's own would, so
// that it cannot be confirmed underneath with the choice still to come.
TEST_F(SystemPickerTest, PickerOpenedFromAModalDialogIsOwnedByIt) {
    QDialog modal(&m_owner);
    SystemDialogSeen seen;
    std::optional<std::string> chosen;
    HWND modalWindow = nullptr;
    QTimer::singleShot(0, &modal, [&] {
        modalWindow = reinterpret_cast<HWND>(modal.winId());
        answerSystemDialog(L"old.sis", seen);
        chosen = qt::QtFilePicker(&m_owner).openFile("Choose the certificate", "*.sis",
                                                     nativeText(m_root / "chosen folder"));
        modal.accept();
    });
    modal.exec();
    EXPECT_EQ(seen.owner, modalWindow) << "main window: " << m_owner.winId();
    EXPECT_FALSE(seen.ownerEnabled);
    EXPECT_EQ(chosen, nativeText(m_root / "chosen folder" / "old.sis"));
}

TEST_F(SystemPickerTest, CancelledPickersGiveNothingAndTheKeyboardBack) {
    SystemDialogSeen seen;
    answerSystemDialog(std::nullopt, seen);
    EXPECT_EQ(qt::QtFilePicker(&m_owner).openFile("Open a sis file", "*.sis", {}), std::nullopt);
    expectKeyboardBackIn(m_owner);
    answerSystemDialog(std::nullopt, seen);
    EXPECT_EQ(qt::QtFolderPicker(&m_owner).pickFolder({}), std::nullopt);
    expectKeyboardBackIn(m_owner);
}
#endif

struct FolderPathCase {
    const char* name;
    const char* fromDialog;
    const char* native;
};

class FolderPathTest : public testing::TestWithParam<FolderPathCase> {};

// Works on strings alone, without a dialog. "/home/a/" loses its last separator, but "/" keeps it
// because nothing would be left of the path; empty input stays empty.
TEST_P(FolderPathTest, DropsTheTrailingSeparatorButNotARoot) {
    EXPECT_EQ(qt::nativeFolderPath(QString::fromUtf8(GetParam().fromDialog)),
              testsupport::native(GetParam().native));
}

INSTANTIATE_TEST_SUITE_P(Paths, FolderPathTest,
                         testing::Values(FolderPathCase{"Plain", "/home/a b", "/home/a b"},
                                         FolderPathCase{"Trailing", "/home/a/", "/home/a"},
                                         FolderPathCase{"Doubled", "/home//a", "/home/a"},
                                         FolderPathCase{"Root", "/", "/"},
                                         FolderPathCase{"Nothing", "", ""}),
                         CaseName());

// Checks the inner QTimer next to the wrapper's own isEnabled(), so the two cannot disagree
// unnoticed. No event loop runs in between, so the test does not wait for a timeout.
TEST(QtTimerTest, IsTimer1At700MsAndOffAtStart) {
    application();
    qt::QtTimer timer(700);
    EXPECT_EQ(timer.timer().objectName(), QStringLiteral("Timer1"));
    EXPECT_EQ(timer.timer().interval(), 700);
    EXPECT_FALSE(timer.isEnabled());
    timer.setEnabled(true);
    EXPECT_TRUE(timer.timer().isActive());
    EXPECT_TRUE(timer.isEnabled());
    timer.setEnabled(false);
    EXPECT_FALSE(timer.timer().isActive());
}

// Where the system names a message font, the windows are written in it: the family and the
// size, and the family is one that the toolkit finds rather than a stand-in of another look.
// Where it names none, the toolkit's font stays.
TEST(SystemMessageFontTest, BecomesTheApplicationFontWhereTheSystemNamesOne) {
    const QFont before = QApplication::font();
    const std::optional<platform::SystemFont> system = platform::messageFont();
    const bool changed = qt::useSystemMessageFont();
    const QFont after = QApplication::font();
    QApplication::setFont(before);
    ASSERT_EQ(changed, system.has_value());
    if (!system) {
        EXPECT_EQ(after, before);
        return;
    }
    EXPECT_EQ(after.family().toStdString(), system->family);
    EXPECT_NEAR(after.pointSizeF(), system->pointSize, 0.01);
    EXPECT_EQ(QFontInfo(after).family().toStdString(), system->family);
}

} // namespace
} // namespace bw::testsupport
