// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

namespace bw::platform {

// Catches the console's requests to end the program (Ctrl-C and SIGTERM on POSIX) while it
// lives, so that the program can end what it started and clean up instead of dying half-way.
// The previous handling comes back when it is destroyed. One at a time.
class EndSignals {
public:
    EndSignals();
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // The signal number of the first request that arrived, or 0.
    int pending() const;

    // How a user would name the request: "Ctrl-C", "SIGTERM".
    static std::string nameOf(int signal);

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

} // namespace bw::platform
