#pragma once

#include "buildrun/host.h"

#include <cstddef>
#include <ostream>
#include <signal.h>
#include <string>
#include <vector>

namespace bw::cli {

// Catches SIGINT and SIGTERM (on Windows Ctrl-C and Ctrl-Break) while it lives, so that Ctrl-C ends
// a build as "Close all" does instead of killing the program with the run log half written. The
// previous handlers come back when it is destroyed. One at a time.
class EndSignals {
public:
    EndSignals();
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // The signal that arrived first, or 0.
    int pending() const;

private:
#ifndef _WIN32
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
#endif
};

// The build run's host on a console: progress lines and information messages on `out`,
// critical messages on `err` prefixed "error: ". There are no windows: their operations do
// nothing.
class ConsoleHost final : public BuildHost {
public:
    ConsoleHost(std::ostream& out, std::ostream& err, const EndSignals& signals);

    void showProgress() override;
    void focusProgress() override;
    void addProgressLine(const std::string& line) override;
    void hideProgress() override;
    void setMainEnabled(bool enabled) override;
    void setFileList(const std::vector<std::string>& entries) override;
    void selectFileEntry(std::size_t index) override;
    void message(const std::string& text, MessageIcon icon, const std::string& title) override;
    void pause() override;
    bool isEnding() const override;
    void setTimerEnabled(bool enabled) override;

    bool timerEnabled() const { return m_timerEnabled; }
    // Whether any critical message was shown: a failed check, the error block or a failed build.
    bool sawCritical() const { return m_sawCritical; }

private:
    std::ostream& m_out;
    std::ostream& m_err;
    const EndSignals& m_signals;
    int m_endSignal = 0;
    bool m_timerEnabled = false;
    bool m_sawCritical = false;
};

// A message box's text as console lines: CR LF and a lone CR become a newline.
std::string consoleText(const std::string& text);

} // namespace bw::cli
