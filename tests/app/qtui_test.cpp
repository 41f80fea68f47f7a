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
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <fstream>
#include <functional>
#include <stdlib.h>

namespace bw::testsupport {
namespace {

namespace fs = std::filesystem;

// Seen under Wine: Qt's file dialog keeps itself open when a test accepts a selection made in
// it, with a bare name or a whole path alike. Cancelling works and is tested everywhere; what
// a chosen path becomes is tested by nativeFolderPath.
#ifdef _WIN32
#define BW_SKIP_ACCEPTED_FILE_DIALOG()                                                             \
    GTEST_SKIP() << "on Windows (seen under Wine) Qt's file dialog stays open when a test "        \
                    "accepts a selection made in it"
#else
#define BW_SKIP_ACCEPTED_FILE_DIALOG()                                                             \
    do {                                                                                           \
    } while (false)
#endif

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
    answerNextDialog([&](QWidget& w) {
        auto& box = dynamic_cast<QMessageBox&>(w);
        seen = {box.windowTitle(), box.text(), box.icon(), box.standardButtons()};
        box.button(QMessageBox::Ok)->click();
    });
    qt::QtMessageBoxes().show("first\r\nsecond", GetParam().icon, "Title");
    EXPECT_EQ(seen.title, QStringLiteral("Title"));
    EXPECT_EQ(seen.text, QStringLiteral("first\nsecond"));
    EXPECT_EQ(seen.icon, GetParam().shown);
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
    first.setGeometry(10, 10, 200, 120);
    second.setGeometry(420, 330, 240, 140);
    first.show();
    second.show();
    second.setEnabled(false);
    QCoreApplication::processEvents();
    for (QWidget* owner : {&first, &second}) {
        QRect shown;
        const QWindow* transientFor = nullptr;
        bool answerable = false;
        answerNextDialog([&](QWidget& w) {
            auto& box = dynamic_cast<QMessageBox&>(w);
            shown = box.frameGeometry();
            transientFor = box.windowHandle() ? box.windowHandle()->transientParent() : nullptr;
            answerable = box.isEnabled();
            box.button(QMessageBox::Ok)->click();
        });
        qt::QtMessageBoxes(owner).show("text", MessageIcon::Critical, "Title");
        ASSERT_FALSE(shown.isEmpty()) << owner->geometry().x();
        EXPECT_LE((shown.center() - owner->frameGeometry().center()).manhattanLength(), 2)
            << shown.x() << "," << shown.y() << " over " << owner->geometry().x();
        EXPECT_EQ(transientFor, owner->windowHandle());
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

TEST_P(QtInputTest, GivesTheFieldOnOkAndNothingOnCancel) {
    QString label;
    QString title;
    QString prefilled;
    answerNextDialog([&](QWidget& w) {
        auto& dialog = dynamic_cast<QInputDialog&>(w);
        label = dialog.labelText();
        title = dialog.windowTitle();
        prefilled = dialog.textValue();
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
        ASSERT_TRUE(m_temp.made());
        m_root = m_temp.path();
        fs::create_directories(m_root / "chosen folder");
        std::ofstream(m_root / "chosen folder" / "old.sis") << "x";
    }
    testsupport::TempFolder m_temp{"bw-qtui"};
    fs::path m_root;
    QWidget m_owner;
};

TEST_F(QtPickerTest, FolderPickerGivesTheFolderWithoutSeparator) {
    BW_SKIP_ACCEPTED_FILE_DIALOG();
    bool foldersOnly = false;
    answerNextDialog([&](QWidget& w) {
        auto& dialog = dynamic_cast<QFileDialog&>(w);
        foldersOnly = dialog.fileMode() == QFileDialog::Directory &&
                      dialog.testOption(QFileDialog::ShowDirsOnly);
        dialog.setDirectory(QString::fromStdString(nativeText(m_root)));
        dialog.selectFile(QStringLiteral("chosen folder"));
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

class QtPickerStartTest : public QtPickerTest, public testing::WithParamInterface<StartCase> {};

TEST_P(QtPickerStartTest, OpensAtTheNearestFolderThatExists) {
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

INSTANTIATE_TEST_SUITE_P(Folders, QtPickerStartTest,
                         testing::Values(StartCase{"Existing", "chosen folder", "chosen folder"},
                                         StartCase{"Removed", "chosen folder/gone/deeper",
                                                   "chosen folder"},
                                         StartCase{"None", nullptr, nullptr}),
                         CaseName());

TEST_F(QtPickerTest, CancelledPickersGiveNothing) {
    answerNextDialog([](QWidget& w) { dynamic_cast<QDialog&>(w).reject(); });
    EXPECT_EQ(qt::QtFolderPicker(&m_owner).pickFolder({}), std::nullopt);
    answerNextDialog([](QWidget& w) { dynamic_cast<QDialog&>(w).reject(); });
    EXPECT_EQ(qt::QtFilePicker(&m_owner).openFile("Open a sis file", "*.sis", {}), std::nullopt);
}

TEST_F(QtPickerTest, FilePickerGivesTheFullPath) {
    BW_SKIP_ACCEPTED_FILE_DIALOG();
    QString title;
    QStringList filters;
    QString selectedFilter;
    answerNextDialog([&](QWidget& w) {
        auto& dialog = dynamic_cast<QFileDialog&>(w);
        title = dialog.windowTitle();
        filters = dialog.nameFilters();
        selectedFilter = dialog.selectedNameFilter();
        dialog.setDirectory(QString::fromStdString(nativeText(m_root / "chosen folder")));
        dialog.selectFile(QStringLiteral("old.sis"));
        static_cast<QDialog&>(dialog).accept();
    });
    const auto chosen =
        qt::QtFilePicker(&m_owner).openFile("Open a sis file", "*.sis;;All files (*)", {});
    EXPECT_EQ(title, QStringLiteral("Open a sis file"));
    EXPECT_EQ(filters, (QStringList{QStringLiteral("*.sis"), QStringLiteral("All files (*)")}));
    EXPECT_EQ(selectedFilter, QStringLiteral("*.sis"));
    EXPECT_EQ(chosen, nativeText(m_root / "chosen folder" / "old.sis"));
}

struct FolderPathCase {
    const char* name;
    const char* fromDialog;
    const char* native;
};

class FolderPathTest : public testing::TestWithParam<FolderPathCase> {};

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
