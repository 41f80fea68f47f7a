// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/endsignals.h"

#include <csignal>
#include <signal.h>

namespace bw::platform {

namespace {

// Only this is touched by the handler; everything else reads it between steps.
volatile std::sig_atomic_t s_endSignal = 0;

extern "C" void onEndSignal(int signal) {
    if (s_endSignal == 0) {
        s_endSignal = signal;
    }
}

} // namespace

struct EndSignals::Saved {
    struct sigaction interrupt {};
    struct sigaction terminate {};
    struct sigaction hangUp {};
};

EndSignals::EndSignals() : m_saved(std::make_unique<Saved>()) {
    s_endSignal = 0;
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &m_saved->interrupt);
    sigaction(SIGTERM, &action, &m_saved->terminate);
    // A closed terminal: the build must end as on SIGTERM, not die with its builder running.
    sigaction(SIGHUP, &action, &m_saved->hangUp);
}

EndSignals::~EndSignals() {
    sigaction(SIGINT, &m_saved->interrupt, nullptr);
    sigaction(SIGTERM, &m_saved->terminate, nullptr);
    sigaction(SIGHUP, &m_saved->hangUp, nullptr);
}

int EndSignals::pending() const {
    return s_endSignal;
}

std::string EndSignals::nameOf(int signal) {
    switch (signal) {
    case SIGINT:
        return "Ctrl-C";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace bw::platform
