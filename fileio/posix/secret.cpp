// SPDX-License-Identifier: GPL-3.0-or-later
// Secrets on POSIX: a line from a descriptor, and a terminal line read with its echo off.
#include "fileio/secret.h"

#include "fileio/secret_parts.h"

#include <cerrno>
#include <csignal>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace bw::fileio {

namespace {

// The terminal's settings while echo is off, for the handler to put back.
struct termios s_saved {};
volatile std::sig_atomic_t s_interrupted = 0;
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction s_previous[std::size(kEndSignals)]{};

extern "C" void onSignalWhileHidden(int signal) {
    s_interrupted = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &s_saved);
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
        if (kEndSignals[i] == signal) {
            ::sigaction(signal, &s_previous[i], nullptr);
        }
    }
    // Delivered as before once this returns: the program ends, or its own handler runs.
    ::raise(signal);
}

// A byte at a time, so that nothing after the line is taken; a signal ends the wait only
// when it came while the terminal was hidden.
secret::NextByte bytesOf(int fd, bool stopOnSignal) {
    return [fd, stopOnSignal](char& byte, int& error) {
        for (;;) {
            const ssize_t got = ::read(fd, &byte, 1);
            if (got >= 0) {
                return static_cast<int>(got);
            }
            if (errno != EINTR || (stopOnSignal && s_interrupted != 0)) {
                error = errno;
                return -1;
            }
        }
    };
}

} // namespace

bool readDescriptorLine(int fd, std::size_t limit, std::string& line, std::string& error) {
    return secret::readLine(bytesOf(fd, false), "descriptor " + std::to_string(fd), limit, line,
                            error);
}

bool inputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

bool readHiddenLine(const std::string& prompt, std::size_t limit, std::string& line,
                    std::string& error) {
    line.clear();
    struct termios saved {};
    if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &saved) != 0) {
        error = "standard input is not a terminal";
        return false;
    }
    s_saved = saved;
    s_interrupted = 0;
    struct sigaction action {};
    action.sa_handler = onSignalWhileHidden;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the read returns, and sees that a signal came
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
        ::sigaction(kEndSignals[i], &action, &s_previous[i]);
    }
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
    quiet.c_lflag |= ECHONL | ICANON;
    bool read = false;
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        error = "the terminal cannot hide what is typed";
    } else {
        (void)!::write(STDERR_FILENO, prompt.data(), prompt.size());
        read = secret::readLine(bytesOf(STDIN_FILENO, true), "standard input", limit, line, error);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
        ::sigaction(kEndSignals[i], &s_previous[i], nullptr);
    }
    if (s_interrupted != 0) {
        error = "interrupted";
        line.clear();
        return false;
    }
    return read;
}

} // namespace bw::fileio
