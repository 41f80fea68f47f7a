// SPDX-License-Identifier: GPL-3.0-or-later
// Secrets on Windows: a line from a C runtime descriptor, and a console line read without echo.
#include "fileio/secret.h"

#include "fileio/secret_parts.h"
#include "text/encoding.h"

#include <cerrno>
#include <cstdio>
#include <io.h>
#include <system_error>
#include <windows.h>

namespace bw::fileio {

namespace {

// The console's mode while echo is off, for the handler to put back.
HANDLE s_console = nullptr;
DWORD s_savedMode = 0;

// The system calls this on a thread of its own, so the console and its mode come from the two
// globals. FALSE hands the event on to the next handler.
BOOL WINAPI onConsoleEnd(DWORD) {
    SetConsoleMode(s_console, s_savedMode);
    return FALSE; // the program ends as it would have
}

} // namespace

bool readDescriptorLine(int fd, std::size_t limit, std::string& line, std::string& error) {
    const secret::NextByte next = [fd](char& byte, int& failure) {
        const int got = _read(fd, &byte, 1);
        // Copied after successful reads too, which does no harm: readLine looks at it only when
        // the result is negative.
        failure = errno;
        return got;
    };
    return secret::readLine(next, "descriptor " + std::to_string(fd), limit, line, error);
}

bool inputIsTerminal() {
    DWORD mode = 0;
    // The call succeeds only on a console handle, so a pipe or a redirected file gives false.
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool readHiddenLine(const std::string& prompt, std::size_t limit, std::string& line,
                    std::string& error) {
    line.clear();
    const HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    if (!GetConsoleMode(console, &saved)) {
        error = "standard input is not a terminal";
        return false;
    }
    // The order matters: the globals are filled before the handler can run, and the handler is in
    // place before echo goes off, so an interruption finds the right mode to restore.
    s_console = console;
    s_savedMode = saved;
    SetConsoleCtrlHandler(onConsoleEnd, TRUE);
    // Line input makes each read wait for Enter, and processed input keeps Ctrl+C a signal instead
    // of a typed character.
    const DWORD quiet = (saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT;
    if (!SetConsoleMode(console, quiet)) {
        SetConsoleCtrlHandler(onConsoleEnd, FALSE);
        error = "the console cannot hide what is typed";
        return false;
    }
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    std::u16string typed;
    bool ended = false;
    bool failed = false;
    for (;;) {
        wchar_t c = 0;
        DWORD got = 0;
        if (!ReadConsoleW(console, &c, 1, &got, nullptr)) {
            failed = true;
            break;
        }
        // An end of input after some characters closes the line; only one with nothing typed
        // counts as a failure.
        if (got == 0) {
            ended = typed.empty();
            break;
        }
        if (c == L'\n') {
            break;
        }
        // One unit beyond the limit is kept, enough to show that a line is too long and to hold
        // the CR: with limit 8, eight ASCII letters and CR fill nine units, and eight bytes
        // remain.
        if (typed.size() <= limit) { // the rest is read, so that it stays off the console
            typed.push_back(static_cast<char16_t>(c));
        }
    }
    SetConsoleMode(console, saved);
    SetConsoleCtrlHandler(onConsoleEnd, FALSE);
    // The user's Enter was not echoed, so the cursor is moved to a new line here.
    std::fputs("\n", stderr);
    if (!typed.empty() && typed.back() == u'\r') {
        typed.pop_back();
    }
    line = sis::toUtf8(typed);
    if (failed) {
        error = "the console cannot be read";
    } else if (ended) {
        error = "the input ended before a line came";
    } else if (line.size() > limit) {
        error = "the line is longer than " + std::to_string(limit) + " bytes";
    } else {
        return true;
    }
    line.clear();
    return false;
}

} // namespace bw::fileio
