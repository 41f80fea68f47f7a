// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard.h"

#include "app/frmdebug.h"
#include "tests/support/files.h"
#include "tests/support/nativepath.h"
#include "tests/support/standin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <stdlib.h>
#include <thread>

namespace bw::testsupport {

namespace fs = std::filesystem;

namespace {

// The application lives from before the first test to after the last, and goes before the
// program's statics do: Qt's own globals must outlive it.
class ApplicationEnvironment final : public testing::Environment {
public:
    // Goes through application() instead of building the object here, so a test that calls
    // application() later gets this same instance.
    void SetUp() override { application(); }
    void TearDown() override { m_app.reset(); }

    // Creates the QApplication on the first call and returns that object until TearDown() resets
    // it. A call after the reset would build a new one.
    QApplication& app() {
        if (!m_app) {
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
            QApplication::setQuitOnLastWindowClosed(false);
        }
        return *m_app;
    }

private:
    // QApplication takes argc by reference and keeps using argv, so both must live as long as it
    // does. They are members declared before m_app, which means they are destroyed after it. The
    // name needs 9 chars: 8 letters and the terminator.
    int m_argc = 1;
    char m_name[9] = "test_app";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

// Registration runs during static initialization, before the tests start. googletest owns the
// environment and deletes it, so this pointer is only borrowed.
ApplicationEnvironment* const g_environment = static_cast<ApplicationEnvironment*>(
    testing::AddGlobalTestEnvironment(new ApplicationEnvironment));

} // namespace

QApplication& application() {
    return g_environment->app();
}

namespace {

// A window that counts the close events it is sent.
class CloseCounter final : public QWidget {
public:
    int closes = 0;

protected:
    // The base handler accepts the event, so the window is hidden after it is counted. The probe
    // relies on both effects.
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        QWidget::closeEvent(event);
    }
};

// Returns the reason for the first check that fails, or an empty string when timers fire and a
// close arrives. Needs a QApplication to exist already, as it creates a widget.
std::string probeWindowSystem() {
    CloseCounter window;
    window.resize(40, 30);
    window.show();
    QCoreApplication::processEvents();
    bool fired = false;
    // A 1 ms timer gets up to 2 seconds to fire. The loop polls processEvents() under a steady
    // clock because exec() could block for good if timers never fire.
    QTimer::singleShot(1, [&fired] { fired = true; });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!fired && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!fired)
        return "the event loop's timers never fire";
    window.close();
    if (window.closes == 0 || window.isVisible())
        return "closing a window sends it no close event";
    return {};
}

} // namespace

const std::string& windowSystemGap() {
    // The static makes the probe run once for the whole program; later calls return the stored
    // text. application() comes first because the probe's window needs it.
    static const std::string gap = [] {
        application();
        const std::string what = probeWindowSystem();
        // An empty result must stay empty, without the prefix, because BW_NEEDS_WINDOW_SYSTEM()
        // decides by empty().
        return what.empty() ? what
                            : "the window system cannot serve this test here: " + what +
                                  " (under Wine, run with DISPLAY naming an X server)";
    }();
    return gap;
}

// Returns at once, so it has to be called before the action that opens the dialog. The polling
// then runs inside the dialog's own event loop, while the test is blocked in that action. One
// deadline covers both finding the dialog and seeing it close.
void answerNextDialog(std::function<void(QWidget&)> answer, std::chrono::milliseconds deadline) {
    auto* poll = new QTimer(&application());
    poll->setInterval(5);
    const auto end = std::chrono::steady_clock::now() + deadline;
    // The dialog once answered: watched until it has closed, since an answer that does not
    // close it would hold the test as surely as no answer.
    auto answered = std::make_shared<QPointer<QWidget>>();
    // Kept apart from the QPointer, which turns null when the dialog is destroyed: this flag tells
    // a dialog that was answered and is gone from one that was never found. Both are shared
    // pointers so that the non-mutable lambda can change them.
    auto done = std::make_shared<bool>(false);
    QObject::connect(
        poll, &QTimer::timeout, [poll, end, deadline, answered, done, answer = std::move(answer)] {
            // deleteLater() and not delete, because this runs inside the timer's own timeout
            // signal.
            const auto stop = [poll] {
                poll->stop();
                poll->deleteLater();
            };
            if (!*done) {
                if (QWidget* dialog = QApplication::activeModalWidget()) {
                    *done = true;
                    *answered = dialog;
                    // The flag is set before this call, so the answer runs at most once. Whether
                    // it closed the dialog is judged on a later tick.
                    answer(*dialog);
                    return;
                }
            } else if (!*answered || !(*answered)->isVisible()) {
                // The normal end: the dialog was destroyed, which clears the QPointer, or it is
                // hidden.
                stop();
                return;
            }
            if (std::chrono::steady_clock::now() < end)
                return;
            stop();
            // Past the deadline with the answer given: the visible windows are listed to show what
            // is holding the test, and then only the answered dialog is rejected, if it is a
            // QDialog.
            if (*done) {
                std::string windows;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible())
                        windows += std::string(" [") + w->metaObject()->className() + " \"" +
                                   w->windowTitle().toStdString() + "\"]";
                ADD_FAILURE() << "the answered dialog was still open after " << deadline.count()
                              << " ms; open:" << windows;
                if (auto* open = qobject_cast<QDialog*>(answered->data()))
                    open->reject();
                return;
            }
            // No modal widget was ever seen, so there is no particular dialog to close and each
            // visible QDialog is rejected.
            ADD_FAILURE() << "no modal dialog to answer within " << deadline.count() << " ms";
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* open = qobject_cast<QDialog*>(w); open && open->isVisible())
                    open->reject();
        });
    poll->start();
}

// Returns without waiting for anyone. Without a form both state flags stay false, which also holds
// for a message shown while Form1 is still being constructed, since makeForm() sets the pointer
// afterwards.
void FakeMessages::show(const std::string& text, MessageIcon icon, const std::string& title) {
    ShownMessage m{text, icon, title, false, false};
    if (form) {
        m.progressVisible = form->progressWindow().isVisible();
        m.mainEnabled = form->isEnabled();
    }
    shown.push_back(m);
}

// The request is recorded even when no answer is queued. Answers are used up in the order they
// were pushed.
std::string FakeInput::ask(const std::string& prompt, const std::string& title,
                           const std::string& prefilled) {
    asked.push_back({prompt, title, prefilled});
    if (answers.empty())
        return {};
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
}

// A queued nullopt and an empty queue give the same result; the number of starts shows how often
// the picker was opened.
std::optional<std::string> FakeFolders::pickFolder(const std::string& startFolder) {
    starts.push_back(startFolder);
    if (answers.empty())
        return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
}

// Each call adds one entry to both lists, so the same index in asked and starts describes the same
// call.
std::optional<std::string> FakeFiles::openFile(const std::string& title, const std::string& filter,
                                               const std::string& startFolder) {
    asked.emplace_back(title, filter);
    starts.push_back(startFolder);
    if (answers.empty())
        return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
}

void WizardTest::SetUp() {
    application();
    ASSERT_TRUE(m_temp.made());
    m_root = m_temp.path();
    m_program = m_root / "wizard program";
    fs::create_directories(m_program / "bin");
    // The stand-in builder keeps the package script as captured.pkg, so a test can read what
    // the run wrote into it, and builds it as the real package builder does.
    planBuilder("capture\nmakesis\n");
}

// A failed ASSERT returns from this helper only; a calling test carries on unless it checks for a
// fatal failure itself.
void WizardTest::planBuilder(const std::string& plan) {
    ASSERT_TRUE(testsupport::installStandIn(m_program / "bin", plan)) << m_program;
}

// make_preferred() changes the path in place, hence the copy. On Windows it turns "/" into "\";
// elsewhere it changes nothing.
std::string nativeText(const fs::path& path) {
    return testsupport::utf8Of(fs::path(path).make_preferred());
}

// The separator is added without a check, so a path that already ends in one would get two.
std::string folderText(const fs::path& path) {
    return nativeText(path) + testsupport::kSeparator;
}

// Destroys the window while the fakes it points to are still alive. A test that never made a form
// has nothing to reset.
void WizardTest::TearDown() {
    m_form.reset();
}

void WizardTest::makeForm(const std::optional<std::string>& languageFile) {
    if (languageFile)
        writeFile(m_program / "bin" / "languages.bwl", *languageFile);
    Form1Dialogs dialogs;
    dialogs.messages = &m_messages;
    dialogs.input = &m_input;
    dialogs.folders = &m_folders;
    dialogs.files = &m_files;
    dialogs.timer = &m_timer;
    dialogs.stateFolder = nativeText(m_root / "state");
    // Reads m_passphrase when called, so a test may set it after makeForm().
    dialogs.passphrase = [this](const std::string& keyPath) {
        m_passphraseAsked.push_back(keyPath);
        return m_passphrase;
    };
    m_form = std::make_unique<Form1>(nativeText(m_program), dialogs, [this] { ++m_quits; });
    // Can only be set once the form exists; from here on each recorded message carries the
    // windows' state.
    m_messages.form = m_form.get();
    m_form->show();
    QCoreApplication::processEvents();
}

// If the list is empty the ASSERT leaves before the window is built, and m_form stays null.
void WizardTest::makeForm() {
    const std::string content = testsupport::readFile(BW_BIN_DIR "/languages.bwl");
    ASSERT_FALSE(content.empty()) << "the built program folder has no language list";
    makeForm(content);
}

// An absolute path is used as it is; makeForm() relies on this to write into the bin folder.
fs::path WizardTest::writeFile(const fs::path& relative, const std::string& content) {
    fs::path p = relative.is_absolute() ? relative : m_root / relative;
    testsupport::writeFile(p, content);
    return p;
}

fs::path WizardTest::folder(const fs::path& relative) {
    fs::path p = m_root / relative;
    fs::create_directories(p);
    return p;
}

// The answer must be queued before the click, because the click runs the button's handler before
// it returns. An answer nobody takes would go to the next folder dialog instead.
void WizardTest::chooseProject(const fs::path& path) {
    m_folders.answers.push_back(nativeText(path));
    QTest::mouseClick(control<QPushButton>("cmdBrowse"), Qt::LeftButton);
}

void WizardTest::chooseDestination(const fs::path& path) {
    m_folders.answers.push_back(nativeText(path));
    QTest::mouseClick(control<QPushButton>("cmdDestFol"), Qt::LeftButton);
}

// If the click leaves the timer off, the loop is skipped and the final check passes, so a test of
// a refused build must look at the messages.
void WizardTest::build() {
    QTest::mouseClick(control<QPushButton>("cmdDo"), Qt::LeftButton);
    // The builder runs as a process of its own: tick until the finishing step has switched
    // Timer1 off. The bound only keeps a hanging run from hanging the test.
    for (int i = 0; i < 6000 && m_timer.isEnabled(); ++i) {
        // 6000 passes with a 10 ms sleep give the run at least 60 seconds.
        m_timer.tick();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(m_timer.isEnabled()) << "the finishing step never ran";
}

// Reads the progress window's List1, not the main window's control of the same name. Needs
// makeForm() to have run.
std::vector<std::string> WizardTest::progressLines() const {
    std::vector<std::string> lines;
    const QListWidget* list = m_form->progressWindow().List1;
    for (int i = 0; i < list->count(); ++i)
        lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

std::vector<std::string> WizardTest::fileListEntries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < control<QListWidget>("List1")->count(); ++i)
        entries.push_back(control<QListWidget>("List1")->item(i)->text().toStdString());
    return entries;
}

} // namespace bw::testsupport
