// SPDX-License-Identifier: GPL-3.0-or-later
// The window driving the real build pipeline, with a stand-in package builder.
#include "app/frmdebug.h"
#include "tests/support/files.h"
#include "tests/support/progresslines.h"
#include "tests/support/smallfs.h"
#include "wizard.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace bw::testsupport {
namespace {

namespace fs = std::filesystem;

using testsupport::readFile;

void type(QLineEdit* box, const QString& text) {
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// The progress lines of one successful run, in order. Tests also use parts of it: a run stopped by
// a failed check is compared with a prefix of this list, and two runs with the list joined to
// itself.
std::vector<std::string> successLines(const std::string& project, const std::string& dest) {
    return testsupport::successfulBuildProgress(project, dest);
}

class BuildTest : public WizardTest {
protected:
    // GoogleTest calls just this override, so the base class's set-up must be called by hand, and
    // before anything is written below m_root. The two files made here are why tests expect two
    // entries in the file list.
    void SetUp() override {
        WizardTest::SetUp();
        writeFile("Game Src/Game.app", "app");
        writeFile("Game Src/system/Game.rsc", "rsc");
        folder("Out");
        makeForm();
    }
    // The text ends with a separator, so a file name can be appended directly, as in project() +
    // "Game.sis".
    std::string project() const { return folderText(m_root / "Game Src"); }
    std::string dest() const { return folderText(m_root / "Out"); }

    // A builder that waits for releaseBuilder(), so that the run is caught waiting for it.
    void holdBuilder() { planBuilder("wait release\nmakesis\n"); }
    // The empty file is the signal itself: the plan's "wait release" line ends once a file of that
    // name stands in the bin folder.
    void releaseBuilder() { writeFile(m_program / "bin" / "release", ""); }

    // Clicks "Create .sis file" and lets the run go as far as waiting for the builder.
    void startHeldBuild() {
        // The plan has to be in place before the click, because the click itself starts the
        // builder.
        holdBuilder();
        chooseProject(m_root / "Game Src");
        QTest::mouseClick(control<QPushButton>("cmdDo"), Qt::LeftButton);
        // A fatal assertion ends this helper but not the test that called it, so the message says
        // where the run stopped.
        ASSERT_TRUE(m_timer.isEnabled()) << "the run did not reach the builder";
        ASSERT_TRUE(m_form->progressWindow().isVisible());
    }

    // Ticks Timer1 until the finishing step has run.
    void finishBuild() {
        // The run disables the timer when it has finished, which ends the loop early. Otherwise
        // 6000 rounds of 10 ms give the builder at least 60 seconds before the test gives up.
        // Events are processed after each tick so that queued window work is done too.
        for (int i = 0; i < 6000 && m_timer.isEnabled(); ++i) {
            m_timer.tick();
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The loop also ends when its rounds run out; this tells that case from a finished run.
        ASSERT_FALSE(m_timer.isEnabled()) << "the finishing step never ran";
    }
};

TEST_F(BuildTest, BuildsThePackageIntoTheDestination) {
    chooseProject(m_root / "Game Src");
    chooseDestination(m_root / "Out");
    EXPECT_EQ(fileListEntries().size(), 2u);
    type(control<QLineEdit>("txtName"), QStringLiteral("Game"));
    // findText gives -1 for a missing entry and the preselected default has index 0, so the
    // assertion below, which wants more than 0, catches both a renamed entry and a selection that
    // did not take.
    control<QComboBox>("CmbLang")->setCurrentIndex(
        control<QComboBox>("CmbLang")->findText(QStringLiteral("EN - UK English")));
    ASSERT_GT(control<QComboBox>("CmbLang")->currentIndex(), 0);

    build();

    EXPECT_EQ(progressLines(), successLines(project(), dest()));
    ASSERT_EQ(m_messages.shown.size(), 1u);
    // The recorder notes the state of the windows while the message is up: the progress window is
    // still visible then, and hidden once the message has been answered.
    const ShownMessage& done = m_messages.shown[0];
    EXPECT_EQ(done.text, "Sis file created.");
    EXPECT_EQ(done.title, "Done.");
    EXPECT_EQ(done.icon, MessageIcon::Information);
    EXPECT_TRUE(done.progressVisible);
    EXPECT_FALSE(m_form->progressWindow().isVisible());
    EXPECT_TRUE(m_form->isEnabled());
    // Rows count from 0, so with two files the last entry selected is row 1.
    EXPECT_EQ(control<QListWidget>("List1")->currentRow(), 1)
        << "the run selects entry after entry";

    // The package script that the window's settings made, as the stand-in builder kept it.
    EXPECT_TRUE(fs::is_regular_file(m_root / "Out" / "Game.sis"));
    const std::string package = readFile(m_program / "bin" / "captured.pkg");
    // rfind with start position 0 can match only at the beginning, so this is a "starts with"
    // test. EN comes from the chosen language, 0x01000000 from the untouched UID box, and 1 and 0
    // from the version boxes.
    EXPECT_EQ(package.rfind("&EN\r\n\r\n#{\"Game\"},(0x01000000),1,0,0\r\n", 0), 0u) << package;
    // The file keeps its path below the project folder, and the "!" in front is the drive setting
    // for asking during installation.
    EXPECT_NE(package.find("\"-\"!:\\system\\Game.rsc\""), std::string::npos) << package;
    const std::string log = readFile(m_program / "log.txt");
    EXPECT_TRUE(log.ends_with("\r\nAll OK.\r\n")) << log;
    // The generated script is removed after a successful run, and the package goes to the chosen
    // destination alone, not into the project as well.
    EXPECT_FALSE(fs::exists(m_program / "bin" / "temp.pkg"));
    EXPECT_FALSE(fs::exists(m_root / "Game Src" / "Game.sis"));
}

TEST_F(BuildTest, TwoRunsLeaveTheirLinesBelowEachOther) {
    // No destination is chosen here: picking the project proposes the same folder as the
    // destination. That is why successLines gets project() twice below.
    chooseProject(m_root / "Game Src");
    build();
    build();
    const std::vector<std::string> one = successLines(project(), project());
    std::vector<std::string> both = one;
    // The list is not emptied between runs, so the expected text is one run's lines followed by
    // the same lines again.
    both.insert(both.end(), one.begin(), one.end());
    EXPECT_EQ(progressLines(), both);
    // One run writes 14 lines, two write 28. The fixed number also catches a change that would
    // shorten both sides of the comparison above.
    EXPECT_EQ(progressLines().size(), 28u);
    const QListWidget* list = m_form->progressWindow().List1;
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    ASSERT_EQ(m_messages.shown.size(), 2u);
    EXPECT_EQ(m_messages.shown[1].text, "Sis file created.");
    // The second run's rescan leaves out the package that the first put into the project.
    EXPECT_EQ(fileListEntries().size(), 2u);
}

// The first build leaves Game.sis in the project; a build under another name leaves it out,
// says so, and the window still lists it.
TEST_F(BuildTest, EarlierBuildUnderAnotherNameIsLeftOut) {
    chooseProject(m_root / "Game Src");
    type(control<QLineEdit>("txtName"), QStringLiteral("Game"));
    build();
    ASSERT_TRUE(fs::exists(m_root / "Game Src" / "Game.sis"));
    // With the new name the run writes Game2.sis, so the Game.sis lying in the project is no
    // longer this run's own target and must be recognised as an earlier build.
    type(control<QLineEdit>("txtName"), QStringLiteral("Game2"));
    build();
    ASSERT_EQ(m_messages.shown.size(), 2u);
    EXPECT_EQ(m_messages.shown[1].text, "Sis file created.");
    const std::string line =
        "Left out: " + project() + "Game.sis (an earlier build of this package)";
    const std::vector<std::string> lines = progressLines();
    // Counted rather than searched for, so that a line reported twice fails as well.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
    const std::vector<std::string> entries = fileListEntries();
    // Leaving the file out concerns the package and not the window: the entry stays in the list
    // although the script below does not name it.
    EXPECT_NE(std::find(entries.begin(), entries.end(), "\\Game.sis"), entries.end());
    const std::string package = readFile(m_program / "bin" / "captured.pkg");
    EXPECT_EQ(package.find("Game.sis"), std::string::npos) << package;
    EXPECT_NE(package.find("Game.app"), std::string::npos) << package;
    // The line breaks on both sides make sure that the log holds this text as a line of its own.
    EXPECT_NE(readFile(m_program / "log.txt").find("\r\n" + line + "\r\n"), std::string::npos);
}

// One failing input. The two flags say which folders are picked, and the two texts are typed over
// the boxes, an empty one clearing its box. The number of lines also decides the expected window
// state: with 0 the progress window was not yet open when the message came.
struct CheckCase {
    const char* name;
    bool project;
    bool destination;
    const char* programName;
    const char* uid;
    const char* message;
    std::size_t lines; // progress lines before the check failed
};

class FailedCheckTest : public BuildTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(FailedCheckTest, ReturnsTheWindowToIdle) {
    const CheckCase& c = GetParam();
    if (c.project)
        chooseProject(m_root / "Game Src");
    if (c.destination)
        chooseDestination(m_root / "Out");
    // type() selects and deletes before it types, so an empty text leaves an empty box and not the
    // default.
    type(control<QLineEdit>("txtName"), QString::fromLatin1(c.programName));
    type(control<QLineEdit>("txtUID"), QString::fromLatin1(c.uid));

    // The check fails within the click itself, so the message is already recorded afterwards and
    // no timer has to be ticked.
    QTest::mouseClick(control<QPushButton>("cmdDo"), Qt::LeftButton);

    ASSERT_EQ(m_messages.shown.size(), 1u);
    const ShownMessage& m = m_messages.shown[0];
    EXPECT_EQ(m.text, c.message);
    EXPECT_EQ(m.title, "Error");
    EXPECT_EQ(m.icon, MessageIcon::Critical);
    // The two windows swap roles when a run begins: before the first progress line the main window
    // is still enabled, after it the progress window is up and the main window is disabled.
    EXPECT_EQ(m.progressVisible, c.lines > 0);
    EXPECT_EQ(m.mainEnabled, c.lines == 0);
    const std::vector<std::string> all = successLines(project(), dest());
    // With 2 lines, the first two lines of a successful run must be there and nothing more.
    EXPECT_EQ(progressLines(), std::vector<std::string>(all.begin(), all.begin() + c.lines));
    EXPECT_TRUE(m_form->isEnabled());
    EXPECT_FALSE(m_form->progressWindow().isVisible());
    EXPECT_FALSE(m_timer.isEnabled());

    // A run right after it works.
    chooseProject(m_root / "Game Src");
    // Both boxes are typed again because the case may have left a bad value in either of them.
    type(control<QLineEdit>("txtName"), QStringLiteral("Game"));
    type(control<QLineEdit>("txtUID"), QStringLiteral("0100ABCD"));
    build();
    // The failed check's message is still first in the record, so the last one belongs to this
    // run.
    EXPECT_EQ(m_messages.shown.back().text, "Sis file created.");
    EXPECT_TRUE(fs::exists(m_root / "Game Src" / "Game.sis"));
}

// The line counts show the order of the checks: the destination before any progress, the name and
// the UID after two lines, the source after three. The short UID has seven digits, one less than
// needed. NoSource picks a destination alone, since picking a project would fill both boxes.
INSTANTIATE_TEST_SUITE_P(
    Checks, FailedCheckTest,
    testing::Values(
        CheckCase{"NoDestination", false, false, "Game", "01000000",
                  "Insert a Path for the destination", 0},
        CheckCase{"NoName", true, false, "", "01000000", "Insert a name", 2},
        CheckCase{"NoUid", true, false, "Game", "", "Insert a UID", 2},
        CheckCase{"ShortUid", true, false, "Game", "0100000", "UID must be 8 char lenght", 2},
        CheckCase{"BadName", true, false, "Ga:me", "01000000",
                  "The name can't contain any of these characters: \\ / : * ? \" < > |", 2},
        CheckCase{"NoSource", false, true, "Game", "01000000", "Insert a Path for the source", 3}),
    CaseName());

// The typing step gets a function that finds a box by name instead of the box itself, because the
// cases are built before a window exists.
struct FocusCase {
    const char* name;
    bool project;
    bool destination;
    std::function<void(const std::function<QLineEdit*(const char*)>&)> typeIn;
    const char* focused;  // the control with the cursor after the message
    const char* selected; // its selected text, for a box
};

class FailedCheckFocusTest : public BuildTest, public testing::WithParamInterface<FocusCase> {};

TEST_P(FailedCheckFocusTest, PutsTheCursorInTheBoxItNames) {
    BW_NEEDS_WINDOW_SYSTEM();
    const FocusCase& c = GetParam();
    if (c.project)
        chooseProject(m_root / "Game Src");
    if (c.destination)
        chooseDestination(m_root / "Out");
    c.typeIn([this](const char* name) { return control<QLineEdit>(name); });
    m_form->activateWindow();
    // A window system activates a window in its own time, so the test waits for it before it
    // relies on focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    auto* cmdDo = control<QPushButton>("cmdDo");
    // The focus starts on the button, so that finding it elsewhere afterwards shows the failed
    // check moved it.
    cmdDo->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(cmdDo, Qt::LeftButton);

    ASSERT_EQ(m_messages.shown.size(), 1u);
    // The window's own focus: where its keys go once the window manager activates it again.
    const QWidget* focused = m_form->focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName().toStdString(), c.focused) << m_messages.shown[0].text;
    // For the folder cases the focus is on a button, the cast gives nullptr and there is no text
    // to compare.
    if (const auto* box = qobject_cast<const QLineEdit*>(focused)) {
        // Selection and whole text are compared with the same value: "Ga:me" must be both, so that
        // typing replaces it entirely.
        EXPECT_EQ(box->selectedText().toStdString(), c.selected);
        EXPECT_EQ(box->text().toStdString(), c.selected) << "the whole text is selected";
    }
}

// ZZZZZZZZ has the right length of eight, so it gets past the length check and fails on its
// letters; 0100000 fails on its length.
INSTANTIATE_TEST_SUITE_P(
    Checks, FailedCheckFocusTest,
    testing::Values(
        FocusCase{"NoName", true, false, [](const auto& box) { type(box("txtName"), {}); },
                  "txtName", ""},
        FocusCase{"BadName", true, false,
                  [](const auto& box) { type(box("txtName"), QStringLiteral("Ga:me")); }, "txtName",
                  "Ga:me"},
        FocusCase{"ShortUid", true, false,
                  [](const auto& box) { type(box("txtUID"), QStringLiteral("0100000")); }, "txtUID",
                  "0100000"},
        FocusCase{"UidNotHexadecimal", true, false,
                  [](const auto& box) { type(box("txtUID"), QStringLiteral("ZZZZZZZZ")); },
                  "txtUID", "ZZZZZZZZ"},
        FocusCase{"VersionLetter", true, false,
                  [](const auto& box) { type(box("txtVer"), QStringLiteral("a")); }, "txtVer", "a"},
        FocusCase{"MinorLetters", true, false,
                  [](const auto& box) { type(box("txtMin"), QStringLiteral("xy")); }, "txtMin",
                  "xy"},
        // The folder boxes take no typing: their "..." button is where the user goes on.
        FocusCase{"NoDestination", false, false, [](const auto&) {}, "cmdDestFol", ""},
        FocusCase{"NoSource", false, true, [](const auto&) {}, "cmdBrowse", ""}),
    CaseName());

TEST_F(BuildTest, FailedBuilderIsReportedAndTouchesNoPackage) {
    planBuilder("err temp.pkg(3) : error: broken\nexit 1\n");
    // A package from before, with content that no build would write, so that any replacement
    // shows.
    writeFile("Out/Game.sis", "earlier");
    chooseProject(m_root / "Game Src");
    chooseDestination(m_root / "Out");
    type(control<QLineEdit>("txtName"), QStringLiteral("Game"));
    build();
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].title, "Error");
    EXPECT_EQ(m_messages.shown[0].icon, MessageIcon::Critical);
    EXPECT_NE(m_messages.shown[0].text.find("temp.pkg(3) : error: broken"), std::string::npos)
        << m_messages.shown[0].text;
    EXPECT_TRUE(m_form->isEnabled());
    EXPECT_FALSE(m_form->progressWindow().isVisible());
    EXPECT_EQ(readFile(m_root / "Out" / "Game.sis"), "earlier");
}

TEST_F(BuildTest, AfterTheErrorBlockOnlyCloseAllIsLeft) {
    BW_NEEDS_WINDOW_SYSTEM();
    chooseProject(m_root / "Game Src");
    // A folder in the popup file's place: the first generated file cannot be written.
    fs::create_directories(m_program / "bin" / "popup.txt" / "keep");
    // The blocking folder has a folder inside it, so removing it like a file or an empty folder
    // fails too. The error comes within the click, before a builder is waited for.
    QTest::mouseClick(control<QPushButton>("cmdDo"), Qt::LeftButton);
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].title, "Error");
    EXPECT_NE(m_messages.shown[0].text.find("Please send the file log.txt"), std::string::npos)
        << m_messages.shown[0].text;
    // Unlike after a failed check, the main window stays disabled, and the progress window stays
    // open because its button is the way out.
    EXPECT_FALSE(m_form->isEnabled());
    EXPECT_TRUE(m_form->progressWindow().isVisible());
    EXPECT_FALSE(m_timer.isEnabled());

    QTest::mouseClick(m_form->progressWindow().Command1, Qt::LeftButton);
    EXPECT_EQ(m_quits, 1);
    EXPECT_FALSE(m_form->progressWindow().isVisible());
    EXPECT_FALSE(m_form->isVisible());
}

TEST_F(BuildTest, CloseAllWhileTheBuilderRunsEndsWithoutFinishing) {
    BW_NEEDS_WINDOW_SYSTEM();
    startHeldBuild();
    // A tick while the builder still waits must leave the run as it is.
    m_timer.tick();
    ASSERT_TRUE(m_form->progressWindow().isVisible());
    EXPECT_FALSE(m_form->isEnabled());

    QTest::mouseClick(m_form->progressWindow().Command1, Qt::LeftButton);
    EXPECT_EQ(m_quits, 1);
    EXPECT_FALSE(m_timer.isEnabled());
    EXPECT_FALSE(m_form->progressWindow().isVisible());

    // The builder runs on to its end; nothing finishes after it.
    releaseBuilder();
    // Waits up to about 30 seconds for the builder's own output, so that the checks below run when
    // there really is a package that could be finished.
    for (int i = 0; i < 3000 && !fs::exists(m_program / "bin" / "temp.sis"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(m_program / "bin" / "temp.sis"));
    // Plays a late tick after the end: even with the timer enabled again, it must not copy a
    // package or show a message.
    m_timer.setEnabled(true);
    m_timer.tick();
    QCoreApplication::processEvents();
    // Name.sis is what a finished run would have written here: the name box still has its default,
    // and the project is also the destination.
    EXPECT_FALSE(fs::exists(m_root / "Game Src" / "Name.sis"));
    EXPECT_TRUE(m_messages.shown.empty());
    const std::string log = readFile(m_program / "log.txt");
    EXPECT_TRUE(log.ends_with("Launch make\r\n")) << log;
}

TEST_F(BuildTest, TheProgressListTakesTheFocusSoThatSpaceEndsNothing) {
    startHeldBuild();
    frmDebug& progress = m_form->progressWindow();
    EXPECT_EQ(progress.focusWidget(), progress.List1);
    // "Close all" stays first in the tab order.
    EXPECT_EQ(progress.Command1->nextInFocusChain(), progress.List1);

    // A second and third press of Space, meant for "Create .sis file", reach the list.
    QTest::keyClick(progress.focusWidget(), Qt::Key_Space);
    QTest::keyClick(progress.focusWidget(), Qt::Key_Space);
    EXPECT_EQ(m_quits, 0);
    EXPECT_FALSE(m_form->isEnding());

    releaseBuilder();
    finishBuild();
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].text, "Sis file created.");
}

// A destination that fails only when the package is copied, after the build itself has gone well.
struct CopyFailureCase {
    const char* name;
    bool readOnlyDisk;  // else the destination folder is removed after it was chosen
    const char* reason; // nullptr: the system's own words, whatever its language
};

#ifdef _WIN32
// With nullptr the test compares the text before and after the reason and asks only that something
// stands between them.
constexpr const char* kNoSuchFolder = nullptr;
#else
constexpr const char* kNoSuchFolder = "No such file or directory";
#endif

class CopyFailureTest : public BuildTest, public testing::WithParamInterface<CopyFailureCase> {};

TEST_P(CopyFailureTest, ShowsTheSystemsReasonOnTheNextLine) {
    const fs::path out = folder("Small");
    // Kept outside the block so that the small file system lasts until the test ends; in the other
    // case it stays empty.
    std::optional<testsupport::SmallFileSystem> disk;
    if (GetParam().readOnlyDisk) {
        disk.emplace(out, 64 * 1024);
        if (!disk->mounted())
            GTEST_SKIP() << disk->whyNot();
        ASSERT_TRUE(disk->makeReadOnly());
    }
    chooseProject(m_root / "Game Src");
    chooseDestination(out);
    type(control<QLineEdit>("txtName"), QStringLiteral("Game"));
    // Removed only after the window has accepted it, so that the copy is the step that meets the
    // missing folder.
    if (!GetParam().readOnlyDisk)
        fs::remove_all(out);

    build();

    ASSERT_EQ(m_messages.shown.size(), 1u);
    const ShownMessage& m = m_messages.shown[0];
    EXPECT_EQ(m.title, "Error");
    EXPECT_EQ(m.icon, MessageIcon::Critical);
    const std::string target = nativeText(out / "Game.sis");
    // The message has three parts: the failed target, the reason on a line of its own, and the
    // state of the destination.
    const std::string head = "The package could not be copied to " + target + "\r\n";
    const std::string state = "\r\nThe destination has no package: " + target;
    if (GetParam().reason) {
        EXPECT_EQ(m.text, head + GetParam().reason + state);
    } else {
        EXPECT_EQ(m.text.substr(0, head.size()), head);
        // Without a reason the text would be exactly as long as its head and tail together.
        EXPECT_GT(m.text.size(), head.size() + state.size()) << "no reason after the path";
        EXPECT_EQ(m.text.substr(m.text.size() - state.size()), state);
    }
    EXPECT_TRUE(m_form->isEnabled());
    EXPECT_FALSE(m_form->progressWindow().isVisible());
}

INSTANTIATE_TEST_SUITE_P(Destinations, CopyFailureTest,
                         testing::Values(CopyFailureCase{"Removed", false, kNoSuchFolder},
                                         CopyFailureCase{"ReadOnly", true,
                                                         "Read-only file system"}),
                         CaseName());

// The cursor that the application shows over its windows, or nothing for their own.
std::optional<Qt::CursorShape> overrideShape() {
    // Qt gives nullptr when no override cursor is set, which is turned into an empty optional
    // here.
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

// Plays the pointer entering or leaving a window. sendEvent delivers at once, so the cursor can be
// checked right after the call.
void pointer(QWidget& window, bool enters) {
    if (enters) {
        // The system's pointer too: when a window opens, Qt asks where it is, and the progress
        // window opens in the middle of the screen, where the pointer may be.
        const QPoint at = window.mapToGlobal(QPoint(5, 5));
        QCursor::setPos(at);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), at);
        QCoreApplication::sendEvent(&window, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&window, &leave);
    }
}

TEST_F(BuildTest, BusyCursorOverTheMainWindowWhileTheBuilderRuns) {
    // The pointer is over the window before the run starts, so the busy cursor has to appear
    // without a further enter event.
    pointer(*m_form, true);
    startHeldBuild();
    EXPECT_EQ(overrideShape(), Qt::BusyCursor);
    // Over the progress window, "Close all" keeps the ordinary cursor.
    pointer(*m_form, false);
    EXPECT_EQ(overrideShape(), std::nullopt);
    pointer(*m_form, true);
    EXPECT_EQ(overrideShape(), Qt::BusyCursor);
    m_timer.tick();
    EXPECT_EQ(overrideShape(), Qt::BusyCursor) << "a tick before the builder's end";

    releaseBuilder();
    finishBuild();
    EXPECT_EQ(overrideShape(), std::nullopt);
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].text, "Sis file created.");
}

TEST_F(BuildTest, BusyCursorEndsWithAFailedBuilder) {
    planBuilder("exit 1\n");
    chooseProject(m_root / "Game Src");
    pointer(*m_form, true);
    QTest::mouseClick(control<QPushButton>("cmdDo"), Qt::LeftButton);
    // The builder may have ended by now, but the run learns of it only at a tick, so the cursor is
    // still busy.
    EXPECT_EQ(overrideShape(), Qt::BusyCursor);
    finishBuild();
    EXPECT_EQ(overrideShape(), std::nullopt);
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].title, "Error");
}

TEST_F(BuildTest, BusyCursorEndsWithAFailedCheck) {
    chooseProject(m_root / "Game Src");
    type(control<QLineEdit>("txtUID"), QStringLiteral("0100"));
    pointer(*m_form, true);
    QTest::mouseClick(control<QPushButton>("cmdDo"), Qt::LeftButton);
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].text, "UID must be 8 char lenght");
    EXPECT_EQ(overrideShape(), std::nullopt);
}

TEST_F(BuildTest, BusyCursorEndsWithTheErrorBlockThoughTheWindowStaysDisabled) {
    chooseProject(m_root / "Game Src");
    // A folder where the package script goes: the run cannot write it.
    fs::create_directories(m_program / "bin" / "temp.pkg");
    pointer(*m_form, true);
    QTest::mouseClick(control<QPushButton>("cmdDo"), Qt::LeftButton);
    ASSERT_EQ(m_messages.shown.size(), 1u);
    // The window stays disabled while the cursor is back to normal, so the cursor cannot simply
    // follow the enabled state.
    EXPECT_FALSE(m_form->isEnabled());
    EXPECT_EQ(overrideShape(), std::nullopt);
}

TEST_F(BuildTest, BusyCursorEndsWithCloseAll) {
    pointer(*m_form, true);
    startHeldBuild();
    ASSERT_EQ(overrideShape(), Qt::BusyCursor);
    QTest::mouseClick(m_form->progressWindow().Command1, Qt::LeftButton);
    EXPECT_EQ(m_quits, 1);
    EXPECT_EQ(overrideShape(), std::nullopt);
    releaseBuilder();
}

TEST_F(BuildTest, MinimisedWindowsAreRestoredByTheNextStepOfTheRun) {
    startHeldBuild();
    // A window manager may minimise the main window together with the progress window.
    m_form->progressWindow().setWindowState(Qt::WindowMinimized);
    m_form->setWindowState(Qt::WindowMinimized);
    releaseBuilder();
    finishBuild();
    EXPECT_FALSE(m_form->isMinimized());
    EXPECT_TRUE(m_form->isEnabled());

    // The next run shows the progress window restored.
    QTest::mouseClick(control<QPushButton>("cmdDo"), Qt::LeftButton);
    ASSERT_TRUE(m_form->progressWindow().isVisible());
    EXPECT_FALSE(m_form->progressWindow().isMinimized());
    // This run needs no releaseBuilder() of its own.
    finishBuild();
    ASSERT_EQ(m_messages.shown.size(), 2u);
    EXPECT_EQ(m_messages.shown[1].text, "Sis file created.");
}

} // namespace
} // namespace bw::testsupport
