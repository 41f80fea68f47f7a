// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/files.h"

#include <string>
#include <vector>

namespace bw::packagingtest {

struct CommandResult {
    int status = -1;    // the exit status, or -1 when the command did not end normally
    std::string output; // standard output, and standard error where the command line sends it
};

// Runs `command` through /bin/sh and collects its standard output.
CommandResult runCommand(const std::string& command);

// `text` in single quotes for /bin/sh.
std::string shellQuoted(const std::string& text);

// Whether `program` is found on the PATH.
bool onPath(const std::string& program);

using testsupport::readFile;
using testsupport::writeFile;

// The option names ("-x", "--drive") that begin the option lines of a usage text: lines that
// start with two spaces and "-" (deeper lines continue the text of an option).
std::vector<std::string> usageOptions(const std::string& usage);

// The option names of a manual page in roff: the first word of every tagged paragraph (.TP)
// of its OPTIONS section, with roff's "\-" read as "-".
std::vector<std::string> manPageOptions(const std::string& roff);

} // namespace bw::packagingtest
