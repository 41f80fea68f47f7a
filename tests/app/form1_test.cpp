// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its start state, what the user can type, the options and the dialogs.
#include "app/caption.h"
#include "app/frmdebug.h"
#include "platform/system.h"
#include "settings/defaults.h"
#include "wizard.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>
#include <array>
#include <cmath>
#include <functional>

namespace bw::testsupport {
namespace {

namespace fs = std::filesystem;

// Works the main window's controls with simulated clicks and keys, without running a build, and
// checks the texts, states and settings that follow. The fixture stands in for the dialogs:
// answers are queued in m_input, m_folders or m_files before the click that opens a dialog, and
// what was asked or shown is recorded for the test to compare. Files that the window is to find,
// such as the language list, have to be planned before makeForm(). Most behaviours are tables of
// cases run by one test body, with paths given relative to the test area. Tests that depend on
// real activation or native windows first ask for a window system.
std::vector<std::string> comboEntries(const QComboBox& box) {
    std::vector<std::string> entries;
    for (int i = 0; i < box.count(); ++i)
        entries.push_back(box.itemText(i).toStdString());
    return entries;
}

// Splits at CR LF and keeps empty parts, so a blank line between paragraphs shows up as an entry.
// The result has at least one entry, even for an empty text, and a text that ends in a line break
// gives an empty last one.
std::vector<std::string> splitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // For "a", two line breaks and "b", the first break is found at 1 and gives "a", the second at
    // 3 gives an empty part, and the search from 5 finds none, which leaves "b" for the line after
    // the loop.
    for (std::size_t at = 0; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    lines.push_back(text.substr(start));
    return lines;
}

using FormTest = WizardTest;

TEST_F(FormTest, StartsWithTheDefaults) {
    // The entries are given out of order and below a heading line, so that the check of the box
    // further down shows both the sorting and that the heading is dropped.
    makeForm("Languages\r\nIT - Italian\r\nEN - English\r\nFR - French\r\n");
    const Form1& f = *m_form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Boxwright Wizard by Orlo"));
    EXPECT_TRUE(control<QLineEdit>("txtProjPath")->text().isEmpty());
    // The folder boxes are read-only but not disabled, because a disabled box could not be
    // selected and copied from.
    EXPECT_TRUE(control<QLineEdit>("txtProjPath")->isReadOnly());
    EXPECT_TRUE(control<QLineEdit>("txtProjPath")->isEnabled());
    EXPECT_TRUE(control<QLineEdit>("txtDest")->text().isEmpty());
    EXPECT_TRUE(control<QLineEdit>("txtDest")->isReadOnly());
    EXPECT_TRUE(control<QLineEdit>("txtDest")->isEnabled());
    EXPECT_EQ(control<QListWidget>("List1")->count(), 0);
    EXPECT_EQ(control<QLineEdit>("txtName")->text(), QStringLiteral("Name"));
    EXPECT_EQ(control<QLineEdit>("txtUID")->text(), QStringLiteral("01000000"));
    EXPECT_EQ(control<QLineEdit>("txtVer")->text(), QStringLiteral("1"));
    EXPECT_EQ(control<QLineEdit>("txtMin")->text(), QStringLiteral("0"));
    EXPECT_TRUE(control<QCheckBox>("ckSupp")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("chkPopup")->isChecked());
    EXPECT_FALSE(control<QPushButton>("cmdEditPop")->isEnabled());
    // The popup options are greyed out together with their check box, yet one of them is already
    // chosen, so that switching the popup on gives a complete setting.
    EXPECT_FALSE(control<QRadioButton>("optOkCanc")->isEnabled());
    EXPECT_FALSE(control<QRadioButton>("optCanc")->isEnabled());
    EXPECT_TRUE(control<QRadioButton>("optOkCanc")->isChecked());
    EXPECT_FALSE(control<QRadioButton>("optCanc")->isChecked());
    EXPECT_TRUE(control<QRadioButton>("optD1")->isChecked());
    EXPECT_EQ(f.DestDrive, "!");
    EXPECT_EQ(f.PopupText, defaults::defaultPopupText());
    // The built-in entry begins with a space, which sorts before letters, so it comes first and is
    // the one selected at index 0.
    EXPECT_EQ(comboEntries(*control<QComboBox>("CmbLang")),
              (std::vector<std::string>{" Default - English", "EN - English", "FR - French",
                                        "IT - Italian"}));
    EXPECT_EQ(control<QComboBox>("CmbLang")->currentIndex(), 0);
    EXPECT_FALSE(m_form->progressWindow().isVisible());
    EXPECT_FALSE(m_timer.isEnabled());
    EXPECT_TRUE(f.isEnabled());
    EXPECT_TRUE(m_messages.shown.empty());

    // The same state read through settings(): the popup mode is reported as chosen even though the
    // popup itself is off.
    const ProjectSettings s = f.settings();
    EXPECT_EQ(s.Language, " Default - English");
    EXPECT_EQ(s.PopupMode, PopupMode::OkCancel);
    EXPECT_FALSE(s.PopupOn);
    EXPECT_TRUE(s.SupportAllSymbians);
}

// One language file and what the box makes of it. An absent file and an empty one are different
// inputs here, although both end in one warning and the built-in entry alone.
struct LanguageCase {
    const char* name;
    std::optional<std::string> file; // nothing: no file at all
    std::vector<std::string> entries;
    std::size_t warnings;
};

class LanguageListTest : public WizardTest, public testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageListTest, FillsTheBoxAndSelectsTheFirstEntry) {
    makeForm(GetParam().file);
    EXPECT_EQ(comboEntries(*control<QComboBox>("CmbLang")), GetParam().entries);
    EXPECT_EQ(control<QComboBox>("CmbLang")->currentIndex(), 0);
    ASSERT_EQ(m_messages.shown.size(), GetParam().warnings);
    // The title and the exact wording are left open; the message has to name the file so that the
    // user knows what to look for.
    if (GetParam().warnings > 0) {
        EXPECT_NE(m_messages.shown[0].text.find("languages.bwl"), std::string::npos)
            << m_messages.shown[0].text;
        EXPECT_FALSE(m_messages.shown[0].title.empty());
    }
}

// The first line counts as a heading whatever it says, so a file with just that line is valid and
// gives no warning. A blank line becomes an empty entry, which sorts even before the built-in one
// and is then the selected entry. The line break at the very end adds no entry.
INSTANTIATE_TEST_SUITE_P(
    Files, LanguageListTest,
    testing::Values(LanguageCase{"Missing", std::nullopt, {" Default - English"}, 1},
                    LanguageCase{"Empty", std::string(), {" Default - English"}, 1},
                    LanguageCase{
                        "HeadingOnly", std::string("Languages\r\n"), {" Default - English"}, 0},
                    LanguageCase{"EmptyLastLineSortsFirst",
                                 std::string("Languages\r\nEN - English\r\n\r\n"),
                                 {"", " Default - English", "EN - English"},
                                 0},
                    // Written in the system's narrow encoding, as the file is.
                    LanguageCase{"NarrowTextShown",
                                 "L\r\n" + platform::toNarrow("D\xc3\xa9 - Deutsch\r\n"),
                                 {" Default - English", "D\xc3\xa9 - Deutsch"},
                                 0}),
    CaseName());

TEST_F(FormTest, LanguageListThatCannotBeReadIsNamed) {
    // A folder where the file should be cannot be read as one.
    fs::create_directories(m_program / "bin" / "languages.bwl");
    // nullopt means that no language file is written, so the folder made above stays in its place.
    makeForm(std::nullopt);
    EXPECT_EQ(comboEntries(*control<QComboBox>("CmbLang")),
              std::vector<std::string>{" Default - English"});
    ASSERT_EQ(m_messages.shown.size(), 1u);
    // Here the full path is expected, in the notation of the platform, and not just the file's
    // name.
    EXPECT_NE(m_messages.shown[0].text.find(nativeText(m_program / "bin" / "languages.bwl")),
              std::string::npos)
        << m_messages.shown[0].text;
}

// A box and the length at which it stops taking characters. A kept length of 0 marks a box that
// takes no typing and must still show its earlier text.
struct TypingCase {
    const char* name;
    const char* box;
    std::size_t kept; // characters the box keeps of a long text typed into it
};

class TypingTest : public WizardTest, public testing::WithParamInterface<TypingCase> {};

TEST_P(TypingTest, KeepsAtMostItsLimit) {
    makeForm();
    QLineEdit* box = control<QLineEdit>(GetParam().box);
    const QString before = box->text();
    // With everything selected the first key replaces the old text, so the limit is measured from
    // an empty box.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"));
    if (GetParam().kept == 0) {
        EXPECT_EQ(box->text(), before);
        return;
    }
    // The typed text has 30 characters. The name box keeps 24 of them, up to X, and the UID box
    // keeps ABCDEFGH. The latter shows that the box limits the length alone; letters that are not
    // hexadecimal are refused when a build starts.
    EXPECT_EQ(box->text().toStdString(),
              std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123").substr(0, GetParam().kept));
}

INSTANTIATE_TEST_SUITE_P(Boxes, TypingTest,
                         testing::Values(TypingCase{"Name", "txtName", 24},
                                         TypingCase{"Uid", "txtUID", 8},
                                         TypingCase{"Version", "txtVer", 1},
                                         TypingCase{"Minor", "txtMin", 2},
                                         TypingCase{"ProjectPath", "txtProjPath", 0},
                                         TypingCase{"Destination", "txtDest", 0}),
                         CaseName());

struct FolderBoxCase {
    const char* name;
    const char* box;
};

class FolderBoxTest : public WizardTest, public testing::WithParamInterface<FolderBoxCase> {};

TEST_P(FolderBoxTest, CanBeSelectedAndCopiedButNotChanged) {
    folder("src");
    makeForm();
    // Picking the project fills the destination box as well, so this one step gives both cases a
    // path to work with.
    chooseProject(m_root / "src");
    QLineEdit* box = control<QLineEdit>(GetParam().box);
    const QString path = box->text();
    ASSERT_FALSE(path.isEmpty());

    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(box->selectedText(), path);
    // A known text is put on the clipboard first, so that finding the path there afterwards proves
    // that the copy key worked.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), path);

    // Nothing the keyboard does changes the path: not cutting, pasting, deleting or typing.
    QGuiApplication::clipboard()->setText(QStringLiteral("/pasted"));
    QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, QStringLiteral("typed"));
    EXPECT_EQ(box->text(), path);
    // Cutting must not even reach the clipboard: it still holds the text that was put there before
    // the keys were pressed.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/pasted"));
}

INSTANTIATE_TEST_SUITE_P(Boxes, FolderBoxTest,
                         testing::Values(FolderBoxCase{"ProjectPath", "txtProjPath"},
                                         FolderBoxCase{"Destination", "txtDest"}),
                         CaseName());

// Switching the popup off disables its controls but forgets nothing: the chosen option and the
// text are still there when the user switches it on again.
TEST_F(FormTest, PopupCheckBoxSwitchesItsThreeControls) {
    makeForm();
    QTest::mouseClick(control<QCheckBox>("chkPopup"), Qt::LeftButton);
    ASSERT_TRUE(control<QCheckBox>("chkPopup")->isChecked());
    EXPECT_TRUE(control<QPushButton>("cmdEditPop")->isEnabled());
    EXPECT_TRUE(control<QRadioButton>("optOkCanc")->isEnabled());
    EXPECT_TRUE(control<QRadioButton>("optCanc")->isEnabled());

    QTest::mouseClick(control<QRadioButton>("optCanc"), Qt::LeftButton);
    ASSERT_TRUE(control<QRadioButton>("optCanc")->isChecked());
    EXPECT_FALSE(control<QRadioButton>("optOkCanc")->isChecked());
    const std::string text = m_form->PopupText;

    QTest::mouseClick(control<QCheckBox>("chkPopup"), Qt::LeftButton);
    EXPECT_FALSE(control<QPushButton>("cmdEditPop")->isEnabled());
    EXPECT_FALSE(control<QRadioButton>("optOkCanc")->isEnabled());
    EXPECT_FALSE(control<QRadioButton>("optCanc")->isEnabled());
    EXPECT_TRUE(control<QRadioButton>("optCanc")->isChecked());
    EXPECT_EQ(m_form->PopupText, text);
    // The stored mode is the last choice, independent of whether the popup is on, so code that
    // reads the settings has to look at PopupOn as well.
    EXPECT_EQ(m_form->settings().PopupMode, PopupMode::CancelOnly);
    EXPECT_FALSE(m_form->settings().PopupOn);
}

// The options clicked one after the other and the drive that must result. The value is a single
// character, a drive letter or "!" for asking during installation.
struct DriveCase {
    const char* name;
    std::vector<const char*> clicks;
    std::string drive;
};

class DriveTest : public WizardTest, public testing::WithParamInterface<DriveCase> {};

TEST_P(DriveTest, LastChoiceSetsDestDrive) {
    makeForm();
    for (const char* option : GetParam().clicks) {
        // On the indicator: the button may be wider than its caption.
        QRadioButton* button = control<QRadioButton>(option);
        // A point half the button's height in from the left and from the top: for a button 20 high
        // that is (10, 10), inside the round indicator at its left end.
        const QPoint indicator(button->height() / 2, button->height() / 2);
        QTest::mouseClick(button, Qt::LeftButton, {}, indicator);
    }
    EXPECT_EQ(m_form->DestDrive, GetParam().drive);
    // The field and the settings are both checked, since a change could update one without the
    // other.
    EXPECT_EQ(m_form->settings().DestDrive, GetParam().drive);
    // Counting the checked buttons shows that the three exclude each other; two checked options or
    // none would give a sum other than 1.
    int checked = 0;
    for (auto* option : {control<QRadioButton>("optD1"), control<QRadioButton>("optD2"),
                         control<QRadioButton>("optD3")})
        checked += option->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    // The popup options are a group of their own.
    EXPECT_TRUE(control<QRadioButton>("optOkCanc")->isChecked());
}

// The last two cases click twice, so that going back to asking and changing from one drive to the
// other are covered, not just leaving the default.
INSTANTIATE_TEST_SUITE_P(Options, DriveTest,
                         testing::Values(DriveCase{"C", {"optD2"}, "C"},
                                         DriveCase{"E", {"optD3"}, "E"},
                                         DriveCase{"CThenAsk", {"optD2", "optD1"}, "!"},
                                         DriveCase{"EThenC", {"optD3", "optD2"}, "C"}),
                         CaseName());

// The answers given to the text dialog in turn and the text that must remain. An empty answer is
// what cancelling gives, so the two cannot be told apart.
struct PopupEditCase {
    const char* name;
    std::vector<std::string> answers;
    std::string expected; // "" stands for the default text
};

class PopupEditTest : public WizardTest, public testing::WithParamInterface<PopupEditCase> {};

TEST_P(PopupEditTest, NonEmptyAnswerReplacesTheText) {
    makeForm();
    QTest::mouseClick(control<QCheckBox>("chkPopup"), Qt::LeftButton);
    // Follows the text from one edit to the next, because each dialog must open with the text as
    // the edit before it left it.
    std::string current = m_form->PopupText;
    for (const std::string& answer : GetParam().answers) {
        // Queued before the click, since the dialog is answered while the click is being handled.
        m_input.answers.push_back(answer);
        QTest::mouseClick(control<QPushButton>("cmdEditPop"), Qt::LeftButton);
        ASSERT_FALSE(m_input.asked.empty());
        EXPECT_EQ(m_input.asked.back().prefilled, current);
        EXPECT_EQ(m_input.asked.back().prompt,
                  "Insert the text that will be displayed during install.");
        EXPECT_EQ(m_input.asked.back().title, "Popup Message");
        current = m_form->PopupText;
    }
    // One dialog for each click; a second question after an empty answer would show up here.
    EXPECT_EQ(m_input.asked.size(), GetParam().answers.size());
    const std::string expected =
        GetParam().expected.empty() ? defaults::defaultPopupText() : GetParam().expected;
    EXPECT_EQ(m_form->PopupText, expected);
}

// Three spaces count as an answer and replace the text, as nothing is trimmed. In the last case
// the cancelled second edit keeps "Hello" and does not go back to the default text.
INSTANTIATE_TEST_SUITE_P(
    Answers, PopupEditTest,
    testing::Values(PopupEditCase{"CancelKeepsDefault", {""}, ""},
                    PopupEditCase{"SpacesReplace", {"   "}, "   "},
                    PopupEditCase{
                        "SecondEditStartsFromFirst", {"Hello", "Hello again"}, "Hello again"},
                    PopupEditCase{"CancelKeepsEdited", {"Hello", ""}, "Hello"}),
    CaseName());

TEST_F(FormTest, AboutBoxNamesTheSupportAddress) {
    makeForm();
    const ProjectSettings before = m_form->settings();
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    // Opened a second time to show that the box builds the same text again and does not add to it.
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    ASSERT_EQ(m_messages.shown.size(), 2u);
    const ShownMessage& about = m_messages.shown[0];
    EXPECT_EQ(about.title, "About");
    EXPECT_EQ(about.icon, MessageIcon::Information);
    // Compared line by line, blank lines included, so a failure shows which line differs. The last
    // line depends on the test's own program folder.
    EXPECT_EQ(splitCrLf(about.text),
              (std::vector<std::string>{
                  "Boxwright 0.9 by Orlo", "", "Please send bugs and suggestion to:",
                  std::string(defaults::kSupportEmail), "", "More functions to come", "",
                  "The run log (log.txt) and the work files are in:", nativeText(m_program)}));
    EXPECT_EQ(m_messages.shown[1].text, about.text);
    EXPECT_EQ(m_form->settings().PopupText, before.PopupText);
}

// With two wizards open, the second one's box is its own, not the first one's.
TEST_F(FormTest, EachWizardsMessagesBelongToItsOwnWindow) {
    BW_NEEDS_WINDOW_SYSTEM();
    makeForm();
    // Two further windows without the fixture's recorders, so that real message boxes open. Both
    // use the same program folder.
    Form1 first(nativeText(m_program), {}, [] {});
    Form1 second(nativeText(m_program), {}, [] {});
    first.show();
    second.show();
    QCoreApplication::processEvents();
    // The later window is tried first and the earlier one after it, so a box tied to the first or
    // to the latest window fails in one of the rounds.
    for (Form1* owner : {&second, &first}) {
        const QWindow* transientFor = nullptr;
        QString title;
        // The handler has to be set up before the click: the message box is modal, and the click
        // does not return until the box is closed.
        answerNextDialog([&](QWidget& w) {
            // A cast to a reference throws if the dialog is of another kind, so a wrong dialog
            // cannot pass unnoticed.
            auto& box = dynamic_cast<QMessageBox&>(w);
            title = box.windowTitle();
            // The native window behind the box may not exist, in which case the parent stays null
            // and the comparison below fails. The transient parent is what the window manager goes
            // by when it keeps a box above its owner.
            transientFor = box.windowHandle() ? box.windowHandle()->transientParent() : nullptr;
            // Pressing OK ends the modal box, which lets the outer click return.
            box.button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(findControl<QPushButton>(*owner, "Command1"), Qt::LeftButton);
        EXPECT_EQ(title, QStringLiteral("About"));
        EXPECT_EQ(transientFor, owner->windowHandle());
    }
}

TEST_F(FormTest, UidHelpIsTwoParagraphs) {
    makeForm();
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    ASSERT_EQ(m_messages.shown.size(), 1u);
    const ShownMessage& help = m_messages.shown[0];
    EXPECT_EQ(help.title, "UID Info");
    EXPECT_EQ(help.icon, MessageIcon::Information);
    const std::vector<std::string> lines = splitCrLf(help.text);
    // Two paragraphs with an empty line between them give exactly three parts. This is asserted
    // first because the checks below index into the list.
    ASSERT_EQ(lines.size(), 3u) << help.text;
    EXPECT_EQ(lines[0].rfind("The application UID is a unique identifier for the application.", 0),
              0u);
    EXPECT_TRUE(lines[1].empty());
    EXPECT_NE(lines[2].find("0x01000000"), std::string::npos);
    EXPECT_NE(lines[2].find("0x0fffffff"), std::string::npos);
    // The split takes out pairs of CR and LF, so either of them found alone inside a part would be
    // a stray line break.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
}

// One click of a "..." button: the folder answered (nothing = Cancel).
struct FolderStep {
    // True for the project's "..." button, false for the destination's.
    bool project;
    std::optional<std::string> answer; // relative to the test area, "" = a choice without path
};

// Clicks the "..." buttons, each picker answered as the step says.
class FolderStepsTest : public WizardTest {
protected:
    // Plays the steps in order. A named folder is turned into its full native path, while Cancel
    // and an empty choice are passed on unchanged, so the window sees the same three kinds of
    // answer that a picker can give.
    void clickFolderButtons(const std::vector<FolderStep>& steps) {
        for (const FolderStep& step : steps) {
            std::optional<std::string> answer = step.answer;
            // An empty choice must stay empty; joined to m_root it would name the test area
            // itself.
            if (answer && !answer->empty())
                answer = nativeText(m_root / *answer);
            // The click below opens the picker, so its answer has to be waiting already.
            m_folders.answers.push_back(answer);
            QTest::mouseClick(step.project ? control<QPushButton>("cmdBrowse")
                                           : control<QPushButton>("cmdDestFol"),
                              Qt::LeftButton);
        }
    }
};

// The clicks and what the two boxes and the file list show afterwards. An empty expected folder
// means an empty box.
struct FolderCase {
    const char* name;
    std::vector<FolderStep> steps;
    std::string project; // expected boxes, relative to the test area with a trailing "/"
    std::string dest;
    std::vector<std::string> entries;
};

class FolderChoiceTest : public FolderStepsTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(FolderChoiceTest, FillsTheBoxesAndTheFileList) {
    writeFile("src/Game.app", "a");
    writeFile("src/data/Game.rsc", "b");
    writeFile("other/readme.txt", "c");
    folder("out");
    makeForm();
    // An empty name has to be handled apart, because joining it to m_root would give the path of
    // the test area instead of an empty box.
    const auto boxText = [&](const std::string& relative) {
        return relative.empty() ? std::string() : folderText(m_root / relative);
    };
    clickFolderButtons(GetParam().steps);
    // Each queued answer must have been taken, otherwise a button did not open its picker.
    EXPECT_TRUE(m_folders.answers.empty());
    EXPECT_EQ(control<QLineEdit>("txtProjPath")->text().toStdString(), boxText(GetParam().project));
    EXPECT_EQ(control<QLineEdit>("txtDest")->text().toStdString(), boxText(GetParam().dest));
    // The tool tip repeats the path, which lets the user read one that is longer than the box; it
    // has to change together with the text.
    EXPECT_EQ(control<QLineEdit>("txtProjPath")->toolTip(),
              control<QLineEdit>("txtProjPath")->text());
    EXPECT_EQ(control<QLineEdit>("txtDest")->toolTip(), control<QLineEdit>("txtDest")->text());
    std::vector<std::string> entries = fileListEntries();
    // The order in which a folder is scanned is not part of what is tested, so the entries are
    // sorted before they are compared.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, GetParam().entries);
}

// In sorted order, as the test sorts what it finds: the capital G comes before the small d.
const std::vector<std::string> kSrcEntries = {"\\Game.app", "\\data\\Game.rsc"};

// The two pickers treat Cancel differently: a cancelled project changes nothing, while a cancelled
// destination empties its box. Picking a project also overwrites a destination chosen earlier, as
// the third case shows, so the order of the steps matters.
INSTANTIATE_TEST_SUITE_P(
    Choices, FolderChoiceTest,
    testing::Values(
        FolderCase{"ProjectProposesDestination", {{true, "src"}}, "src", "src", kSrcEntries},
        FolderCase{
            "DestinationAfterProject", {{true, "src"}, {false, "out"}}, "src", "out", kSrcEntries},
        FolderCase{"ProjectReplacesDestination",
                   {{false, "out"}, {true, "src"}},
                   "src",
                   "src",
                   kSrcEntries},
        FolderCase{"CancelledProjectKeepsAll",
                   {{true, "src"}, {false, "out"}, {true, std::nullopt}},
                   "src",
                   "out",
                   kSrcEntries},
        FolderCase{"ProjectWithoutPathKeepsAll",
                   {{true, "src"}, {false, "out"}, {true, ""}},
                   "src",
                   "out",
                   kSrcEntries},
        FolderCase{"OtherProjectRescans",
                   {{true, "src"}, {true, "other"}},
                   "other",
                   "other",
                   {"\\readme.txt"}},
        FolderCase{"CancelledDestinationEmptiesIt",
                   {{true, "src"}, {false, std::nullopt}},
                   "src",
                   "",
                   kSrcEntries}),
    CaseName());

// The clicks and the folder at which each picker must open, one start for each step.
struct PickerStartCase {
    const char* name;
    std::vector<FolderStep> steps;
    std::vector<std::string> starts; // relative to the test area; "" = the picker's own default
};

class PickerStartTest : public FolderStepsTest,
                        public testing::WithParamInterface<PickerStartCase> {};

TEST_P(PickerStartTest, OpensAtTheBoxFolderElseAtTheLastChosen) {
    folder("src");
    folder("out");
    folder("other");
    makeForm();
    clickFolderButtons(GetParam().steps);
    std::vector<std::string> expected;
    // An empty start stands for no suggestion at all and is compared as it is; the others become
    // full native paths.
    for (const std::string& start : GetParam().starts)
        expected.push_back(start.empty() ? std::string() : nativeText(m_root / start));
    EXPECT_EQ(m_folders.starts, expected);
}

// In the case with the emptied destination, the second picker opens at src, which the project
// proposed, and the third at out, which the box then shows. Cancelling empties the box, so the
// fourth falls back on out as the folder chosen last. A cancelled picker leaves no such memory, as
// the last case shows.
INSTANTIATE_TEST_SUITE_P(
    Choices, PickerStartTest,
    testing::Values(
        PickerStartCase{"FirstPickerOpensAtTheDefault", {{true, "src"}}, {""}},
        PickerStartCase{
            "ProjectAgainOpensAtTheProject", {{true, "src"}, {true, "other"}}, {"", "src"}},
        PickerStartCase{"DestinationOpensAtTheProposedFolder",
                        {{true, "src"}, {false, "out"}, {false, "other"}},
                        {"", "src", "out"}},
        PickerStartCase{"EmptiedDestinationOpensAtTheLastChosen",
                        {{true, "src"}, {false, "out"}, {false, std::nullopt}, {false, "other"}},
                        {"", "src", "out", "out"}},
        PickerStartCase{
            "DestinationFirstSetsTheProjectsStart", {{false, "out"}, {true, "src"}}, {"", "out"}},
        PickerStartCase{"CancelledProjectOpensAtTheDefaultAgain",
                        {{true, std::nullopt}, {true, "src"}},
                        {"", ""}}),
    CaseName());

TEST_F(FormTest, SameProjectAgainShowsThePresentFiles) {
    writeFile("src/a.txt", "a");
    makeForm();
    chooseProject(m_root / "src");
    // Added after the first scan, so it can appear only if picking the same folder again scans it
    // anew.
    writeFile("src/b.txt", "b");
    chooseProject(m_root / "src");
    std::vector<std::string> entries = fileListEntries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"\\a.txt", "\\b.txt"}));
}

// A file's first bytes and the UID that must be read from them. A cancelled dialog and an
// unreadable file both leave the box alone, but only the latter gives a message.
struct UidCase {
    const char* name;
    std::optional<std::string> bytes; // the file's content; nothing: the dialog is cancelled
    std::string uid;                  // the UID box afterwards; "" = unchanged
    bool error;
};

// Earlier builds lie in the project: the dialog opens there once one is chosen, and at the
// platform's choice before.
TEST_F(WizardTest, TakeFromAFileOpensInTheProjectFolder) {
    makeForm();
    QTest::mouseClick(control<QPushButton>("readUi"), Qt::LeftButton);
    chooseProject(folder("Game Src"));
    // The second click has a project to start from, while the first had none, which is why the
    // list of starts below begins with an empty one.
    QTest::mouseClick(control<QPushButton>("readUi"), Qt::LeftButton);
    EXPECT_EQ(m_files.starts, (std::vector<std::string>{"", nativeText(m_root / "Game Src")}));
}

class UidImportTest : public WizardTest, public testing::WithParamInterface<UidCase> {};

TEST_P(UidImportTest, TakesThePackageUid) {
    makeForm();
    // A text that is neither the default nor a possible result, so an untouched box can be told
    // from one that was reset.
    control<QLineEdit>("txtUID")->setText(QStringLiteral("typed"));
    if (GetParam().bytes)
        m_files.answers.push_back(nativeText(writeFile("pick/some file.sis", *GetParam().bytes)));
    else
        m_files.answers.push_back(std::nullopt);
    QTest::mouseClick(control<QPushButton>("readUi"), Qt::LeftButton);

    ASSERT_EQ(m_files.asked.size(), 1u);
    EXPECT_EQ(m_files.asked[0].first, "Open a sis file");
    // Two semicolons separate the filters of a Qt file dialog, so the user chooses among three
    // kinds, the first being preselected.
    EXPECT_EQ(m_files.asked[0].second, "*.sis;;*.sisx;;All files (*)");
    EXPECT_EQ(control<QLineEdit>("txtUID")->text().toStdString(),
              GetParam().uid.empty() ? std::string("typed") : GetParam().uid);
    ASSERT_EQ(m_messages.shown.size(), GetParam().error ? 1u : 0u);
    if (GetParam().error) {
        EXPECT_EQ(m_messages.shown[0].title, "Error");
        EXPECT_EQ(m_messages.shown[0].icon, MessageIcon::Critical);
        EXPECT_NE(m_messages.shown[0].text.find("some file.sis"), std::string::npos)
            << m_messages.shown[0].text;
    }
}

// Four bytes are read with the lowest first: BC 0A 00 01 gives 01000ABC, and the text ABCD gives
// 44434241, so the kind of file is not checked. A file that starts with 7A 1A 20 10 is the
// exception: its UID comes from offset 8, where 34 12 00 E0 gives E0001234. Lengths are passed to
// std::string because the data has zero bytes in it, at which a plain literal would end. Three
// bytes are too few and give an error.
INSTANTIATE_TEST_SUITE_P(
    Files, UidImportTest,
    testing::Values(UidCase{"LowBytesFirst", std::string("\xBC\x0A\x00\x01", 4), "01000ABC", false},
                    UidCase{"HighByteOnly", std::string("\x00\x00\x00\x10", 4), "10000000", false},
                    UidCase{"Ascending", std::string("\x78\x56\x34\x12 and more", 13), "12345678",
                            false},
                    UidCase{"AllOnes", std::string("\xFF\xFF\xFF\xFF", 4), "FFFFFFFF", false},
                    UidCase{"TextFile", std::string("ABCD\r\n"), "44434241", false},
                    UidCase{"Symbian9Package",
                            std::string("\x7A\x1A\x20\x10\0\0\0\0\x34\x12\x00\xE0\x7B"
                                        "\x02\xE3\x00 contents",
                                        25),
                            "E0001234", false},
                    UidCase{"ShortFile", std::string("\x01\x02\x03", 3), "", true},
                    UidCase{"EmptyFile", std::string(), "", true},
                    UidCase{"Cancelled", std::nullopt, "", false}),
    CaseName());

TEST_F(FormTest, MissingUidFileIsAnError) {
    makeForm();
    m_files.answers.push_back(nativeText(m_root / "gone.sis"));
    QTest::mouseClick(control<QPushButton>("readUi"), Qt::LeftButton);
    // After an error the box keeps what it had, here the default.
    EXPECT_EQ(control<QLineEdit>("txtUID")->text(), QStringLiteral("01000000"));
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].title, "Error");
    EXPECT_NE(m_messages.shown[0].text.find("gone.sis"), std::string::npos);
}

TEST_F(FormTest, EveryControlCanBeFoundByNameAndReadAloud) {
    makeForm();
    // The object names are what the tests, and tools that look controls up by name, rely on, so
    // renaming a control means changing this list too.
    const std::array names = {"Label8",     "txtProjPath", "cmdBrowse", "Label9", "txtDest",
                              "cmdDestFol", "Label1",      "CmbLang",   "Label2", "txtName",
                              "Label3",     "txtUID",      "Command2",  "readUi", "Label4",
                              "txtVer",     "Label5",      "txtMin",    "ckSupp", "chkPopup",
                              "cmdEditPop", "optOkCanc",   "optCanc",   "Frame2", "optD1",
                              "optD2",      "optD3",       "List1",     "cmdDo",  "Command1"};
    for (const char* name : names) {
        // findChild is used directly so that a missing name fails this test with a message;
        // findControl would end the whole test program.
        const auto* w = m_form->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_FALSE(w->accessibleName().isEmpty()) << name;
    }
    // A label's mnemonic moves the focus to its buddy, so a label without one would have a key
    // that leads nowhere.
    for (const QLabel* label : m_form->findChildren<QLabel*>())
        EXPECT_NE(label->buddy(), nullptr) << label->objectName().toStdString();
}

struct CaptionTextCase {
    const char* name;
    const char* caption; // as the control reads without its mnemonic; "" = a sign, no mnemonic
};

// The captions that keyboard users reach with Alt and a letter, within one window.
std::vector<std::pair<std::string, QKeySequence>> mnemonics(const QWidget& window) {
    // Collects from labels and buttons, at whatever depth below the window. Other widgets leave
    // the text empty, which gives an empty key sequence, so they are skipped just like captions
    // without a mnemonic.
    std::vector<std::pair<std::string, QKeySequence>> found;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(w))
            text = label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            text = button->text();
        // Qt turns the letter after a single ampersand into Alt and that letter; a text without
        // one gives an empty sequence.
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty())
            found.emplace_back(w->objectName().toStdString(), key);
    }
    return found;
}

class CaptionTextTest : public WizardTest, public testing::WithParamInterface<CaptionTextCase> {};

TEST_P(CaptionTextTest, KeepsItsCaptionAndHasAMnemonic) {
    makeForm();
    const auto* w = control<QWidget>(GetParam().name);
    // Labels and buttons have no common base class with a text, so both kinds are tried.
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    const bool sign = std::string_view(GetParam().caption).empty();
    // Buttons that show a sign instead of words need no mnemonic, but must explain themselves in a
    // tool tip.
    if (sign) {
        EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty()) << text.toStdString();
        EXPECT_FALSE(w->toolTip().isEmpty()) << "a sign says in words what it does";
        return;
    }
    // The caption is compared without its mnemonic mark, so another letter can be chosen without
    // changing the table, as long as there is one.
    EXPECT_EQ(app::plainCaption(text), QString::fromUtf8(GetParam().caption));
    EXPECT_FALSE(QKeySequence::mnemonic(text).isEmpty()) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Controls, CaptionTextTest,
    testing::Values(
        CaptionTextCase{"Label8", "Project path:"}, CaptionTextCase{"Label9", "Dest. folder:"},
        CaptionTextCase{"Label1", "Select language:"},
        CaptionTextCase{"Label2", "Name of the program:"}, CaptionTextCase{"Label3", "UID:"},
        CaptionTextCase{"Label4", "Ver.:"}, CaptionTextCase{"Label5", "Min.:"},
        CaptionTextCase{"readUi", "Take from a file"},
        CaptionTextCase{"ckSupp", "Support all symbians"},
        CaptionTextCase{"chkPopup", "Popup during install"}, CaptionTextCase{"cmdEditPop", "Edit"},
        CaptionTextCase{"optOkCanc", "Ok/Cancel (abort)"},
        CaptionTextCase{"optCanc", "Cancel only"}, CaptionTextCase{"optD1", "Ask"},
        CaptionTextCase{"optD2", "C:\\"}, CaptionTextCase{"optD3", "E:\\"},
        CaptionTextCase{"cmdDo", "Create .sis file"}, CaptionTextCase{"Command1", "About"},
        CaptionTextCase{"cmdBrowse", ""}, CaptionTextCase{"cmdDestFol", ""},
        CaptionTextCase{"Command2", ""}),
    CaseName());

TEST_F(FormTest, NoTwoControlsOfAWindowShareAMnemonic) {
    makeForm();
    // The two windows are looked at separately, since a letter may serve in both: a mnemonic works
    // only within its own window. The casts give the two pointers one type, which the list in the
    // loop needs.
    for (const QWidget* window : {static_cast<const QWidget*>(m_form.get()),
                                  static_cast<const QWidget*>(&m_form->progressWindow())}) {
        const auto found = mnemonics(*window);
        // Without this, a window whose captions had all lost their mnemonics would pass, there
        // being nothing to compare.
        EXPECT_FALSE(found.empty()) << window->objectName().toStdString();
        // The inner loop starts behind the outer one, so each pair is compared once and no entry
        // with itself.
        for (std::size_t i = 0; i < found.size(); ++i)
            for (std::size_t j = i + 1; j < found.size(); ++j)
                EXPECT_NE(found[i].second, found[j].second)
                    << found[i].first << " and " << found[j].first << " in "
                    << window->objectName().toStdString();
    }
}

// A letter pressed with Alt and the control that must then have the focus. For a label that is the
// box beside it, for a button the button itself.
struct MnemonicKeyCase {
    const char* name;
    Qt::Key key;
    const char* focused; // the control that has the focus afterwards
};

class MnemonicKeyTest : public WizardTest, public testing::WithParamInterface<MnemonicKeyCase> {};

TEST_P(MnemonicKeyTest, AltAndTheLetterReachTheControl) {
    BW_NEEDS_WINDOW_SYSTEM();
    makeForm();
    QTest::mouseClick(control<QCheckBox>("chkPopup"), Qt::LeftButton); // all can take the focus
    m_form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    // The key is sent to the window and not to the target, as it would arrive when the user
    // presses it elsewhere in the form.
    QTest::keyClick(m_form.get(), GetParam().key, Qt::AltModifier);
    // This is the focus of the whole application, which is null while none of its windows is
    // active; hence the wait above.
    const QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName().toStdString(), GetParam().focused);
}

INSTANTIATE_TEST_SUITE_P(Keys, MnemonicKeyTest,
                         testing::Values(MnemonicKeyCase{"ProjectPathLabel", Qt::Key_P,
                                                         "txtProjPath"},
                                         MnemonicKeyCase{"VersionLabel", Qt::Key_V, "txtVer"},
                                         MnemonicKeyCase{"MinorLabel", Qt::Key_M, "txtMin"},
                                         MnemonicKeyCase{"CancelOnly", Qt::Key_Y, "optCanc"},
                                         MnemonicKeyCase{"DriveE", Qt::Key_E, "optD3"}),
                         CaseName());

// The read-only project box comes first in the tab order, so without special care it would be the
// natural place for the first focus.
TEST_F(FormTest, FirstFocusIsTheNameNotAReadOnlyBox) {
    BW_NEEDS_WINDOW_SYSTEM();
    makeForm();
    m_form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "txtName");
}

// The relative luminance contrast of two colours, 1 to 21.
double contrast(const QColor& a, const QColor& b) {
    // Weighs the three channels by how bright they look, after turning each from its stored sRGB
    // value into linear light. Black gives 0 and white gives 1.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black and
    // white give 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(FormTest, ReadOnlyBoxesLookReadOnlyAndStayReadable) {
    makeForm();
    const QColor editable = control<QLineEdit>("txtName")->palette().color(QPalette::Base);
    for (const char* name : {"txtProjPath", "txtDest"}) {
        const QPalette& p = control<QLineEdit>(name)->palette();
        EXPECT_NE(p.color(QPalette::Base), editable) << name;
        // The boxes take the window's own background, so they look like part of the form and not
        // like a place to type.
        EXPECT_EQ(p.color(QPalette::Base), m_form->palette().color(QPalette::Window)) << name;
        // The text must still stand out against that background, at 4.5 or more on the scale that
        // ends at 21.
        EXPECT_GE(contrast(p.color(QPalette::Text), p.color(QPalette::Base)), 4.5) << name;
    }
}

TEST_F(FormTest, TabOrderFollowsTheRows) {
    makeForm();
    QTest::mouseClick(control<QCheckBox>("chkPopup"),
                      Qt::LeftButton); // every control can take the focus
    // The expected order, row by row from the top of the window. A new control that takes the Tab
    // key has to be added here at its place.
    const std::vector<QWidget*> rows = {
        control<QLineEdit>("txtProjPath"),  control<QPushButton>("cmdBrowse"),
        control<QLineEdit>("txtDest"),      control<QPushButton>("cmdDestFol"),
        control<QComboBox>("CmbLang"),      control<QLineEdit>("txtName"),
        control<QLineEdit>("txtUID"),       control<QPushButton>("Command2"),
        control<QPushButton>("readUi"),     control<QLineEdit>("txtVer"),
        control<QLineEdit>("txtMin"),       control<QCheckBox>("ckSupp"),
        control<QCheckBox>("chkPopup"),     control<QPushButton>("cmdEditPop"),
        control<QRadioButton>("optOkCanc"), control<QRadioButton>("optCanc"),
        control<QRadioButton>("optD1"),     control<QRadioButton>("optD2"),
        control<QRadioButton>("optD3"),     control<QListWidget>("List1"),
        control<QPushButton>("cmdDo"),      control<QPushButton>("Command1")};
    std::vector<QWidget*> chain;
    QWidget* w = rows.front();
    // Checks before it moves on, so that the first control is included although it is also the one
    // that ends the loop.
    do {
        // Qt's focus chain also runs through widgets that the Tab key passes over, such as labels;
        // just those that a user would stop at are kept.
        if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->window() == m_form.get())
            chain.push_back(w);
        // The chain is a ring and normally leads back to the first control. Should it not, the
        // loop stops at twice the expected number, which is 44, and the comparison fails instead
        // of hanging.
        w = w->nextInFocusChain();
    } while (w != rows.front() && chain.size() < 2 * rows.size());
    EXPECT_EQ(chain, rows);
}

// A button and one of the two Enter keys. The keypad's key has its own code and comes with a
// modifier, so it is tried apart from Return.
struct EnterCase {
    const char* name;
    const char* button; // nullptr: "Close all" of the progress window
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

class EnterTest : public WizardTest, public testing::WithParamInterface<EnterCase> {};

TEST_P(EnterTest, PressesTheFocusedButton) {
    makeForm();
    QTest::mouseClick(control<QCheckBox>("chkPopup"), Qt::LeftButton); // "Edit" can take the focus
    QPushButton* button = GetParam().button ? control<QPushButton>(GetParam().button)
                                            : m_form->progressWindow().Command1;
    // The progress window is hidden at the start, and its button needs a visible window to take
    // the focus and the key.
    button->window()->show();
    button->setFocus();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    QTest::keyClick(button, GetParam().key, GetParam().modifiers);
    // Exactly one click: handling both the press and the release of the key, or handling it in two
    // places, would count twice.
    EXPECT_EQ(clicks, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, EnterTest,
    testing::Values(EnterCase{"CreateReturn", "cmdDo", Qt::Key_Return, Qt::NoModifier},
                    EnterCase{"CreateKeypad", "cmdDo", Qt::Key_Enter, Qt::KeypadModifier},
                    EnterCase{"AboutReturn", "Command1", Qt::Key_Return, Qt::NoModifier},
                    EnterCase{"ProjectKeypad", "cmdBrowse", Qt::Key_Enter, Qt::KeypadModifier},
                    EnterCase{"DestinationReturn", "cmdDestFol", Qt::Key_Return, Qt::NoModifier},
                    EnterCase{"UidHelpReturn", "Command2", Qt::Key_Return, Qt::NoModifier},
                    EnterCase{"TakeFromFileKeypad", "readUi", Qt::Key_Enter, Qt::KeypadModifier},
                    EnterCase{"EditReturn", "cmdEditPop", Qt::Key_Return, Qt::NoModifier},
                    EnterCase{"CloseAllReturn", nullptr, Qt::Key_Return, Qt::NoModifier},
                    EnterCase{"CloseAllKeypad", nullptr, Qt::Key_Enter, Qt::KeypadModifier}),
    CaseName());

TEST_F(FormTest, LanguageListOpensAboutTwentyEntriesHigh) {
    makeForm();
    QComboBox& box = *control<QComboBox>("CmbLang");
    // If the list had fewer entries than the limit, its height would follow from their number and
    // the bounds below would say nothing about the limit.
    ASSERT_GT(box.count(), 40) << "the built language list is too short to show the limit";
    box.showPopup();
    QAbstractItemView* list = box.view();
    ASSERT_TRUE(list->isVisible());
    // Asked of the list itself, because the row height depends on the font and the style; it must
    // be above 0 for the division that follows.
    const int row = list->sizeHintForRow(0);
    ASSERT_GT(row, 0);
    // Whole rows only: a view 410 high with rows of 20 counts as 20. The range below leaves room
    // for the margins and spacing of different styles.
    const int rows = list->viewport()->height() / row;
    EXPECT_GE(rows, 18);
    EXPECT_LE(rows, 21);
    box.hidePopup();
}

struct CaptionCase {
    const char* name;
    const char* button;
};

class CaptionTest : public WizardTest, public testing::WithParamInterface<CaptionCase> {};

TEST_P(CaptionTest, KeepsACharacterOfRoomOnEitherSide) {
    makeForm();
    const QPushButton& button = *control<QPushButton>(GetParam().button);
    const QFontMetrics fm = button.fontMetrics();
    // Half of what the caption leaves free, which is the room on either side when it is centred: a
    // button 100 wide with a text of 80 has 10. The text is measured with its mnemonic mark, so
    // the real room is slightly larger.
    const int room = (button.width() - fm.horizontalAdvance(button.text())) / 2;
    EXPECT_GE(room, fm.averageCharWidth()) << "width " << button.width();
}

INSTANTIATE_TEST_SUITE_P(Buttons, CaptionTest,
                         testing::Values(CaptionCase{"TakeFromAFile", "readUi"},
                                         CaptionCase{"Edit", "cmdEditPop"},
                                         CaptionCase{"Create", "cmdDo"},
                                         CaptionCase{"About", "Command1"}),
                         CaseName());

TEST_F(FormTest, FileListRowsHoldTheAccentsOfCapitals) {
    // The literals are split because a hexadecimal escape takes in every hexadecimal digit after
    // it: "\x89" followed directly by the c of the name would be read as one longer escape.
    writeFile("src/\xc3\x84"
              "rger/\xc3\x89"
              "clair.txt",
              "a"); // \Ärger\Éclair.txt
    writeFile("src/\xc3\x87"
              "a.txt",
              "b"); // \Ça.txt
    makeForm();
    chooseProject(m_root / "src");
    const QListWidget& list = *control<QListWidget>("List1");
    // A wrong count would make the loop below check too little, or nothing at all.
    ASSERT_EQ(list.count(), 2);
    const QFontMetrics fm = list.fontMetrics();
    for (int i = 0; i < list.count(); ++i) {
        const QString text = list.item(i)->text();
        const QRect row = list.visualItemRect(list.item(i));
        // The text's line is centred in its row; its ink must lie inside the row.
        const int baseline = row.top() + (row.height() - fm.height()) / 2 + fm.ascent();
        // The tight rectangle is measured from the baseline, with negative values above it, so it
        // is moved down to the row's baseline. With a row 20 high from 0, a font 16 high and an
        // ascent of 12, the baseline is at 14, and an accent reaching 13 above it ends at 1, just
        // inside the row.
        const QRect ink = fm.tightBoundingRect(text).translated(0, baseline);
        EXPECT_GE(ink.top(), row.top()) << text.toStdString();
        EXPECT_LE(ink.bottom(), row.bottom()) << text.toStdString();
    }
}

TEST_F(FormTest, PopupOptionsAreAGroupForScreenReaders) {
    makeForm();
    for (QRadioButton* option :
         {control<QRadioButton>("optOkCanc"), control<QRadioButton>("optCanc")}) {
        // Asks for the same description of the button that a screen reader gets, so the group is
        // tested as it is announced and not as it is built from widgets.
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(option);
        ASSERT_NE(button, nullptr);
        // The group has to be the button's direct parent in that description, as its name is what
        // tells the user which choice the option belongs to.
        QAccessibleInterface* group = button->parent();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->role(), QAccessible::Grouping);
        EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Popup buttons"));
    }
    // The drive options keep their frame's title as their group's name.
    QAccessibleInterface* drives =
        QAccessible::queryAccessibleInterface(control<QRadioButton>("optD1"))->parent();
    ASSERT_NE(drives, nullptr);
    EXPECT_EQ(drives->role(), QAccessible::Grouping);
    EXPECT_EQ(drives->text(QAccessible::Name), QStringLiteral("Default install in:"));
}

TEST_F(FormTest, MainWindowHasAFixedSizeAndOnlyACloseBox) {
    makeForm();
    // Equal smallest and largest sizes leave nothing to resize. The missing maximise button
    // further down fits this, since the window could not grow.
    EXPECT_EQ(m_form->minimumSize(), m_form->maximumSize());
    const Qt::WindowFlags flags = m_form->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(m_form->windowIcon().isNull());
}

TEST_F(FormTest, ClosingTheMainWindowEndsTheProgram) {
    BW_NEEDS_WINDOW_SYSTEM();
    makeForm();
    // Closing the main window must end everything in one go: the quit callback runs once, the
    // progress window does not stay behind, and the timer is off, so no later tick can carry on a
    // run.
    m_form->close();
    EXPECT_EQ(m_quits, 1);
    EXPECT_TRUE(m_form->isEnding());
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_FALSE(m_form->progressWindow().isVisible());
    EXPECT_FALSE(m_timer.isEnabled());
}

} // namespace
} // namespace bw::testsupport
