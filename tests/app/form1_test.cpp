// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its start state, what the user can type, the options and the dialogs.
#include "app/frmdebug.h"
#include "settings/defaults.h"
#include "wizard.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <array>
#include <functional>

namespace bw::testsupport {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> comboEntries(const QComboBox& box) {
    std::vector<std::string> entries;
    for (int i = 0; i < box.count(); ++i)
        entries.push_back(box.itemText(i).toStdString());
    return entries;
}

std::vector<std::string> splitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    lines.push_back(text.substr(start));
    return lines;
}

using FormTest = WizardTest;

TEST_F(FormTest, StartsWithTheDefaults) {
    makeForm("Languages\r\nIT - Italian\r\nEN - English\r\nFR - French\r\n");
    const Form1& f = *m_form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Boxwright Wizard by Orlo"));
    EXPECT_TRUE(f.txtProjPath->text().isEmpty());
    EXPECT_TRUE(f.txtProjPath->isReadOnly());
    EXPECT_TRUE(f.txtProjPath->isEnabled());
    EXPECT_TRUE(f.txtDest->text().isEmpty());
    EXPECT_TRUE(f.txtDest->isReadOnly());
    EXPECT_TRUE(f.txtDest->isEnabled());
    EXPECT_EQ(f.List1->count(), 0);
    EXPECT_EQ(f.txtName->text(), QStringLiteral("Name"));
    EXPECT_EQ(f.txtUID->text(), QStringLiteral("01000000"));
    EXPECT_EQ(f.txtVer->text(), QStringLiteral("1"));
    EXPECT_EQ(f.txtMin->text(), QStringLiteral("0"));
    EXPECT_TRUE(f.ckSupp->isChecked());
    EXPECT_FALSE(f.chkPopup->isChecked());
    EXPECT_FALSE(f.cmdEditPop->isEnabled());
    EXPECT_FALSE(f.optOkCanc->isEnabled());
    EXPECT_FALSE(f.optCanc->isEnabled());
    EXPECT_TRUE(f.optOkCanc->isChecked());
    EXPECT_FALSE(f.optCanc->isChecked());
    EXPECT_TRUE(f.optD1->isChecked());
    EXPECT_EQ(f.DestDrive, "!");
    EXPECT_EQ(f.PopupText, defaults::defaultPopupText());
    EXPECT_EQ(comboEntries(*f.CmbLang),
              (std::vector<std::string>{" Default - English", "EN - English", "FR - French",
                                        "IT - Italian"}));
    EXPECT_EQ(f.CmbLang->currentIndex(), 0);
    EXPECT_FALSE(m_form->progressWindow().isVisible());
    EXPECT_FALSE(f.Timer1->isEnabled());
    EXPECT_TRUE(f.isEnabled());
    EXPECT_TRUE(m_messages.shown.empty());

    const ProjectSettings s = f.settings();
    EXPECT_EQ(s.Language, " Default - English");
    EXPECT_EQ(s.PopupMode, PopupMode::OkCancel);
    EXPECT_FALSE(s.PopupOn);
    EXPECT_TRUE(s.SupportAllSymbians);
}

struct LanguageCase {
    const char* name;
    std::optional<std::string> file; // nothing: no file at all
    std::vector<std::string> entries;
    std::size_t warnings;
};

class LanguageListTest : public WizardTest, public testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageListTest, FillsTheBoxAndSelectsTheFirstEntry) {
    makeForm(GetParam().file);
    EXPECT_EQ(comboEntries(*m_form->CmbLang), GetParam().entries);
    EXPECT_EQ(m_form->CmbLang->currentIndex(), 0);
    ASSERT_EQ(m_messages.shown.size(), GetParam().warnings);
    if (GetParam().warnings > 0) {
        EXPECT_NE(m_messages.shown[0].text.find("languages.bwl"), std::string::npos)
            << m_messages.shown[0].text;
        EXPECT_FALSE(m_messages.shown[0].title.empty());
    }
}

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
                    LanguageCase{"NarrowTextShown",
                                 std::string("L\r\nD\xc3\xa9 - Deutsch\r\n"),
                                 {" Default - English", "D\xc3\xa9 - Deutsch"},
                                 0}),
    CaseName());

TEST_F(FormTest, LanguageListThatCannotBeReadIsNamed) {
    // A folder where the file should be cannot be read as one.
    fs::create_directories(m_program / "bin" / "languages.bwl");
    makeForm(std::nullopt);
    EXPECT_EQ(comboEntries(*m_form->CmbLang), std::vector<std::string>{" Default - English"});
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_NE(m_messages.shown[0].text.find((m_program / "bin" / "languages.bwl").string()),
              std::string::npos)
        << m_messages.shown[0].text;
}

struct TypingCase {
    const char* name;
    QLineEdit* Form1::*box;
    std::size_t kept; // characters the box keeps of a long text typed into it
};

class TypingTest : public WizardTest, public testing::WithParamInterface<TypingCase> {};

TEST_P(TypingTest, KeepsAtMostItsLimit) {
    makeForm();
    QLineEdit* box = m_form.get()->*GetParam().box;
    const QString before = box->text();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"));
    if (GetParam().kept == 0) {
        EXPECT_EQ(box->text(), before);
        return;
    }
    EXPECT_EQ(box->text().toStdString(),
              std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123").substr(0, GetParam().kept));
}

INSTANTIATE_TEST_SUITE_P(Boxes, TypingTest,
                         testing::Values(TypingCase{"Name", &Form1::txtName, 24},
                                         TypingCase{"Uid", &Form1::txtUID, 8},
                                         TypingCase{"Version", &Form1::txtVer, 1},
                                         TypingCase{"Minor", &Form1::txtMin, 2},
                                         TypingCase{"ProjectPath", &Form1::txtProjPath, 0},
                                         TypingCase{"Destination", &Form1::txtDest, 0}),
                         CaseName());

struct FolderBoxCase {
    const char* name;
    QLineEdit* Form1::*box;
};

class FolderBoxTest : public WizardTest, public testing::WithParamInterface<FolderBoxCase> {};

TEST_P(FolderBoxTest, CanBeSelectedAndCopiedButNotChanged) {
    folder("src");
    makeForm();
    chooseProject(m_root / "src");
    QLineEdit* box = m_form.get()->*GetParam().box;
    const QString path = box->text();
    ASSERT_FALSE(path.isEmpty());

    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(box->selectedText(), path);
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
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/pasted"));
}

INSTANTIATE_TEST_SUITE_P(Boxes, FolderBoxTest,
                         testing::Values(FolderBoxCase{"ProjectPath", &Form1::txtProjPath},
                                         FolderBoxCase{"Destination", &Form1::txtDest}),
                         CaseName());

TEST_F(FormTest, PopupCheckBoxSwitchesItsThreeControls) {
    makeForm();
    QTest::mouseClick(m_form->chkPopup, Qt::LeftButton);
    ASSERT_TRUE(m_form->chkPopup->isChecked());
    EXPECT_TRUE(m_form->cmdEditPop->isEnabled());
    EXPECT_TRUE(m_form->optOkCanc->isEnabled());
    EXPECT_TRUE(m_form->optCanc->isEnabled());

    QTest::mouseClick(m_form->optCanc, Qt::LeftButton);
    ASSERT_TRUE(m_form->optCanc->isChecked());
    EXPECT_FALSE(m_form->optOkCanc->isChecked());
    const std::string text = m_form->PopupText;

    QTest::mouseClick(m_form->chkPopup, Qt::LeftButton);
    EXPECT_FALSE(m_form->cmdEditPop->isEnabled());
    EXPECT_FALSE(m_form->optOkCanc->isEnabled());
    EXPECT_FALSE(m_form->optCanc->isEnabled());
    EXPECT_TRUE(m_form->optCanc->isChecked());
    EXPECT_EQ(m_form->PopupText, text);
    EXPECT_EQ(m_form->settings().PopupMode, PopupMode::CancelOnly);
    EXPECT_FALSE(m_form->settings().PopupOn);
}

struct DriveCase {
    const char* name;
    std::vector<QRadioButton * Form1::*> clicks;
    std::string drive;
};

class DriveTest : public WizardTest, public testing::WithParamInterface<DriveCase> {};

TEST_P(DriveTest, LastChoiceSetsDestDrive) {
    makeForm();
    for (QRadioButton* Form1::*option : GetParam().clicks) {
        // On the indicator: the button may be wider than its caption.
        QRadioButton* button = m_form.get()->*option;
        const QPoint indicator(button->height() / 2, button->height() / 2);
        QTest::mouseClick(button, Qt::LeftButton, {}, indicator);
    }
    EXPECT_EQ(m_form->DestDrive, GetParam().drive);
    EXPECT_EQ(m_form->settings().DestDrive, GetParam().drive);
    int checked = 0;
    for (auto* option : {m_form->optD1, m_form->optD2, m_form->optD3})
        checked += option->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    // The popup options are a group of their own.
    EXPECT_TRUE(m_form->optOkCanc->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Options, DriveTest,
                         testing::Values(DriveCase{"C", {&Form1::optD2}, "C"},
                                         DriveCase{"E", {&Form1::optD3}, "E"},
                                         DriveCase{"CThenAsk", {&Form1::optD2, &Form1::optD1}, "!"},
                                         DriveCase{"EThenC", {&Form1::optD3, &Form1::optD2}, "C"}),
                         CaseName());

struct PopupEditCase {
    const char* name;
    std::vector<std::string> answers;
    std::string expected; // "" stands for the default text
};

class PopupEditTest : public WizardTest, public testing::WithParamInterface<PopupEditCase> {};

TEST_P(PopupEditTest, NonEmptyAnswerReplacesTheText) {
    makeForm();
    QTest::mouseClick(m_form->chkPopup, Qt::LeftButton);
    std::string current = m_form->PopupText;
    for (const std::string& answer : GetParam().answers) {
        m_input.answers.push_back(answer);
        QTest::mouseClick(m_form->cmdEditPop, Qt::LeftButton);
        ASSERT_FALSE(m_input.asked.empty());
        EXPECT_EQ(m_input.asked.back().prefilled, current);
        EXPECT_EQ(m_input.asked.back().prompt,
                  "Insert the text that will be displayed during install.");
        EXPECT_EQ(m_input.asked.back().title, "Popup Message");
        current = m_form->PopupText;
    }
    EXPECT_EQ(m_input.asked.size(), GetParam().answers.size());
    const std::string expected =
        GetParam().expected.empty() ? defaults::defaultPopupText() : GetParam().expected;
    EXPECT_EQ(m_form->PopupText, expected);
}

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
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    ASSERT_EQ(m_messages.shown.size(), 2u);
    const ShownMessage& about = m_messages.shown[0];
    EXPECT_EQ(about.title, "About");
    EXPECT_EQ(about.icon, MessageIcon::Information);
    EXPECT_EQ(splitCrLf(about.text),
              (std::vector<std::string>{
                  "Boxwright 0.9 by Orlo", "", "Please send bugs and suggestion to:",
                  std::string(defaults::kSupportEmail), "", "More functions to come"}));
    EXPECT_EQ(m_messages.shown[1].text, about.text);
    EXPECT_EQ(m_form->settings().PopupText, before.PopupText);
}

TEST_F(FormTest, UidHelpIsTwoParagraphs) {
    makeForm();
    QTest::mouseClick(m_form->Command2, Qt::LeftButton);
    ASSERT_EQ(m_messages.shown.size(), 1u);
    const ShownMessage& help = m_messages.shown[0];
    EXPECT_EQ(help.title, "UID Info");
    EXPECT_EQ(help.icon, MessageIcon::Information);
    const std::vector<std::string> lines = splitCrLf(help.text);
    ASSERT_EQ(lines.size(), 3u) << help.text;
    EXPECT_EQ(lines[0].rfind("The application UID is a unique identifier for the application.", 0),
              0u);
    EXPECT_TRUE(lines[1].empty());
    EXPECT_NE(lines[2].find("0x01000000"), std::string::npos);
    EXPECT_NE(lines[2].find("0x0fffffff"), std::string::npos);
    for (const std::string& line : lines)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
}

// One click of a "..." button: the folder answered (nothing = Cancel).
struct FolderStep {
    bool project;
    std::optional<std::string> answer; // relative to the test area, "" = a choice without path
};

// Clicks the "..." buttons, each picker answered as the step says.
class FolderStepsTest : public WizardTest {
protected:
    void clickFolderButtons(const std::vector<FolderStep>& steps) {
        for (const FolderStep& step : steps) {
            std::optional<std::string> answer = step.answer;
            if (answer && !answer->empty())
                answer = (m_root / *answer).string();
            m_folders.answers.push_back(answer);
            QTest::mouseClick(step.project ? m_form->cmdBrowse : m_form->cmdDestFol,
                              Qt::LeftButton);
        }
    }
};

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
    const auto boxText = [&](const std::string& relative) {
        return relative.empty() ? std::string() : (m_root / relative).string() + "/";
    };
    clickFolderButtons(GetParam().steps);
    EXPECT_TRUE(m_folders.answers.empty());
    EXPECT_EQ(m_form->txtProjPath->text().toStdString(), boxText(GetParam().project));
    EXPECT_EQ(m_form->txtDest->text().toStdString(), boxText(GetParam().dest));
    EXPECT_EQ(m_form->txtProjPath->toolTip(), m_form->txtProjPath->text());
    EXPECT_EQ(m_form->txtDest->toolTip(), m_form->txtDest->text());
    std::vector<std::string> entries = fileListEntries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, GetParam().entries);
}

const std::vector<std::string> kSrcEntries = {"\\Game.app", "\\data\\Game.rsc"};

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
    for (const std::string& start : GetParam().starts)
        expected.push_back(start.empty() ? std::string() : (m_root / start).string());
    EXPECT_EQ(m_folders.starts, expected);
}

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
    writeFile("src/b.txt", "b");
    chooseProject(m_root / "src");
    std::vector<std::string> entries = fileListEntries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"\\a.txt", "\\b.txt"}));
}

struct UidCase {
    const char* name;
    std::optional<std::string> bytes; // the file's content; nothing: the dialog is cancelled
    std::string uid;                  // the UID box afterwards; "" = unchanged
    bool error;
};

class UidImportTest : public WizardTest, public testing::WithParamInterface<UidCase> {};

TEST_P(UidImportTest, TakesTheUidFromTheFirstFourBytes) {
    makeForm();
    m_form->txtUID->setText(QStringLiteral("typed"));
    if (GetParam().bytes)
        m_files.answers.push_back(writeFile("pick/some file.sis", *GetParam().bytes).string());
    else
        m_files.answers.push_back(std::nullopt);
    QTest::mouseClick(m_form->readUi, Qt::LeftButton);

    ASSERT_EQ(m_files.asked.size(), 1u);
    EXPECT_EQ(m_files.asked[0].first, "Open a sis file");
    EXPECT_EQ(m_files.asked[0].second, "*.sis;;All files (*)");
    EXPECT_EQ(m_form->txtUID->text().toStdString(),
              GetParam().uid.empty() ? std::string("typed") : GetParam().uid);
    ASSERT_EQ(m_messages.shown.size(), GetParam().error ? 1u : 0u);
    if (GetParam().error) {
        EXPECT_EQ(m_messages.shown[0].title, "Error");
        EXPECT_EQ(m_messages.shown[0].icon, MessageIcon::Critical);
        EXPECT_NE(m_messages.shown[0].text.find("some file.sis"), std::string::npos)
            << m_messages.shown[0].text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UidImportTest,
    testing::Values(UidCase{"LowBytesFirst", std::string("\xBC\x0A\x00\x01", 4), "01000ABC", false},
                    UidCase{"HighByteOnly", std::string("\x00\x00\x00\x10", 4), "10000000", false},
                    UidCase{"Ascending", std::string("\x78\x56\x34\x12 and more", 13), "12345678",
                            false},
                    UidCase{"AllOnes", std::string("\xFF\xFF\xFF\xFF", 4), "FFFFFFFF", false},
                    UidCase{"TextFile", std::string("ABCD\r\n"), "44434241", false},
                    UidCase{"ShortFile", std::string("\x01\x02\x03", 3), "", true},
                    UidCase{"EmptyFile", std::string(), "", true},
                    UidCase{"Cancelled", std::nullopt, "", false}),
    CaseName());

TEST_F(FormTest, MissingUidFileIsAnError) {
    makeForm();
    m_files.answers.push_back((m_root / "gone.sis").string());
    QTest::mouseClick(m_form->readUi, Qt::LeftButton);
    EXPECT_EQ(m_form->txtUID->text(), QStringLiteral("01000000"));
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].title, "Error");
    EXPECT_NE(m_messages.shown[0].text.find("gone.sis"), std::string::npos);
}

TEST_F(FormTest, EveryControlCanBeFoundByNameAndReadAloud) {
    makeForm();
    const std::array names = {"Label8",     "txtProjPath", "cmdBrowse", "Label9", "txtDest",
                              "cmdDestFol", "Label1",      "CmbLang",   "Label2", "txtName",
                              "Label3",     "txtUID",      "Command2",  "readUi", "Label4",
                              "txtVer",     "Label5",      "txtMin",    "ckSupp", "chkPopup",
                              "cmdEditPop", "optOkCanc",   "optCanc",   "Frame2", "optD1",
                              "optD2",      "optD3",       "List1",     "cmdDo",  "Command1"};
    for (const char* name : names) {
        const auto* w = m_form->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_FALSE(w->accessibleName().isEmpty()) << name;
    }
    for (const QLabel* label : m_form->findChildren<QLabel*>())
        EXPECT_NE(label->buddy(), nullptr) << label->objectName().toStdString();
}

TEST_F(FormTest, TabOrderFollowsTheRows) {
    makeForm();
    QTest::mouseClick(m_form->chkPopup, Qt::LeftButton); // every control can take the focus
    const std::vector<QWidget*> rows = {
        m_form->txtProjPath, m_form->cmdBrowse,  m_form->txtDest,   m_form->cmdDestFol,
        m_form->CmbLang,     m_form->txtName,    m_form->txtUID,    m_form->Command2,
        m_form->readUi,      m_form->txtVer,     m_form->txtMin,    m_form->ckSupp,
        m_form->chkPopup,    m_form->cmdEditPop, m_form->optOkCanc, m_form->optCanc,
        m_form->optD1,       m_form->optD2,      m_form->optD3,     m_form->List1,
        m_form->cmdDo,       m_form->Command1};
    std::vector<QWidget*> chain;
    QWidget* w = rows.front();
    do {
        if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->window() == m_form.get())
            chain.push_back(w);
        w = w->nextInFocusChain();
    } while (w != rows.front() && chain.size() < 2 * rows.size());
    EXPECT_EQ(chain, rows);
}

struct EnterCase {
    const char* name;
    QPushButton* Form1::*button; // nullptr: "Close all" of the progress window
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

class EnterTest : public WizardTest, public testing::WithParamInterface<EnterCase> {};

TEST_P(EnterTest, PressesTheFocusedButton) {
    makeForm();
    QTest::mouseClick(m_form->chkPopup, Qt::LeftButton); // "Edit" can take the focus
    QPushButton* button =
        GetParam().button ? m_form.get()->*GetParam().button : m_form->progressWindow().Command1;
    button->window()->show();
    button->setFocus();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    QTest::keyClick(button, GetParam().key, GetParam().modifiers);
    EXPECT_EQ(clicks, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, EnterTest,
    testing::Values(
        EnterCase{"CreateReturn", &Form1::cmdDo, Qt::Key_Return, Qt::NoModifier},
        EnterCase{"CreateKeypad", &Form1::cmdDo, Qt::Key_Enter, Qt::KeypadModifier},
        EnterCase{"AboutReturn", &Form1::Command1, Qt::Key_Return, Qt::NoModifier},
        EnterCase{"ProjectKeypad", &Form1::cmdBrowse, Qt::Key_Enter, Qt::KeypadModifier},
        EnterCase{"DestinationReturn", &Form1::cmdDestFol, Qt::Key_Return, Qt::NoModifier},
        EnterCase{"UidHelpReturn", &Form1::Command2, Qt::Key_Return, Qt::NoModifier},
        EnterCase{"TakeFromFileKeypad", &Form1::readUi, Qt::Key_Enter, Qt::KeypadModifier},
        EnterCase{"EditReturn", &Form1::cmdEditPop, Qt::Key_Return, Qt::NoModifier},
        EnterCase{"CloseAllReturn", nullptr, Qt::Key_Return, Qt::NoModifier},
        EnterCase{"CloseAllKeypad", nullptr, Qt::Key_Enter, Qt::KeypadModifier}),
    CaseName());

TEST_F(FormTest, LanguageListOpensAboutTwentyEntriesHigh) {
    makeForm();
    QComboBox& box = *m_form->CmbLang;
    ASSERT_GT(box.count(), 40) << "the built language list is too short to show the limit";
    box.showPopup();
    QAbstractItemView* list = box.view();
    ASSERT_TRUE(list->isVisible());
    const int row = list->sizeHintForRow(0);
    ASSERT_GT(row, 0);
    const int rows = list->viewport()->height() / row;
    EXPECT_GE(rows, 18);
    EXPECT_LE(rows, 21);
    box.hidePopup();
}

struct CaptionCase {
    const char* name;
    QPushButton* Form1::*button;
};

class CaptionTest : public WizardTest, public testing::WithParamInterface<CaptionCase> {};

TEST_P(CaptionTest, KeepsACharacterOfRoomOnEitherSide) {
    makeForm();
    const QPushButton& button = *(m_form.get()->*GetParam().button);
    const QFontMetrics fm = button.fontMetrics();
    const int room = (button.width() - fm.horizontalAdvance(button.text())) / 2;
    EXPECT_GE(room, fm.averageCharWidth()) << "width " << button.width();
}

INSTANTIATE_TEST_SUITE_P(Buttons, CaptionTest,
                         testing::Values(CaptionCase{"TakeFromAFile", &Form1::readUi},
                                         CaptionCase{"Edit", &Form1::cmdEditPop},
                                         CaptionCase{"Create", &Form1::cmdDo},
                                         CaptionCase{"About", &Form1::Command1}),
                         CaseName());

TEST_F(FormTest, FileListRowsHoldTheAccentsOfCapitals) {
    writeFile("src/\xc3\x84"
              "rger/\xc3\x89"
              "clair.txt",
              "a"); // \Ärger\Éclair.txt
    writeFile("src/\xc3\x87"
              "a.txt",
              "b"); // \Ça.txt
    makeForm();
    chooseProject(m_root / "src");
    const QListWidget& list = *m_form->List1;
    ASSERT_EQ(list.count(), 2);
    const QFontMetrics fm = list.fontMetrics();
    for (int i = 0; i < list.count(); ++i) {
        const QString text = list.item(i)->text();
        const QRect row = list.visualItemRect(list.item(i));
        // The text's line is centred in its row; its ink must lie inside the row.
        const int baseline = row.top() + (row.height() - fm.height()) / 2 + fm.ascent();
        const QRect ink = fm.tightBoundingRect(text).translated(0, baseline);
        EXPECT_GE(ink.top(), row.top()) << text.toStdString();
        EXPECT_LE(ink.bottom(), row.bottom()) << text.toStdString();
    }
}

TEST_F(FormTest, PopupOptionsAreAGroupForScreenReaders) {
    makeForm();
    for (QRadioButton* option : {m_form->optOkCanc, m_form->optCanc}) {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(option);
        ASSERT_NE(button, nullptr);
        QAccessibleInterface* group = button->parent();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->role(), QAccessible::Grouping);
        EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Popup buttons"));
    }
    // The drive options keep their frame's title as their group's name.
    QAccessibleInterface* drives = QAccessible::queryAccessibleInterface(m_form->optD1)->parent();
    ASSERT_NE(drives, nullptr);
    EXPECT_EQ(drives->role(), QAccessible::Grouping);
    EXPECT_EQ(drives->text(QAccessible::Name), QStringLiteral("Default install in:"));
}

TEST_F(FormTest, MainWindowHasAFixedSizeAndOnlyACloseBox) {
    makeForm();
    EXPECT_EQ(m_form->minimumSize(), m_form->maximumSize());
    const Qt::WindowFlags flags = m_form->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(m_form->windowIcon().isNull());
}

TEST_F(FormTest, ClosingTheMainWindowEndsTheProgram) {
    makeForm();
    m_form->close();
    EXPECT_EQ(m_quits, 1);
    EXPECT_TRUE(m_form->isEnding());
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_FALSE(m_form->progressWindow().isVisible());
    EXPECT_FALSE(m_form->Timer1->isEnabled());
}

} // namespace
} // namespace bw::testsupport
