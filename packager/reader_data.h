#pragma once

#include "packager/reader.h"

#include <cstdint>
#include <optional>
#include <string>

// The steps of reading a package that look at the file bodies and the file as a whole.
namespace bw::sis::detail {

// "offset 0x…: what", the form of every reader message.
std::string at(std::uint64_t offset, const std::string& what);

// The CRC over the whole file except the checksum field and a signature block; nothing when
// the file cannot be read.
std::optional<std::uint16_t> fileChecksum(ByteSource& source, const decoded::Package& package);

// Checks every file body of a decoded package, adding what is wrong to `result.problems`.
void checkData(ByteSource& source, ReadResult& result);

} // namespace bw::sis::detail
