// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileio/secret_parts.h"

#include <system_error>

namespace bw::fileio::secret {

// Pulls bytes one at a time until a line ends; every failure leaves the loop by break, so that the
// code below it empties what was gathered so far.
bool readLine(const NextByte& next, const std::string& name, std::size_t limit, std::string& line,
              std::string& error) {
    line.clear();
    for (;;) {
        char c = 0;
        int failure = 0;
        const int got = next(c, failure);
        if (got < 0) {
            error = name + ": " + std::generic_category().message(failure);
            break;
        }
        // An LF alone still succeeds with an empty line.
        if (got == 0 && line.empty()) {
            error = name + ": ended before a line came";
            break;
        }
        if (got == 0 || c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        // Tested after the line end: with limit 8, LF may follow eight bytes, but a ninth other
        // byte fails.
        if (line.size() == limit) {
            error = name + ": the line is longer than " + std::to_string(limit) + " bytes";
            break;
        }
        line.push_back(c);
    }
    line.clear();
    return false;
}

} // namespace bw::fileio::secret
