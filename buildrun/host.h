#pragma once

#include "platform/clock.h"
#include "platform/direnum.h"
#include "platform/process.h"
#include "platform/ui.h"

#include <cstddef>
#include <string>
#include <vector>

namespace bw {

// What a build run asks of the windows (or of the console twin). The run never shows anything
// itself.
class BuildHost {
public:
    virtual ~BuildHost() = default;

    // The progress window.
    virtual void showProgress() = 0;
    virtual void focusProgress() = 0;
    virtual void addProgressLine(const std::string& line) = 0;
    virtual void hideProgress() = 0;

    // The main window.
    virtual void setMainEnabled(bool enabled) = 0;
    // The rescan replaces the file list with these entries.
    virtual void setFileList(const std::vector<std::string>& entries) = 0;
    virtual void selectFileEntry(std::size_t index) = 0;

    // A modal message box with one OK button; returns when it is dismissed.
    virtual void message(const std::string& text, MessageIcon icon, const std::string& title) = 0;

    // Lets pending events run. Afterwards the run asks isEnding() and, when the program is
    // ending, abandons the run: files closed with what was written, no further step.
    virtual void pause() = 0;
    virtual bool isEnding() const = 0;

    // Timer1: while on, the host calls BuildRun::timerTick() every 700 ms.
    virtual void setTimerEnabled(bool enabled) = 0;
};

// The platform services a run uses, with the program folder (APPPATH, no trailing separator).
struct BuildServices {
    const Clock& clock;
    ProcessLauncher& launcher;
    DirectoryEnumerator& dirs;
    std::string programFolder;
};

} // namespace bw
