// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "buildrun/host.h"
#include "platform/endsignals.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace bw::cli {

// The build run's host on a console: progress lines and information messages on `out`,
// critical messages on `err` prefixed "error: ". There are no windows: their operations do
// nothing.
class ConsoleHost final : public BuildHost {
public:
    ConsoleHost(std::ostream& out, std::ostream& err, const platform::EndSignals& signals);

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
    // A script or CI job would rather wait than fail.
    bool waitsForBusyWorkFolder() const override { return true; }

    bool timerEnabled() const { return m_timerEnabled; }
    // Whether any critical message was shown: a failed check, the error block or a failed build.
    bool sawCritical() const { return m_sawCritical; }

private:
    std::ostream& m_out;
    std::ostream& m_err;
    const platform::EndSignals& m_signals;
    int m_endSignal = 0;
    bool m_timerEnabled = false;
    bool m_sawCritical = false;
};

// A message box's text as console lines: CR LF and a lone CR become a newline.
std::string consoleText(const std::string& text);

} // namespace bw::cli
