#pragma once

#include "buildrun/host.h"

class QListWidget;
class QWidget;

namespace bw {

class frmDebug;

// The build run's host over the two windows: the progress window, the main window's enabled
// state and its file list, the message boxes, the pause and Timer1.
class WindowHost final : public BuildHost {
public:
    WindowHost(QWidget& mainWindow, QListWidget& fileList, frmDebug& progress,
               MessageBoxes& messages, EventPump& pump, Timer& timer);

    void showProgress() override;
    void focusProgress() override;
    // Appends without scrolling the list or selecting the line.
    void addProgressLine(const std::string& line) override;
    void hideProgress() override;

    void setMainEnabled(bool enabled) override;
    void setFileList(const std::vector<std::string>& entries) override;
    void selectFileEntry(std::size_t index) override;

    void message(const std::string& text, MessageIcon icon, const std::string& title) override;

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
    bool m_ending = false;
};

} // namespace bw
