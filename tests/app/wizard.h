// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fakes for the wizard's dialogs and a fixture that builds Form1 over a temporary program
// folder with the real build pipeline and a stand-in package builder.

#include "app/form1.h"
#include "controls.h"
#include "platform/ui.h"
#include "tests/support/casename.h"
#include "tests/support/tempfolder.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class QApplication;

namespace bw::testsupport {

namespace {
// In the unnamed namespace of each test file, where the rows are declared.
using testsupport::PrintTo;
} // namespace

// A path as the program writes it: UTF-8 with the native separator; a folder as the boxes show
// it, with a separator at the end.
std::string nativeText(const std::filesystem::path& path);
std::string folderText(const std::filesystem::path& path);

// The one QApplication of the test program, on the offscreen platform.
QApplication& application();

// Why the window system here cannot deliver what some tests wait for (timer events, close
// events, activation), or empty when it can. Under Wine without a display, Win32 windows
// cannot be created, and Qt's event loop on Windows needs one for its timers.
const std::string& windowSystemGap();

// Skips a test that waits for the window system, saying why, where it cannot deliver.
#define BW_NEEDS_WINDOW_SYSTEM()                                                                   \
    do {                                                                                           \
        if (!::bw::testsupport::windowSystemGap().empty())                                         \
            GTEST_SKIP() << ::bw::testsupport::windowSystemGap();                                  \
    } while (false)

// Runs `answer` on the modal dialog that the next call opens, looking for it until the
// deadline. Should none be seen by then, the answer never runs, the test fails, and every
// dialog still open is rejected: a dialog that is never answered must not hold the test.
void answerNextDialog(std::function<void(QWidget&)> answer,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10));

struct ShownMessage {
    std::string text;
    MessageIcon icon;
    std::string title;
    bool progressVisible; // the progress window, at the moment the box was shown
    bool mainEnabled;
};

class FakeMessages final : public MessageBoxes {
public:
    void show(const std::string& text, MessageIcon icon, const std::string& title) override;
    std::vector<ShownMessage> shown;
    Form1* form = nullptr; // to note the windows' state when a box is shown
};

struct InputRequest {
    std::string prompt;
    std::string title;
    std::string prefilled;
};

class FakeInput final : public InputBox {
public:
    std::string ask(const std::string& prompt, const std::string& title,
                    const std::string& prefilled) override;
    std::deque<std::string> answers; // an empty answer is what Cancel gives
    std::vector<InputRequest> asked;
};

class FakeFolders final : public FolderPicker {
public:
    std::optional<std::string> pickFolder(const std::string& startFolder) override;
    std::deque<std::optional<std::string>> answers; // nothing = Cancel
    std::vector<std::string> starts;                // where each dialog opened
};

class FakeFiles final : public FilePicker {
public:
    std::optional<std::string> openFile(const std::string& title, const std::string& filter,
                                        const std::string& startFolder) override;
    std::deque<std::optional<std::string>> answers;
    std::vector<std::pair<std::string, std::string>> asked; // title, filter
    std::vector<std::string> starts;                        // where each dialog opened
};

// Ticks only when the test says so.
class FakeTimer final : public Timer {
public:
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    bool isEnabled() const override { return m_enabled; }
    void setHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
    void tick() {
        if (m_enabled && m_handler)
            m_handler();
    }

private:
    bool m_enabled = false;
    std::function<void()> m_handler;
};

class WizardTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the window; the language list is written first unless `languageFile` is empty.
    void makeForm(const std::optional<std::string>& languageFile);
    void makeForm();

    // Gives the stand-in package builder these steps (tests/support/standin_builder.cpp).
    void planBuilder(const std::string& plan);

    // A file below the temporary area, with its folders.
    std::filesystem::path writeFile(const std::filesystem::path& relative,
                                    const std::string& content);
    std::filesystem::path folder(const std::filesystem::path& relative);

    // Chooses a folder with the project "..." button (or the destination one).
    void chooseProject(const std::filesystem::path& path);
    void chooseDestination(const std::filesystem::path& path);

    // Clicks "Create .sis file" and ticks Timer1 until the finishing step has run.
    void build();
    std::vector<std::string> progressLines() const;
    std::vector<std::string> fileListEntries() const;

    // A control of the main window, by its object name.
    template <class T>
    T* control(const char* name) const {
        return findControl<T>(*m_form, name);
    }

    testsupport::TempFolder m_temp{"bw-app"};
    std::filesystem::path m_root;
    std::filesystem::path m_program; // APPPATH
    FakeMessages m_messages;
    FakeInput m_input;
    FakeFolders m_folders;
    FakeFiles m_files;
    FakeTimer m_timer;
    // The password box's answer (nothing: Cancel) and the keys it was asked for.
    std::optional<std::string> m_passphrase;
    std::vector<std::string> m_passphraseAsked;
    int m_quits = 0;
    std::unique_ptr<Form1> m_form;
};

} // namespace bw::testsupport
