// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/sis9/fields.h"
#include "packager/sis9/model.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

// The Symbian OS 9 package writer.
namespace bw::sis9 {

struct WriteResult {
    bool ok = false;
    std::string error; // the file or limit at fault, with the system's reason
    int line = 0;      // the script line of the file at fault; 0 when no one line is
};

// Reads, hashes and compresses every file (in parallel on `threads` threads, 0 meaning all
// cores, memory bounded by a few buffers per thread), reads the embedded packages, and writes
// the package to a temporary file beside `sisPath` that is then renamed over it. On failure the
// temporary file is removed and an existing `sisPath` is left as it was. The output depends on
// nothing but the package and the contents of its files.
// With `progress`, a line per file tells its sizes once the package is written.
WriteResult writePackage(const Package& package, const std::filesystem::path& sisPath,
                         unsigned threads = 0, std::ostream* progress = nullptr);

// The capability words of an executable from the first bytes of its image header: empty when
// it is no Symbian OS executable image or declares none.
Bytes executableCapabilities(const std::uint8_t* head, std::size_t size);

} // namespace bw::sis9
