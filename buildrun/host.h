// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/clock.h"
#include "platform/direnum.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "settings/checks.h"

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

    // A modal message box with one OK button; returns when it is dismissed. The text may hold
    // several lines, separated by CR LF. When the copy to the destination fails, the message's
    // first line names the target and, where the system gave a reason (a full disk, a read-only
    // file system, permission denied), its second line is that reason as the system worded it:
    //   "The package could not be copied to /out/Game.sis" CR LF "No space left on device"
    virtual void message(const std::string& text, MessageIcon icon, const std::string& title) = 0;

    // After a failed check's message, with the main window enabled again: the box of the form
    // that the message is about, if any, for the cursor to go there.
    virtual void checkFailedAt(checks::Box box) { (void)box; }

    // Lets pending events run. Afterwards the run asks isEnding() and, when the program is
    // ending, abandons the run: files closed with what was written, no further step.
    virtual void pause() = 0;
    virtual bool isEnding() const = 0;

    // The finishing timer: while on, the host calls BuildRun::timerTick() on every tick (the
    // window every 700 ms; the console twin more often, to notice the builder's end at once).
    virtual void setTimerEnabled(bool enabled) = 0;

    // Another build holds the work folder. True: the run waits for it (pausing, so that the
    // program can still end) after telling the user once with an information message; false:
    // the run ends at once with a critical message that names the folder. The window refuses;
    // the console twin waits.
    virtual bool waitsForBusyWorkFolder() const = 0;
};

// The platform services a run uses, with the program folder (no trailing separator): it holds
// the package builder and the language list in its bin/. The run's work folder (the run log,
// the generated files and the scripts, and the lock) is the program folder when files can be
// created in it and in its bin/, else `stateFolder`.
struct BuildServices {
    const Clock& clock;
    ProcessLauncher& launcher;
    DirectoryEnumerator& dirs;
    std::string programFolder;
    // Empty: the platform's state folder for the user (platform::stateFolder()).
    std::string stateFolder = {};
};

} // namespace bw
