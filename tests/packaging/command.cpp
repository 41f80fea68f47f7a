// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/packaging/command.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <sys/wait.h>

namespace bw::packagingtest {

namespace {

// Runs shell commands for the packaging tests and extracts option names from help texts and roff
// pages. runCommand is where a process is started; onPath asks it about a program, with the name
// quoted by shellQuoted. The two option readers go line by line, cut each name with leadingOption
// and end here, so their lists can be compared whatever the order or repetition in the texts.
std::vector<std::string> sortedUnique(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    // unique drops only equal neighbours, so the sort has to come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The option name at the start of `text`: "-" or "--" and letters, digits and "-".
std::string leadingOption(const std::string& text) {
    std::size_t end = 0;
    while (end < text.size() && text[end] == '-') {
        ++end;
    }
    if (end == 0 || end > 2) {
        return {};
    }
    // Stops at the first other character: "--help=x" gives "--help" and "-x DIR" gives "-x". The
    // cast is needed because isalnum is undefined for negative char values.
    while (end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '-')) {
        ++end;
    }
    return text.substr(0, end);
}

} // namespace

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    // Appends by count, so zero bytes in the output survive. Reading to the end before pclose lets
    // the command finish writing.
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.output.append(buffer.data(), got);
    }
    const int status = pclose(pipe);
    // A failed pclose or a shell ended by a signal leaves the status at -1.
    if (status != -1 && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

bool onPath(const std::string& program) {
    return runCommand("command -v " + shellQuoted(program) + " >/dev/null 2>&1").status == 0;
}

std::vector<std::string> usageOptions(const std::string& usage) {
    std::vector<std::string> names;
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) {
        // rfind from position 0 tests only the start of the line. A third space, as on
        // continuation lines, fails it.
        if (line.rfind("  -", 0) != 0) {
            continue;
        }
        const std::string name = leadingOption(line.substr(2));
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return sortedUnique(names);
}

std::vector<std::string> manPageOptions(const std::string& roff) {
    std::vector<std::string> names;
    std::istringstream lines(roff);
    bool inOptions = false;
    bool tagNext = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".SH", 0) == 0) {
            inOptions = line.find("OPTIONS") != std::string::npos;
            // A tag still awaited must not carry over into the next section.
            tagNext = false;
            continue;
        }
        if (!inOptions) {
            continue;
        }
        if (line.rfind(".TP", 0) == 0) {
            tagNext = true;
            continue;
        }
        if (!tagNext) {
            continue;
        }
        // Only the one line after .TP is the tag; the text below it may mention other options.
        tagNext = false;
        // The tag line: a font macro (.B, .BI, .BR) and the option, "\-" standing for "-".
        const std::size_t space = line.find(' ');
        std::string word = space == std::string::npos ? line : line.substr(space + 1);
        std::string plain;
        for (std::size_t i = 0; i < word.size(); ++i) {
            // Drops the backslash alone; the "-" is copied on the next round, so "\-\-dest"
            // becomes "--dest".
            if (word[i] == '\\' && i + 1 < word.size() && word[i + 1] == '-') {
                continue;
            }
            plain += word[i];
        }
        const std::string name = leadingOption(plain);
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return sortedUnique(names);
}

} // namespace bw::packagingtest
