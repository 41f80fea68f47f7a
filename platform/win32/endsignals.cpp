// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/endsignals.h"

#include <atomic>
#include <csignal>
#include <windows.h>

namespace bw::platform {

namespace {

// Only these are touched by the handler, which the system runs on a thread of its own.
std::atomic<int> s_endSignal{0};
std::atomic<bool> s_cleanedUp{false};

// The system ends the program once the handler of a closing console returns, and at the
// latest after five seconds: until then the handler holds it, so that the program can end
// its builder and clean up as on SIGTERM.
constexpr DWORD kCloseGrace = 4500;
constexpr DWORD kClosePoll = 20;

// Answering TRUE keeps the default handler, which would end the program at once, from running.
BOOL WINAPI onConsoleEvent(DWORD event) {
    int signal = 0;
    switch (event) {
    case CTRL_C_EVENT:
        signal = SIGINT;
        break;
    case CTRL_BREAK_EVENT:
        signal = SIGBREAK;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        signal = SIGTERM;
        break;
    default:
        return FALSE;
    }
    int none = 0;
    s_endSignal.compare_exchange_strong(none, signal);
    if (signal == SIGTERM) {
        for (DWORD waited = 0; waited < kCloseGrace && !s_cleanedUp; waited += kClosePoll) {
            Sleep(kClosePoll);
        }
    }
    return TRUE;
}

} // namespace

struct EndSignals::Saved {};

EndSignals::EndSignals() : m_saved(std::make_unique<Saved>()) {
    s_endSignal = 0;
    s_cleanedUp = false;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

EndSignals::~EndSignals() {
    s_cleanedUp = true; // a closing console may go now
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

int EndSignals::pending() const {
    return s_endSignal;
}

std::string EndSignals::nameOf(int signal) {
    switch (signal) {
    case SIGINT:
        return "Ctrl-C";
    case SIGBREAK:
        return "Ctrl-Break";
    case SIGTERM:
        return "closing the console";
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace bw::platform
