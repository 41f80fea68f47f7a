// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/sis6/reader.h"

#include <cstdint>
#include <string>

// The steps of reading a package that look at the file bodies and the file as a whole.
namespace bw::sis::detail {

// "offset 0x…: what", the form of every reader message.
std::string at(std::uint64_t offset, const std::string& what);

// Checks every file body of a decoded package and the file's checksum, adding what is wrong to
// `result.problems` in record order, the checksum last, and setting the computed checksum.
// Each distinct body is inflated once, on up to `threads` threads (0: every core), so the
// work is bounded by the size of the file however many records name one body.
void checkData(ByteSource& source, ReadResult& result, unsigned threads);

} // namespace bw::sis::detail
