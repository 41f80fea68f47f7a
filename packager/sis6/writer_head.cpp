// SPDX-License-Identifier: GPL-3.0-or-later
// Everything of a package before its code block: the header, the language, record, requisite,
// capability and name blocks, and the strings, with every pointer laid out in turn.
#include "packager/format/crc.h"
#include "packager/sis6/writer.h"

#include <algorithm>
#include <unordered_map>

namespace bw::sis {
namespace {

constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;

void put16(std::vector<std::uint8_t>& out, std::uint64_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void put32(std::vector<std::uint8_t>& out, std::uint64_t v) {
    put16(out, v & 0xFFFF);
    put16(out, (v >> 16) & 0xFFFF);
}
void set16(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t v) {
    out[at] = static_cast<std::uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
void set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t v) {
    set16(out, at, v & 0xFFFF);
    set16(out, at + 2, (v >> 16) & 0xFFFF);
}

std::vector<std::uint8_t> wide(std::u16string_view s) {
    std::vector<std::uint8_t> out;
    out.reserve(s.size() * 2);
    for (const char16_t c : s)
        put16(out, c);
    return out;
}

// The number of nodes of a condition and how many of them are primitives (string, attribute,
// number); false when it is deeper than the reader takes.
bool countNodes(const Expr& e, int depth, std::size_t& nodes, std::size_t& primitives) {
    if (depth > kMaxConditionDepth)
        return false;
    ++nodes;
    if (e.type == ExprType::String || e.type == ExprType::Attribute || e.type == ExprType::Number)
        ++primitives;
    for (const Expr& a : e.args)
        if (!countNodes(a, depth + 1, nodes, primitives))
            return false;
    return true;
}

// The stored size of a condition: 4 bytes a node and 8 more a primitive.
std::uint64_t exprSize(const Expr& e) {
    std::size_t nodes = 0;
    std::size_t primitives = 0;
    countNodes(e, 0, nodes, primitives); // the depth was checked before the layout
    return 4 * std::uint64_t{nodes} + 8 * std::uint64_t{primitives};
}

std::uint64_t recordSize(const PackageLine& line, std::uint64_t languages) {
    switch (line.kind) {
    case RecordType::File:
        return 48;
    case RecordType::MultiLanguageFile:
        return 36 + 12 * std::uint64_t{line.sources.size()};
    case RecordType::Options:
        return 8 + 8 * languages * line.options.size() + 16;
    case RecordType::If:
    case RecordType::ElseIf:
        return 8 + exprSize(line.condition);
    case RecordType::Else:
    case RecordType::EndIf:
        return 4;
    }
    return 0;
}

std::string countError(const char* what, std::uint64_t count) {
    return "too many " + std::string(what) + " for a package: " + std::to_string(count) +
           " (at most " + std::to_string(kMaxCount) + ")";
}

// Lays out the string block while the records are written: every string gets the next offset.
class StringBlock {
public:
    explicit StringBlock(std::uint64_t start) : m_start(start) {}
    // Appends `bytes` and writes its length and pointer to `record`.
    void add(std::vector<std::uint8_t>& record, const std::vector<std::uint8_t>& bytes) {
        put32(record, bytes.size());
        put32(record, m_start + m_bytes.size());
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    std::uint64_t end() const { return m_start + m_bytes.size(); }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::uint64_t m_start;
    std::vector<std::uint8_t> m_bytes;
};

// n lengths, then n pointers, of texts stored in reverse (language record) order.
void addTextArray(std::vector<std::uint8_t>& out, const std::vector<std::u16string>& texts,
                  StringBlock& strings) {
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint8_t> pointers;
    for (auto t = texts.rbegin(); t != texts.rend(); ++t) {
        std::vector<std::uint8_t> pair;
        strings.add(pair, wide(*t));
        lengths.insert(lengths.end(), pair.begin(), pair.begin() + 4);
        pointers.insert(pointers.end(), pair.begin() + 4, pair.end());
    }
    out.insert(out.end(), lengths.begin(), lengths.end());
    out.insert(out.end(), pointers.begin(), pointers.end());
}

void writeExpr(const Expr& e, std::vector<std::uint8_t>& out, StringBlock& strings) {
    put32(out, static_cast<std::uint32_t>(e.type));
    switch (e.type) {
    case ExprType::String:
        strings.add(out, wide(e.text));
        return;
    case ExprType::Attribute:
    case ExprType::Number:
        put32(out, e.value);
        put32(out, 0);
        return;
    default:
        for (const Expr& a : e.args)
            writeExpr(a, out, strings);
    }
}

// The maximum installed space: FF, FR and component sizes, only the largest branch of an IF.
std::uint64_t installedSpace(const Package& package, const std::vector<PayloadSize>& sizes) {
    std::unordered_map<const FileSource*, std::uint64_t> originals;
    const std::vector<Payload> payloads = payloadOrder(package);
    for (std::size_t i = 0; i < payloads.size() && i < sizes.size(); ++i)
        originals[payloads[i].source] = sizes[i].original;
    struct Chain {
        std::uint64_t best = 0;
        std::uint64_t current = 0;
    };
    std::vector<Chain> stack{Chain{}};
    for (const PackageLine& line : package.lines) {
        switch (line.kind) {
        case RecordType::If:
            stack.push_back({});
            break;
        case RecordType::ElseIf:
        case RecordType::Else:
            if (stack.size() > 1) {
                stack.back().best = std::max(stack.back().best, stack.back().current);
                stack.back().current = 0;
            }
            break;
        case RecordType::EndIf:
            if (stack.size() > 1) {
                const std::uint64_t branch = std::max(stack.back().best, stack.back().current);
                stack.pop_back();
                stack.back().current += branch;
            }
            break;
        case RecordType::Options:
            break;
        case RecordType::File:
        case RecordType::MultiLanguageFile:
            for (const FileSource& s : line.sources) {
                if (line.fileType == FileType::Component) {
                    stack.back().current += s.componentSpace;
                } else if (line.fileType == FileType::File || line.fileType == FileType::Run) {
                    const auto found = originals.find(&s);
                    if (found != originals.end())
                        stack.back().current += found->second;
                }
            }
            break;
        }
    }
    std::uint64_t total = 0;
    for (const Chain& c : stack)
        total += std::max(c.best, c.current);
    return total;
}

// Where each block starts; the strings follow the capabilities, the names first.
struct Layout {
    std::uint64_t languages = kHeaderSize;
    std::uint64_t records = 0;
    std::uint64_t requisites = 0;
    std::uint64_t capabilities = 0;
    std::uint64_t names = 0;
};

Layout layOut(const Package& package) {
    const std::uint64_t n = package.languages.size();
    std::uint64_t recordsSize = 0;
    for (const PackageLine& line : package.lines)
        recordsSize += recordSize(line, n);
    Layout l;
    l.records = l.languages + 2 * n;
    l.requisites = l.records + recordsSize;
    l.capabilities = l.requisites + package.dependencies.size() * (12 + 8 * n);
    l.names = l.capabilities + 8 * package.capabilities.size();
    return l;
}

// The record block, with the strings it names added to `strings`. Data pointers depend on
// where the strings end, so the record block keeps where each goes and patches them later.
class RecordBlock {
public:
    RecordBlock(const Package& package, const std::vector<PayloadSize>& sizes, StringBlock& strings)
        : m_sizes(sizes), m_strings(strings) {
        for (auto it = package.lines.rbegin(); it != package.lines.rend(); ++it)
            add(*it);
    }

    // The installation drive: the destinations' common first letter, '!' when they differ.
    int drive() const { return m_drive; }
    std::uint64_t codeSize() const { return m_codeOffset; }

    std::vector<std::uint8_t> bytes(std::uint64_t codePtr) {
        for (const Fixup& f : m_fixups)
            set32(m_bytes, f.at, codePtr + f.codeOffset);
        return std::move(m_bytes);
    }

private:
    struct Fixup {
        std::size_t at;
        std::uint64_t codeOffset;
    };

    void add(const PackageLine& line) {
        put32(m_bytes, static_cast<std::uint32_t>(line.kind));
        switch (line.kind) {
        case RecordType::File:
        case RecordType::MultiLanguageFile:
            addFile(line);
            break;
        case RecordType::Options:
            put32(m_bytes, line.options.size());
            for (auto o = line.options.rbegin(); o != line.options.rend(); ++o)
                addTextArray(m_bytes, *o, m_strings);
            for (int i = 0; i < 4; ++i)
                put32(m_bytes, 0xFFFFFFFFu); // every option selected
            break;
        case RecordType::If:
        case RecordType::ElseIf:
            put32(m_bytes, exprSize(line.condition));
            writeExpr(line.condition, m_bytes, m_strings);
            break;
        case RecordType::Else:
        case RecordType::EndIf:
            break;
        }
    }

    void addFile(const PackageLine& line) {
        put32(m_bytes, static_cast<std::uint32_t>(line.fileType));
        put32(m_bytes, line.details);
        const std::u16string& source =
            line.sources.empty() ? std::u16string() : line.sources.back().name;
        m_strings.add(m_bytes, wide(source));
        m_strings.add(m_bytes, wide(line.destination));
        if (!line.destination.empty()) {
            const int first = line.destination[0];
            m_drive = m_drive == -1 || m_drive == first ? first : '!';
        }
        const bool hasData = line.fileType != FileType::Null;
        const std::size_t k = line.sources.size();
        std::vector<PayloadSize> variant(k);
        for (std::size_t v = 0; v < k && hasData; ++v)
            variant[v] = m_sizes[m_payload + v];
        for (std::size_t v = 0; v < k; ++v)
            put32(m_bytes, variant[v].stored);
        for (std::size_t v = 0; v < k; ++v) {
            m_fixups.push_back({m_bytes.size(), m_codeOffset});
            put32(m_bytes, 0);
            m_codeOffset += variant[v].stored;
        }
        for (std::size_t v = 0; v < k; ++v)
            put32(m_bytes, variant[v].original);
        if (hasData)
            m_payload += k;
        m_strings.add(m_bytes, std::vector<std::uint8_t>(line.mime.begin(), line.mime.end()));
    }

    const std::vector<PayloadSize>& m_sizes;
    StringBlock& m_strings;
    std::vector<std::uint8_t> m_bytes;
    std::vector<Fixup> m_fixups;
    std::uint64_t m_codeOffset = 0;
    std::size_t m_payload = 0;
    int m_drive = -1;
};

std::vector<std::uint8_t> requisiteBlock(const Package& package, StringBlock& strings) {
    std::vector<std::uint8_t> out;
    for (auto d = package.dependencies.rbegin(); d != package.dependencies.rend(); ++d) {
        put32(out, d->uid);
        put16(out, d->major);
        put16(out, d->minor);
        put32(out, d->build);
        addTextArray(out, d->names, strings);
    }
    return out;
}

struct HeaderFacts {
    Layout layout;
    int drive = -1;
    std::uint64_t space = 0;
    bool stub = false;
};

std::vector<std::uint8_t> header(const Package& package, const HeaderFacts& facts) {
    std::vector<std::uint8_t> h(kHeaderSize, 0);
    const std::uint64_t records = package.lines.size();
    set32(h, off::kUid1, package.uid);
    set32(h, off::kUid2, kUid2Release6);
    set32(h, off::kUid3, kUid3);
    set32(h, off::kUid4, uidChecksum(package.uid, kUid2Release6, kUid3));
    // off::kChecksum stays 0: it is patched in once the code block is known.
    set16(h, off::kLanguageCount, package.languages.size());
    set16(h, off::kRecordCount, records);
    set16(h, off::kRequisiteCount, package.dependencies.size());
    set16(h, off::kInstallLanguage, 0);
    set16(h, off::kInstallFiles, facts.stub ? records : 0);
    set16(h, off::kInstallDrive, facts.stub ? 'z' : (facts.drive < 0 ? 0 : facts.drive));
    set16(h, off::kCapabilityCount, package.capabilities.size());
    set32(h, off::kInstallerVersion, kInstallerVersion);
    set16(h, off::kOptions, package.options | kOptUnicode);
    set16(h, off::kType, static_cast<std::uint16_t>(package.type));
    set16(h, off::kMajor, package.major);
    set16(h, off::kMinor, package.minor);
    set32(h, off::kBuild, package.build);
    set32(h, off::kLanguagesPtr, facts.layout.languages);
    set32(h, off::kRecordsPtr, facts.layout.records);
    set32(h, off::kRequisitesPtr, facts.layout.requisites);
    set32(h, off::kCertificatesPtr, 0);
    set32(h, off::kNamesPtr, facts.layout.names);
    set32(h, off::kSignaturePtr, 0);
    set32(h, off::kCapabilitiesPtr, facts.layout.capabilities);
    set32(h, off::kInstalledSpace, 0);
    set32(h, off::kMaxInstalledSpace, facts.space);
    return h;
}

} // namespace

std::vector<Payload> payloadOrder(const Package& package) {
    std::vector<Payload> out;
    for (auto line = package.lines.rbegin(); line != package.lines.rend(); ++line) {
        const bool file =
            line->kind == RecordType::File || line->kind == RecordType::MultiLanguageFile;
        if (!file || line->fileType == FileType::Null)
            continue;
        for (auto s = line->sources.rbegin(); s != line->sources.rend(); ++s)
            out.push_back({&*line, &*s});
    }
    return out;
}

std::string packageFault(const Package& package) {
    const std::size_t n = package.languages.size();
    if (n == 0)
        return "the package has no languages";
    if (n > kMaxCount)
        return countError("languages", n);
    if (package.lines.size() > kMaxCount)
        return countError("package lines (files, options and conditions)", package.lines.size());
    if (package.dependencies.size() > kMaxCount)
        return countError("dependencies", package.dependencies.size());
    if (package.capabilities.size() > kMaxCount)
        return countError("capabilities", package.capabilities.size());
    if (package.names.size() != n)
        return "the package has " + std::to_string(package.names.size()) + " names for " +
               std::to_string(n) + " languages (no header line?)";
    for (const Dependency& d : package.dependencies)
        if (d.names.size() != n)
            return "a dependency has " + std::to_string(d.names.size()) + " names for " +
                   std::to_string(n) + " languages";
    for (const PackageLine& line : package.lines) {
        const std::string at = " (script line " + std::to_string(line.line) + ")";
        std::size_t nodes = 0;
        std::size_t primitives = 0;
        if ((line.kind == RecordType::If || line.kind == RecordType::ElseIf) &&
            !countNodes(line.condition, 0, nodes, primitives))
            return "the condition nests deeper than " + std::to_string(kMaxConditionDepth) +
                   " levels" + at;
        if (line.kind == RecordType::Options) {
            if (line.options.size() > kMaxOptions)
                return "too many options in one line: " + std::to_string(line.options.size()) +
                       " (at most " + std::to_string(kMaxOptions) + ")" + at;
            for (const std::vector<std::u16string>& texts : line.options)
                if (texts.size() != n)
                    return "an option has " + std::to_string(texts.size()) + " texts for " +
                           std::to_string(n) + " languages" + at;
        }
        if (line.kind == RecordType::MultiLanguageFile && line.sources.size() != n)
            return "a file has " + std::to_string(line.sources.size()) + " sources for " +
                   std::to_string(n) + " languages" + at;
    }
    return {};
}

HeadResult buildHead(const Package& package, const std::vector<PayloadSize>& sizes, bool stub) {
    HeadResult result;
    result.error = packageFault(package);
    if (!result.error.empty())
        return result;
    if (sizes.size() != payloadOrder(package).size()) {
        result.error = "internal error: payload sizes do not match the files";
        return result;
    }
    HeaderFacts facts;
    facts.layout = layOut(package);
    facts.stub = stub;
    StringBlock strings(facts.layout.names + 8 * package.languages.size());
    RecordBlock records(package, sizes, strings);
    const std::vector<std::uint8_t> requisites = requisiteBlock(package, strings);
    std::vector<std::uint8_t> names;
    addTextArray(names, package.names, strings);

    const std::uint64_t codePtr = strings.end();
    if (codePtr > kMaxStructureBytes) {
        // The reader keeps everything before the file bodies in memory, within this bound.
        result.error = "the package's records, conditions, names and strings take " +
                       std::to_string(codePtr) + " bytes (at most " +
                       std::to_string(kMaxStructureBytes) + ")";
        return result;
    }
    const std::uint64_t fileEnd = codePtr + records.codeSize();
    if (fileEnd > kMax32) {
        result.error = "package too large: " + std::to_string(fileEnd) +
                       " bytes (offsets are 32-bit, at most 4294967295)";
        return result;
    }
    facts.space = installedSpace(package, sizes);
    if (facts.space > kMax32) {
        result.error = "maximum installed space too large: " + std::to_string(facts.space) +
                       " bytes (at most 4294967295)";
        return result;
    }
    facts.drive = records.drive();

    std::vector<std::uint8_t>& out = result.bytes;
    out = header(package, facts);
    out.reserve(static_cast<std::size_t>(codePtr));
    for (auto l = package.languages.rbegin(); l != package.languages.rend(); ++l)
        put16(out, *l);
    const std::vector<std::uint8_t> recordBytes = records.bytes(codePtr);
    out.insert(out.end(), recordBytes.begin(), recordBytes.end());
    out.insert(out.end(), requisites.begin(), requisites.end());
    for (auto c = package.capabilities.rbegin(); c != package.capabilities.rend(); ++c) {
        put32(out, c->key);
        put32(out, c->value);
    }
    out.insert(out.end(), names.begin(), names.end());
    out.insert(out.end(), strings.bytes().begin(), strings.bytes().end());
    result.ok = true;
    return result;
}

} // namespace bw::sis
