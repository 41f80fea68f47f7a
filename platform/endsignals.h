// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

namespace bw::platform {

// Catches the console's requests to end the program while it lives (Ctrl-C, SIGTERM and SIGHUP,
// a closed terminal, on POSIX; Ctrl-C, Ctrl-Break and the console's closing on Windows, the
// last reported as SIGTERM), so that the program can end what it started and clean up instead
// of dying half-way. The previous handling comes back when it is destroyed; on Windows a
// closing console is held until then (at most about four seconds). One at a time.
class EndSignals {
public:
    EndSignals();
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // The signal number of the first request that arrived, or 0.
    int pending() const;

    // How a user would name the request: "Ctrl-C", "SIGTERM", "SIGHUP".
    static std::string nameOf(int signal);

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

} // namespace bw::platform
