// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/endsignals.h"

#include <atomic>
#include <csignal>
#include <windows.h>

namespace bw::platform {

namespace {

// Only this is touched by the handler, which the system runs on a thread of its own.
std::atomic<int> s_endSignal{0};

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
    default:
        return FALSE; // closing the console, logging off: the system ends the program anyway
    }
    int none = 0;
    s_endSignal.compare_exchange_strong(none, signal);
    return TRUE;
}

} // namespace

struct EndSignals::Saved {};

EndSignals::EndSignals() : m_saved(std::make_unique<Saved>()) {
    s_endSignal = 0;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

EndSignals::~EndSignals() {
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
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace bw::platform
