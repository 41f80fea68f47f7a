#include "cli/consolehost.h"

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace bw::cli {

namespace {

// Only this is touched by the handler; everything else reads it between steps.
volatile std::sig_atomic_t s_endSignal = 0;

extern "C" void onEndSignal(int signal) {
    if (s_endSignal == 0) {
        s_endSignal = signal;
    }
}

#ifdef _WIN32
// Runs on a thread of its own that the system starts; answering TRUE keeps the default
// handler, which would end the program at once, from running.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        onEndSignal(SIGINT);
        return TRUE;
    case CTRL_BREAK_EVENT:
        onEndSignal(SIGBREAK);
        return TRUE;
    default:
        return FALSE;
    }
}
#endif

} // namespace

#ifdef _WIN32
EndSignals::EndSignals() {
    s_endSignal = 0;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

EndSignals::~EndSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}
#else
EndSignals::EndSignals() {
    s_endSignal = 0;
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &m_oldInt);
    sigaction(SIGTERM, &action, &m_oldTerm);
}

EndSignals::~EndSignals() {
    sigaction(SIGINT, &m_oldInt, nullptr);
    sigaction(SIGTERM, &m_oldTerm, nullptr);
}
#endif

int EndSignals::pending() const {
    return s_endSignal;
}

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

ConsoleHost::ConsoleHost(std::ostream& out, std::ostream& err, const EndSignals& signals)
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
        m_out.flush();
        m_err << "error: " << consoleText(text) << std::endl;
    } else {
        m_out << consoleText(text) << std::endl;
    }
}

void ConsoleHost::pause() {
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
