// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/busycursor.h"
#include "buildrun/host.h"

#include <functional>

class QListWidget;
class QWidget;

namespace bw {

class frmDebug;

// The build run's host over the two windows: the progress window, the main window's enabled
// state, busy cursor and file list, the message boxes, the pause and Timer1.
class WindowHost final : public BuildHost {
public:
    WindowHost(QWidget& mainWindow, QListWidget& fileList, frmDebug& progress,
               MessageBoxes& messages, EventPump& pump, Timer& timer);

    // Shows the progress window restored, should the user have minimised it in an earlier run.
    void showProgress() override;
    void focusProgress() override;
    // Appends without scrolling the list or selecting the line.
    void addProgressLine(const std::string& line) override;
    void hideProgress() override;

    // Disabled, the main window shows the busy cursor. Enabled again, it is restored too: a
    // window manager may have minimised it together with the progress window.
    void setMainEnabled(bool enabled) override;
    void setFileList(const std::vector<std::string>& entries) override;
    void selectFileEntry(std::size_t index) override;

    // Every message of a run is its last word: the busy cursor ends before the box shows.
    void message(const std::string& text, MessageIcon icon, const std::string& title) override;
    // The run has ended, also where the main window stays disabled (after the error block).
    void runEnded() { m_busy.setBusy(false); }

    // Puts the cursor in the box that a failed check named, once the main window is enabled.
    void checkFailedAt(checks::Box box) override;
    void setCheckFailedHandler(std::function<void(checks::Box)> handler) {
        m_checkFailed = std::move(handler);
    }

    void pause() override;
    bool isEnding() const override { return m_ending; }
    // From now on the run abandons at its next pause.
    void markEnding() { m_ending = true; }

    void setTimerEnabled(bool enabled) override;
    // A second wizard says so and lets the user try again later.
    bool waitsForBusyWorkFolder() const override { return false; }

private:
    QWidget& m_main;
    QListWidget& m_fileList;
    frmDebug& m_progress;
    MessageBoxes& m_messages;
    EventPump& m_pump;
    Timer& m_timer;
    BusyCursor m_busy;
    bool m_ending = false;
    std::function<void(checks::Box)> m_checkFailed;
};

} // namespace bw
