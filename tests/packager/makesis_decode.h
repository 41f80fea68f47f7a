// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small decoder of what makesis writes, independent of the package reader, so that the
// builder's tests do not trust the code of the other side.

#include "packager/sis6/format.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bw::sis::test {

// A folder of its own for one test, removed afterwards.
struct TempDir {
    testsupport::TempFolder folder;
    std::filesystem::path path;
    // The folder is declared before the path because members are initialised in declaration order
    // and the path is read from the folder.
    explicit TempDir(const std::string& name) : folder("bw-makesis-" + name), path(folder.path()) {}
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

using testsupport::readBytes;
using testsupport::writeFile;

// Bounds-checked little-endian reads. It refers to the caller's bytes without owning them, so they
// must outlive it. A read past the end gives a marker value instead of failing, and the test's
// comparison then shows it.
struct View {
    const std::vector<std::uint8_t>& bytes;
    // The low byte comes first: 34 12 reads as 0x1234.
    std::uint32_t u16(std::size_t at) const {
        return at + 2 <= bytes.size() ? std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8
                                      : 0xDEADu;
    }
    std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
    // The bytes of a (length, pointer) pair stored at `at`.
    std::vector<std::uint8_t> text(std::size_t at) const { return slice(u32(at + 4), u32(at)); }
    // The pointer is checked first so that the subtraction cannot wrap, which adding pointer and
    // length could. With 10 bytes, pointer 8 and length 3, 3 exceeds the 2 bytes left and the
    // marker comes back.
    std::vector<std::uint8_t> slice(std::size_t ptr, std::size_t len) const {
        if (ptr > bytes.size() || len > bytes.size() - ptr)
            return {0xBA, 0xD0};
        return {bytes.begin() + static_cast<std::ptrdiff_t>(ptr),
                bytes.begin() + static_cast<std::ptrdiff_t>(ptr + len)};
    }
};

struct FileRecord {
    std::uint32_t fileType = 0, details = 0;
    std::vector<std::uint8_t> source, destination, mime;
    // These three lists and the data run in parallel: entry i of each describes the same stored
    // file.
    std::vector<std::uint32_t> stored, pointers, original;
    std::vector<std::vector<std::uint8_t>> data;
};

struct Decoded {
    std::vector<std::uint32_t> header; // every 16-bit field of the first 0x54 bytes
    std::vector<std::uint16_t> languages;
    std::vector<std::uint32_t> recordTypes; // in stored order
    std::vector<FileRecord> files;          // the file records, in stored order
    std::vector<std::vector<std::uint8_t>> names;
};

// ASCII text as the UTF-16 LE bytes the package stores.
inline std::vector<std::uint8_t> wide(const std::string& s) {
    std::vector<std::uint8_t> out;
    for (const char c : s) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

inline Decoded decode(const std::vector<std::uint8_t>& bytes) {
    const View v{bytes};
    Decoded d;
    for (std::size_t at = 0; at < off::kReserved; at += 2)
        d.header.push_back(v.u16(at));
    const std::uint32_t n = v.u16(off::kLanguageCount);
    for (std::uint32_t i = 0; i < n; ++i)
        d.languages.push_back(static_cast<std::uint16_t>(v.u16(v.u32(off::kLanguagesPtr) + 2 * i)));
    std::size_t at = v.u32(off::kRecordsPtr);
    // The size test ends the walk when a bad length or pointer leads past the data, even if the
    // count promises more records.
    for (std::uint32_t r = 0; r < v.u16(off::kRecordCount) && at < bytes.size(); ++r) {
        const std::uint32_t type = v.u32(at);
        d.recordTypes.push_back(type);
        if (type == 0 || type == 1) {
            // Type 0 stores one file, type 1 one for each language. The lengths, pointers and
            // original sizes are three arrays of k words from offset 28. For k = 2 they start at
            // 28, 36 and 44, the MIME pair is at 52 and the record ends at 60.
            const std::size_t k = type == 0 ? 1 : n;
            FileRecord f;
            f.fileType = v.u32(at + 4);
            f.details = v.u32(at + 8);
            f.source = v.text(at + 12);
            f.destination = v.text(at + 20);
            for (std::size_t i = 0; i < k; ++i) {
                f.stored.push_back(v.u32(at + 28 + 4 * i));
                f.pointers.push_back(v.u32(at + 28 + 4 * k + 4 * i));
                f.original.push_back(v.u32(at + 28 + 8 * k + 4 * i));
                f.data.push_back(v.slice(f.pointers.back(), f.stored.back()));
            }
            f.mime = v.text(at + 28 + 12 * k);
            d.files.push_back(std::move(f));
            at += 36 + 12 * k;
        } else if (type == 2) {
            // Each option has a (length, pointer) pair for each language. Three options in two
            // languages take 8 + 48 + 16 = 72 bytes.
            at += 8 + 8 * n * v.u32(at + 4) + 16;
        } else if (type == 3 || type == 4) {
            at += 8 + v.u32(at + 4);
        } else {
            at += 4;
        }
    }
    // The name table holds all n lengths first and then all n pointers, so the pointer for
    // language i lies 4 * n bytes after its length.
    for (std::uint32_t i = 0; i < n; ++i)
        d.names.push_back(v.slice(v.u32(v.u32(off::kNamesPtr) + 4 * n + 4 * i),
                                  v.u32(v.u32(off::kNamesPtr) + 4 * i)));
    return d;
}

// The offset is a byte offset as in the format: even, and below the end of the decoded header, as
// nothing checks it here.
inline std::uint32_t headerField(const Decoded& d, std::uint32_t offset) {
    return d.header[offset / 2];
}
// Joins two neighbouring fields, low half first: offset 0x10 takes entries 8 and 9.
inline std::uint32_t headerWord(const Decoded& d, std::uint32_t offset) {
    return d.header[offset / 2] | d.header[offset / 2 + 1] << 16;
}

} // namespace bw::sis::test
