// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// What the secret readers of the two systems share.
namespace bw::fileio::secret {

// Gives the next byte: 1 with the byte, 0 at the end of the input, or -1 with the errno.
using NextByte = std::function<int(char& byte, int& error)>;

// Reads one line through `next`, its end (LF or CR LF) taken off. False with "NAME: reason"
// when reading failed, nothing came, or the line is longer than `limit`; `line` is then empty.
bool readLine(const NextByte& next, const std::string& name, std::size_t limit, std::string& line,
              std::string& error);

} // namespace bw::fileio::secret
