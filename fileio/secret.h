// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

// Reading a secret (a key's passphrase) from where a user can give it without putting it on a
// command line, which every user of the machine may read while the program runs.
namespace bw::fileio {

// Reads one line from the open descriptor `fd` (on Windows a C runtime descriptor, as a
// process inherits it from a parent that started it with one), a byte at a time, so that
// nothing after the line is taken from it. The line end (LF or CR LF) is not part of the line;
// the end of the input ends the line too. False with "descriptor N: reason" when it cannot be
// read, when nothing at all came, or when the line is longer than `limit` bytes.
bool readDescriptorLine(int fd, std::size_t limit, std::string& line, std::string& error);

// Whether standard input is a terminal (a console on Windows).
bool inputIsTerminal();

// Writes `prompt` to standard error and reads one line from the terminal on standard input
// without showing what is typed; the terminal shows typing again afterwards, and also when a
// signal ends the program while it waits. False with the reason when standard input is no
// terminal, the input ended, or the line is longer than `limit` bytes.
bool readHiddenLine(const std::string& prompt, std::size_t limit, std::string& line,
                    std::string& error);

} // namespace bw::fileio
