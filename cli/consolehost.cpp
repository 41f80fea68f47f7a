// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/consolehost.h"

namespace bw::cli {

// Writes the build run's messages and progress lines to two streams and remembers whether a
// critical message was shown and how the timer was last set. Message text passes through
// consoleText, which turns "a\r\nb\rc" into three lines; progress lines are written as they come.
// The window operations have empty bodies.
std::string consoleText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

ConsoleHost::ConsoleHost(std::ostream& out, std::ostream& err, const platform::EndSignals& signals)
    : m_out(out), m_err(err), m_signals(signals) {}

void ConsoleHost::showProgress() {}

void ConsoleHost::focusProgress() {}

void ConsoleHost::addProgressLine(const std::string& line) {
    // Flushed at once: a CI log shows how far a build got even when it hangs or is killed.
    m_out << line << std::endl;
}

void ConsoleHost::hideProgress() {}

void ConsoleHost::setMainEnabled(bool /*enabled*/) {}

void ConsoleHost::setFileList(const std::vector<std::string>& /*entries*/) {}

void ConsoleHost::selectFileEntry(std::size_t /*index*/) {}

void ConsoleHost::message(const std::string& text, MessageIcon icon, const std::string& /*title*/) {
    if (icon == MessageIcon::Critical) {
        m_sawCritical = true;
        // What is still buffered on m_out goes out first, so the error comes after it when both
        // streams share a terminal.
        m_out.flush();
        m_err << "error: " << consoleText(text) << std::endl;
    } else {
        m_out << consoleText(text) << std::endl;
    }
}

void ConsoleHost::pause() {
    // The first signal seen is kept; later calls do not replace it.
    if (m_endSignal == 0) {
        m_endSignal = m_signals.pending();
    }
}

bool ConsoleHost::isEnding() const {
    return m_endSignal != 0 || m_signals.pending() != 0;
}

void ConsoleHost::setTimerEnabled(bool enabled) {
    m_timerEnabled = enabled;
}

} // namespace bw::cli
