// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/format/bytes.h"
#include "packager/sis6/format.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bw::sis {

// The decoded form of a .sis file (the parsed pkg model lives in model.h).
namespace decoded {

enum class Layout { Release6, Narrow };

// A string of the package: where it lies, and its text decoded to UTF-8.
struct Text {
    std::uint32_t length = 0; // bytes, as stored
    std::uint32_t pointer = 0;
    std::string utf8;
    bool operator==(const Text&) const = default;
};

struct Header {
    std::uint32_t uid1 = 0, uid2 = 0, uid3 = 0, uid4 = 0;
    std::uint16_t checksum = 0;
    std::uint16_t languageCount = 0, recordCount = 0, requisiteCount = 0;
    std::uint16_t installLanguage = 0, installFiles = 0, installDrive = 0, capabilityCount = 0;
    std::uint32_t installerVersion = 0;
    std::uint16_t options = 0;
    std::uint16_t type = 0;
    std::uint16_t major = 0, minor = 0;
    std::uint32_t build = 0;
    std::uint32_t languagesPtr = 0, recordsPtr = 0, requisitesPtr = 0, certificatesPtr = 0;
    std::uint32_t namesPtr = 0;
    // Release 6 only; zero in a narrow header.
    std::uint32_t signaturePtr = 0, capabilitiesPtr = 0, installedSpace = 0, maxInstalledSpace = 0;
    bool operator==(const Header&) const = default;
};

// One stored file body (one language variant of a file line).
struct FileData {
    std::uint32_t storedLength = 0;
    std::uint32_t pointer = 0;
    std::uint32_t originalLength = 0; // a narrow package has no such field: the stored length
    bool operator==(const FileData&) const = default;
};

// The texts of an options line: options[j][i] is option j in language i, in stored order.
// They are kept packed (a few words per text besides its characters), since an options line
// may hold a great many texts, most of them short.
class OptionTexts {
public:
    class Option {
    public:
        std::size_t size() const { return m_count; }
        Text operator[](std::size_t i) const { return m_owner->text(m_first + i); }

    private:
        friend class OptionTexts;
        Option(const OptionTexts* owner, std::size_t first, std::size_t count)
            : m_owner(owner), m_first(first), m_count(count) {}
        const OptionTexts* m_owner;
        std::size_t m_first, m_count;
    };

    std::size_t size() const { return m_options; }
    bool empty() const { return m_options == 0; }
    Option operator[](std::size_t j) const { return {this, j * m_languages, m_languages}; }
    bool operator==(const OptionTexts&) const = default;

    // Starts `options` options of `languages` texts each; add() then gives the texts in order.
    void start(std::size_t options, std::size_t languages) {
        m_options = options;
        m_languages = languages;
        m_entries.clear();
        m_entries.reserve(options * languages);
        m_utf8.clear();
    }
    // The decoder's limit on structures keeps the characters well below 4 GiB.
    void add(const Text& text) {
        m_entries.push_back({text.length, text.pointer, static_cast<std::uint32_t>(m_utf8.size()),
                             static_cast<std::uint32_t>(text.utf8.size())});
        m_utf8 += text.utf8;
    }

private:
    struct Entry {
        std::uint32_t length, pointer;
        std::uint32_t start, size; // of the text in m_utf8
        bool operator==(const Entry&) const = default;
    };
    Text text(std::size_t k) const {
        if (k >= m_entries.size()) {
            return {};
        }
        const Entry& e = m_entries[k];
        return {e.length, e.pointer, m_utf8.substr(e.start, e.size)};
    }
    std::size_t m_options = 0, m_languages = 0;
    std::vector<Entry> m_entries;
    std::string m_utf8;
};

// A node of a condition, with its operands.
struct Condition {
    ExprType type = ExprType::Number;
    std::uint32_t offset = 0; // where the node starts
    std::uint32_t value = 0;  // number, or attribute id
    Text text;                // string primitive
    std::vector<Condition> operands;
    bool operator==(const Condition&) const = default;
};

// A package line: file, options, IF, ELSEIF, ELSE or ENDIF.
struct Record {
    RecordType type = RecordType::File;
    std::uint32_t offset = 0;
    // File lines (File, MultiLanguageFile).
    FileType fileType = FileType::File;
    std::uint32_t details = 0;
    Text source, destination, mime;
    std::vector<FileData> data; // one per variant, in language-record order
    // Options line.
    OptionTexts options;
    std::array<std::uint32_t, 4> selected{};
    // IF and ELSEIF.
    std::uint32_t conditionSize = 0;
    Condition condition;
    bool operator==(const Record&) const = default;
};

struct Requisite {
    std::uint32_t offset = 0;
    std::uint32_t uid = 0;
    std::uint16_t major = 0, minor = 0;
    std::uint32_t build = 0;
    std::vector<Text> names; // in language-record order
    bool operator==(const Requisite&) const = default;
};

struct Capability {
    std::uint32_t key = 0, value = 0;
    bool operator==(const Capability&) const = default;
};

struct Package {
    Layout layout = Layout::Release6;
    bool unicode = false;    // strings are UTF-16LE (option IU)
    bool compressed = false; // file data is zlib streams (release 6 without NC)
    bool stub = false;       // no file data: a stub or an installed residual copy
    std::uint64_t size = 0;
    Header header;
    std::vector<std::uint16_t> languages;
    std::vector<Text> names;           // in language-record order
    std::vector<Record> records;       // stored order: install order is the reverse
    std::vector<Requisite> requisites; // stored order
    std::vector<Capability> capabilities;
    std::uint32_t computedUid4 = 0;
    std::uint16_t computedChecksum = 0;
    // The bytes of structures decoded, each string counted each time it is named; at most
    // kMaxStructureBytes.
    std::uint64_t structureBytes = 0;
};

} // namespace decoded

struct ReadResult {
    bool ok = false;      // decoded and every check passed
    bool decoded = false; // every structure decoded; checks may still have failed
    std::string
        error; // "offset 0x…: what": the fault that stopped decoding, else the first problem
    std::vector<std::string> problems; // every problem found, the first one included
    decoded::Package package;
};

// Decodes a package and checks it: UID4, the checksum, every pointer and length inside the file,
// every file body inflating to its original length. A structural fault stops decoding
// (`decoded` false); failed checks after a complete decoding are all listed in `problems`.
// Never throws for damaged input. Memory stays bounded: nothing is allocated before the
// bytes it stands for are known to lie in the file, and a package with more than
// kMaxStructureBytes of structures is refused, so the decoded form stays within a small
// multiple of that whatever the file holds. The file bodies are
// checked on up to `threads` threads (0: every core the process may use), each distinct body
// once; the result is the same whatever the number.
ReadResult readPackage(ByteSource& source, unsigned threads = 0);
ReadResult readPackage(const std::vector<std::uint8_t>& bytes);
// As above from a file; an unreadable file gives `error` "PATH: reason".
ReadResult readPackageFile(const std::filesystem::path& path);

// Streams one file body, inflated when the package is compressed, in chunks of bounded size.
// Returns an empty string on success, else the problem with its offset: data outside the file,
// a broken zlib stream, a body longer or shorter than its original length, or a sink that
// stopped ("output refused").
std::string streamFileData(ByteSource& source, const decoded::Package& package,
                           const decoded::FileData& data, const DataSink& sink);

// The two-letter code of a language number, or the number when it has none.
std::string languageLabel(std::uint16_t language);

// A language as a listing names it: its code, its name where it has one, and its number in
// brackets ("SF Swiss French (11)"), since two numbers may share a code.
std::string languageListed(std::uint16_t language);

// True for the nodes with a left and a right operand: the comparisons, AND and OR.
inline bool isBinaryNode(ExprType type) {
    return static_cast<std::uint32_t>(type) <= static_cast<std::uint32_t>(ExprType::Or);
}

// What comparePackages looks at besides the decoded values.
struct CompareOptions {
    bool sources = true;   // source-name strings (a builder may record other paths)
    bool pointers = true;  // offsets, pointers and the file size
    bool checksums = true; // the stored and computed checksum
};

// The fields in which two decoded packages differ, one line each, as
// "records[1].details: 0x100 vs 0x200"; empty when they agree.
std::vector<std::string> comparePackages(const decoded::Package& a, const decoded::Package& b,
                                         const CompareOptions& options = {});

} // namespace bw::sis
