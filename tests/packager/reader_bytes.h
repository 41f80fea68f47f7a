// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers of the reader's tests, in a namespace of their own so that they never meet the
// builder's test helpers in the same executable. HandPackage lays a package out by hand: enough
// of a writer to make packages the builder never writes (narrow ones, damaged ones) and to test
// the reader on its own.

#include "packager/format/crc.h"
#include "packager/programs/sisinfo.h"
#include "packager/sis6/format.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

namespace bw::sis::readertest {

using ByteVector = std::vector<std::uint8_t>;

// Builds package bytes in memory, patches or widens them, and runs sisinfoMain with its output
// caught in strings. Strings and bodies go into a HandPackage first and come back as length and
// offset pairs, which the record, requisite and name tables then store. finish() joins those
// tables behind the header, writes the section offsets and counts, and ends with the checksum.
// Numbers are stored low byte first: put16 and put32 overwrite bytes that must already exist,
// while add32 grows the vector. A test that patches a finished package calls fixChecksum
// afterwards.
inline void put16(ByteVector& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// put16 keeps just the low 16 bits of its value, so v goes in whole first and its upper half
// second: 0x10203040 is stored as 40 30 20 10.
inline void put32(ByteVector& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v);
    put16(b, at + 2, v >> 16);
}
inline void add32(ByteVector& b, std::uint32_t v) {
    b.resize(b.size() + 4);
    put32(b, b.size() - 4, v);
}

// Recomputes the checksum, so that a test's damage is the only fault.
inline void fixChecksum(ByteVector& b) {
    // The CRC covers bytes 0 to 15, then goes on from byte 18 with the first result as its start
    // value, leaving out bytes 16 and 17. The vector must hold at least 18 bytes, or the unsigned
    // length in the second call wraps round.
    std::uint16_t crc = crc16(b.data(), 16);
    crc = crc16(b.data() + 18, b.size() - 18, crc);
    put16(b, off::kChecksum, crc);
}

// Reads back what put32 stores. Nothing checks bounds: four bytes from `at` must exist.
inline std::uint32_t get32(const ByteVector& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                      (b[at + 3] << 24));
}

// Widens a package whose first record is an options line of one option into one of `options`
// options, the new ones with empty texts (length and pointer zero), laid out in place: big
// lines without a list of them in memory.
inline void widenOptions(ByteVector& b, std::uint32_t options, std::size_t languages) {
    const std::size_t record = get32(b, off::kRecordsPtr);
    // An option takes a length and a pointer, 4 bytes each, per language. Going from 1 to 3
    // options in 2 languages adds 8 * 2 * 2 = 32 bytes. `options` must be at least 1, since the
    // subtraction is unsigned.
    const std::size_t grow = 8 * languages * (std::size_t{options} - 1);
    // The gap opens right after the first option, past the record's type and count (8 bytes) and
    // that option's own texts, so whatever ends the record moves along behind the new options.
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(record + 8 + 8 * languages), grow, 0);
    put32(b, record + 4, options);
    // These sections lie behind the records in the layout of finish(), so their offsets grow with
    // the gap. Languages, strings and bodies lie before it and keep theirs. finish() writes the
    // capabilities pointer just for packages that aren't narrow, so this suits the wide layout.
    for (const std::uint32_t field : {off::kRequisitesPtr, off::kCapabilitiesPtr, off::kNamesPtr}) {
        put32(b, field, get32(b, field) + static_cast<std::uint32_t>(grow));
    }
    fixChecksum(b);
}

inline ByteVector bytesOf(const std::string& s) {
    return ByteVector(s.begin(), s.end());
}

inline ByteVector deflated(const ByteVector& raw) {
    // compressBound gives room for the worst case. compress then writes the real length back into
    // `size`, and the resize cuts off the unused tail.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    ByteVector out(size);
    compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

using TempDir = testsupport::TempFolder;

using testsupport::readBytes;
using testsupport::writeFile;

struct CommandRun {
    int code;
    std::string out, err;
};

// sisinfo with these arguments (without the program name).
inline CommandRun runSisinfo(std::vector<std::string> args) {
    // The name goes in before the pointers are taken: an insertion may move the strings and leave
    // earlier pointers dangling. The pointers stay good during the call because `args` is this
    // function's own copy.
    args.insert(args.begin(), "sisinfo");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    std::ostringstream out, err;
    const int code = sisinfoMain(static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
}

class HandPackage {
public:
    // A length in bytes, not characters, and an offset from the start of the package.
    struct Str {
        std::uint32_t length, pointer;
    };
    // The length as stored, the offset, and the length before deflating; the two lengths are equal
    // when the body is stored as it is.
    struct Body {
        std::uint32_t stored, pointer, original;
    };

    // Release 6 unless `narrow`; strings are UTF-16 when `options` has IU. Release-6 bodies
    // are deflated unless NC is set.
    explicit HandPackage(bool narrow = false, std::uint16_t options = kOptUnicode)
        : m_narrow(narrow), m_options(options) {
        // The zeroed header holds its place from the start, so offsets handed out by here() are
        // already final. finish() fills it in.
        m_file.resize(narrow ? kNarrowHeaderSize : kHeaderSize);
    }

    bool narrow() const { return m_narrow; }

    // A string in the package's width; ASCII, or 8-bit bytes for a narrow package.
    Str text(const std::string& s) {
        // With IU each character gets a zero high byte: "ab" becomes 61 00 62 00, a length of 4.
        ByteVector b;
        for (const char c : s) {
            b.push_back(static_cast<std::uint8_t>(c));
            if ((m_options & kOptUnicode) != 0) {
                b.push_back(0);
            }
        }
        return raw(b);
    }
    Str raw(const ByteVector& b) {
        // The offset is taken before the bytes are appended, so it points at their start.
        const Str s{static_cast<std::uint32_t>(b.size()), here()};
        m_file.insert(m_file.end(), b.begin(), b.end());
        return s;
    }
    // A file body, stored the way the package stores bodies.
    Body body(const ByteVector& content) {
        const bool compress = !m_narrow && (m_options & kOptNoCompress) == 0;
        const ByteVector stored = compress ? deflated(content) : content;
        const Str s = raw(stored);
        return {s.length, s.pointer, static_cast<std::uint32_t>(content.size())};
    }

    void language(std::uint16_t code) { m_languages.push_back(code); }
    void name(const std::string& s) { m_names.push_back(text(s)); }

    // Records go in stored order (install order is the reverse).
    void file(FileType type, std::uint32_t details, Str source, Str destination,
              std::initializer_list<Body> bodies, Str mime = {}) {
        // The first word is 0 for a single body and 1 for any other number. Body fields go in
        // columns: the stored lengths together, then the pointers, then the original lengths. One
        // wide body makes a record of 48 bytes; a narrow one takes 36, having no original length
        // or MIME text.
        add32(m_records, bodies.size() == 1 ? 0 : 1);
        add32(m_records, static_cast<std::uint32_t>(type));
        add32(m_records, details);
        add32(m_records, source.length);
        add32(m_records, source.pointer);
        add32(m_records, destination.length);
        add32(m_records, destination.pointer);
        for (const Body& b : bodies)
            add32(m_records, b.stored);
        for (const Body& b : bodies)
            add32(m_records, b.pointer);
        if (!m_narrow) {
            for (const Body& b : bodies)
                add32(m_records, b.original);
            add32(m_records, mime.length);
            add32(m_records, mime.pointer);
        }
        ++m_recordCount;
    }
    void options(const std::vector<std::vector<Str>>& texts) {
        add32(m_records, static_cast<std::uint32_t>(RecordType::Options));
        add32(m_records, static_cast<std::uint32_t>(texts.size()));
        // Each inner vector is one option and needs a text per language, because the record itself
        // stores only the number of options.
        for (const auto& option : texts) {
            for (const Str& s : option)
                add32(m_records, s.length);
            for (const Str& s : option)
                add32(m_records, s.pointer);
        }
        for (int w = 0; w < 4; ++w)
            add32(m_records, 0xFFFFFFFF);
        ++m_recordCount;
    }
    void condition(RecordType type, const ByteVector& expression) {
        add32(m_records, static_cast<std::uint32_t>(type));
        // The size is in bytes: a lone number() node is three words, so 12.
        add32(m_records, static_cast<std::uint32_t>(expression.size()));
        m_records.insert(m_records.end(), expression.begin(), expression.end());
        ++m_recordCount;
    }
    void plain(RecordType type) {
        add32(m_records, static_cast<std::uint32_t>(type));
        ++m_recordCount;
    }
    void requisite(std::uint32_t uid, std::uint16_t major, std::uint16_t minor, std::uint32_t build,
                   const std::vector<Str>& names) {
        add32(m_requisites, uid);
        // Major sits in the low half and minor in the high half: version 1.2 gives 0x00020001.
        add32(m_requisites, static_cast<std::uint32_t>(major | (minor << 16)));
        add32(m_requisites, build);
        for (const Str& s : names)
            add32(m_requisites, s.length);
        for (const Str& s : names)
            add32(m_requisites, s.pointer);
        ++m_requisiteCount;
    }
    void capability(std::uint32_t key, std::uint32_t value) {
        add32(m_capabilities, key);
        add32(m_capabilities, value);
        ++m_capabilityCount;
    }

    // Expression nodes, pre-order.
    static ByteVector node(ExprType type, std::initializer_list<ByteVector> operands = {}) {
        // The operands arrive already encoded and are appended behind the type word, so nested
        // calls give parent before children.
        ByteVector b;
        add32(b, static_cast<std::uint32_t>(type));
        for (const ByteVector& o : operands)
            b.insert(b.end(), o.begin(), o.end());
        return b;
    }
    static ByteVector number(std::uint32_t v) { return primitive(ExprType::Number, v, 0); }
    static ByteVector attribute(std::uint32_t id) { return primitive(ExprType::Attribute, id, 0); }
    // Not static like its neighbours, because the text has to be placed in this package before the
    // node can point at it.
    ByteVector string(const std::string& s) {
        const Str t = text(s);
        return primitive(ExprType::String, t.length, t.pointer);
    }

    // Header values a test may change at any time before finish().
    struct Fields {
        std::uint32_t uid1 = 0x10203040;
        std::uint16_t type = 0, major = 1, minor = 2, installFiles = 0, drive = '!';
        std::uint32_t build = 3;
    } header;

    ByteVector finish() {
        if (m_languages.empty())
            m_languages.push_back(1);
        // Missing names are filled in before m_file is copied, because name() appends its text to
        // m_file; done later, the pointers would lead outside the strings in `f`.
        while (m_names.size() < m_languages.size())
            name("pkg");
        ByteVector f = m_file;
        const auto pos = [&] { return static_cast<std::uint32_t>(f.size()); };
        const std::uint32_t languages = pos();
        for (const std::uint16_t l : m_languages) {
            f.push_back(static_cast<std::uint8_t>(l));
            f.push_back(static_cast<std::uint8_t>(l >> 8));
        }
        const std::uint32_t records = pos();
        f.insert(f.end(), m_records.begin(), m_records.end());
        const std::uint32_t requisites = pos();
        f.insert(f.end(), m_requisites.begin(), m_requisites.end());
        const std::uint32_t capabilities = pos();
        f.insert(f.end(), m_capabilities.begin(), m_capabilities.end());
        const std::uint32_t names = pos();
        for (const Str& s : m_names)
            add32(f, s.length);
        for (const Str& s : m_names)
            add32(f, s.pointer);
        const std::uint32_t uid2 = m_narrow ? kUid2Narrow : kUid2Release6;
        put32(f, off::kUid1, header.uid1);
        put32(f, off::kUid2, uid2);
        put32(f, off::kUid3, kUid3);
        put32(f, off::kUid4, uidChecksum(header.uid1, uid2, kUid3));
        put16(f, off::kLanguageCount, static_cast<std::uint32_t>(m_languages.size()));
        put16(f, off::kRecordCount, m_recordCount);
        put16(f, off::kRequisiteCount, m_requisiteCount);
        put16(f, off::kInstallFiles, header.installFiles);
        put16(f, off::kInstallDrive, header.drive);
        // A narrow package gets a count of 0 and no capabilities pointer, though pairs that were
        // added still lie in its bytes.
        put16(f, off::kCapabilityCount, m_narrow ? 0 : m_capabilityCount);
        put32(f, off::kInstallerVersion, m_narrow ? 100 : kInstallerVersion);
        put16(f, off::kOptions, m_options);
        put16(f, off::kType, header.type);
        put16(f, off::kMajor, header.major);
        put16(f, off::kMinor, header.minor);
        put32(f, off::kBuild, header.build);
        put32(f, off::kLanguagesPtr, languages);
        put32(f, off::kRecordsPtr, records);
        put32(f, off::kRequisitesPtr, requisites);
        put32(f, off::kNamesPtr, names);
        if (!m_narrow) {
            put32(f, off::kCapabilitiesPtr, capabilities);
        }
        // Last, since the checksum covers the header fields written above.
        fixChecksum(f);
        return f;
    }

private:
    static ByteVector primitive(ExprType type, std::uint32_t a, std::uint32_t b) {
        ByteVector v;
        add32(v, static_cast<std::uint32_t>(type));
        add32(v, a);
        add32(v, b);
        return v;
    }
    std::uint32_t here() const { return static_cast<std::uint32_t>(m_file.size()); }

    bool m_narrow;
    std::uint16_t m_options;
    ByteVector m_file;
    std::vector<std::uint16_t> m_languages;
    std::vector<Str> m_names;
    ByteVector m_records, m_requisites, m_capabilities;
    std::uint32_t m_recordCount = 0, m_requisiteCount = 0, m_capabilityCount = 0;
};

} // namespace bw::sis::readertest
