// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sis6/reader.h"

#include "packager/format/crc.h"
#include "packager/format/reader_text.h"
#include "packager/sis6/reader_data.h"

#include <algorithm>

namespace bw::sis {

using namespace decoded;
using detail::at;
using detail::cp1252ToUtf8;
using detail::utf16ToUtf8;

namespace {

// Decodes the structures of one package. The first structural fault is kept and every later
// read returns zero, so the steps only need to look at m_failed where they would loop or
// allocate.
class Decoder {
public:
    // Both m_result and m_package refer to the caller's result, so decoding fills it in place, and
    // whatever was decoded before a fault stays there for the caller.
    Decoder(ByteSource& source, ReadResult& result)
        : m_source(source), m_result(result), m_package(result.package), m_size(source.size()) {
        // Legitimate packages store each string once; more string bytes than the file has
        // means strings are shared by many records, a way to make the decoded form huge.
        m_stringBudget = m_size + 4096;
    }

    bool decode();

private:
    // Returns false in every case, so a step can end with `return fail(...)`. Calls after the
    // first change nothing, so the message and offset reported belong to the earliest fault, not
    // to one that follows from it.
    bool fail(std::uint64_t offset, const std::string& what) {
        if (!m_failed) {
            m_failed = true;
            m_result.error = at(offset, what);
            m_result.problems.push_back(m_result.error);
        }
        return false;
    }

    std::uint32_t u32(std::uint64_t offset, const char* what) { return field(offset, 4, what); }
    std::uint16_t u16(std::uint64_t offset, const char* what) {
        return static_cast<std::uint16_t>(field(offset, 2, what));
    }
    // Reads a little-endian number of 2 or 4 bytes; `size` may not exceed the 4 bytes of `b`. The
    // number is given out only if it lies in the file, lies within the block limits and fits the
    // structure budget. A failure gives 0, which looks like a real value, so callers check
    // m_failed before they act on it as a type or a size.
    std::uint32_t field(std::uint64_t offset, std::size_t size, const char* what) {
        std::uint8_t b[4] = {};
        if (m_failed) {
            return 0;
        }
        if (!m_source.read(offset, b, size)) {
            fail(offset, std::string("the ") + what + " lies beyond the end of the file (" +
                             std::to_string(m_size) + " bytes)");
            return 0;
        }
        if (!inBlocks(offset, offset, size, what)) {
            return 0;
        }
        if (!spend(offset, size)) {
            return 0;
        }
        return size == 2 ? le16(b) : le32(b);
    }

    // Counts `bytes` of structures against kMaxStructureBytes; `offset` is where they are named.
    bool spend(std::uint64_t offset, std::uint64_t bytes) {
        // The charge is made only once it is known to fit, so structureBytes never passes the
        // limit here and the subtraction in affordable() cannot wrap.
        if (!affordable(offset, bytes)) {
            return false;
        }
        m_package.structureBytes += bytes;
        return true;
    }
    // Whether `bytes` more of structures stay within kMaxStructureBytes, before anything is
    // allocated for them.
    bool affordable(std::uint64_t offset, std::uint64_t bytes) {
        if (m_failed) {
            return false;
        }
        // Compared by subtraction, so that a huge `bytes` cannot overflow the sum and slip under
        // the limit.
        if (bytes > kMaxStructureBytes - m_package.structureBytes) {
            return fail(offset, "the package's structures (records, conditions, names and "
                                "strings) need " +
                                    std::to_string(m_package.structureBytes + bytes) +
                                    " bytes or more, past the limit of " +
                                    std::to_string(kMaxStructureBytes));
        }
        return true;
    }

    // Once the header is read, what the blocks hold lies after it, and before the signature
    // when there is one: the checksum covers nothing after the signature pointer, so a
    // structure there could be changed unseen. `fieldOffset` names the fault.
    bool inBlocks(std::uint64_t fieldOffset, std::uint64_t pointer, std::uint64_t bytes,
                  const std::string& what) {
        // A zero m_blocksFrom means the header is still being read, when offsets inside it are
        // legitimate. An empty block occupies nothing, so its pointer is not held to the limits: a
        // string of length 0 with pointer 0 passes.
        if (m_blocksFrom == 0 || bytes == 0) {
            return !m_failed;
        }
        if (pointer < m_blocksFrom) {
            return fail(fieldOffset, "the " + what + " (" + std::to_string(bytes) + " bytes at " +
                                         hex(pointer) + ") lies inside the " +
                                         std::to_string(m_blocksFrom) + "-byte header");
        }
        // m_blocksTo is exclusive: a block may end exactly at the signature pointer, but not one
        // byte later.
        if (pointer + bytes > m_blocksTo) {
            return fail(fieldOffset, "the " + what + " (" + std::to_string(bytes) + " bytes at " +
                                         hex(pointer) + ") runs past the signature pointer " +
                                         hex(m_blocksTo) + ", which the checksum stops at");
        }
        return !m_failed;
    }

    // A block of `bytes` bytes at `pointer` must lie inside the file; `fieldOffset` is where the
    // pointer is stored.
    bool block(std::uint64_t fieldOffset, std::uint64_t pointer, std::uint64_t bytes,
               const std::string& what) {
        if (m_failed) {
            return false;
        }
        // The pointer is compared first, so that m_size - pointer cannot wrap. In a file of 1000
        // bytes, a block at 990 may have 10 bytes; with 20 it is refused, since 20 > 10.
        if (pointer > m_size || bytes > m_size - pointer) {
            return fail(fieldOffset, what + " (" + std::to_string(bytes) + " bytes at " +
                                         hex(pointer) + ") lies outside the file (" +
                                         std::to_string(m_size) + " bytes)");
        }
        return inBlocks(fieldOffset, pointer, bytes, what);
    }

    // `count` entries of at least `each` bytes at `pointer`: the pointer must lie inside the file,
    // and the count must fit in what follows it, before anything is allocated for them.
    bool counted(std::uint64_t countField, std::uint64_t count, std::uint64_t each,
                 std::uint64_t pointerField, std::uint64_t pointer, const std::string& what) {
        if (m_failed) {
            return false;
        }
        // The pointer is checked even when the count is 0, so an empty list must still point into
        // the file or to its end.
        if (pointer > m_size) {
            return fail(pointerField, "the " + what + " pointer " + hex(pointer) +
                                          " lies outside the file (" + std::to_string(m_size) +
                                          " bytes)");
        }
        // The counts passed in are read from 16-bit header fields and each entry takes at most 12
        // + 8 * 65535 bytes, so the product fits easily in 64 bits.
        if (count * each > m_size - pointer) {
            return fail(countField, std::to_string(count) + " " + what + " need " +
                                        std::to_string(count * each) + " bytes at " + hex(pointer) +
                                        ", but the file ends " + std::to_string(m_size - pointer) +
                                        " bytes after it");
        }
        // This only asks whether the entries would fit the budget. The charge comes later, as
        // field() reads each one; spending here as well would count the same bytes twice.
        return inBlocks(pointerField, pointer, count * each, "block of " + what) &&
               affordable(countField, count * each);
    }

    // A (length, pointer) string whose fields lie at `fieldOffset` and `fieldOffset + gap`.
    Text text(std::uint64_t fieldOffset, std::uint64_t gap, bool wide, const char* what);
    Text readText(std::uint64_t lengthOffset, std::uint32_t length, std::uint32_t pointer,
                  bool wide, const char* what);

    bool header();
    bool records();
    bool record(std::uint64_t& pos, Record& r);
    bool fileRecord(std::uint64_t pos, std::uint64_t& next, Record& r);
    bool optionsRecord(std::uint64_t pos, std::uint64_t& next, Record& r);
    bool conditionRecord(std::uint64_t pos, std::uint64_t& next, Record& r);
    bool condition(std::uint64_t& pos, std::uint64_t end, int depth, Condition& node);
    bool nesting();
    bool requisites();
    bool capabilities();
    bool names();

    ByteSource& m_source;
    ReadResult& m_result;
    Package& m_package;
    std::uint64_t m_size;
    // String bytes that may still be read; readText() lowers it by the length of each string.
    std::uint64_t m_stringBudget = 0;
    // Where the blocks may lie, set once the header is read (0 before).
    std::uint64_t m_blocksFrom = 0;
    std::uint64_t m_blocksTo = 0;
    bool m_failed = false;
};

// Lists with one string per language store all lengths first and then all pointers, so `gap` is 4
// for a lone string and 4 * n for n languages. With 3 languages and a block at 100, the lengths
// are at 100, 104 and 108 and the pointers at 112, 116 and 120; the second string has its length
// at 104 and its pointer at 104 + 12 = 116.
Text Decoder::text(std::uint64_t fieldOffset, std::uint64_t gap, bool wide, const char* what) {
    const std::uint32_t length = u32(fieldOffset, what);
    const std::uint32_t pointer = u32(fieldOffset + gap, what);
    return readText(fieldOffset, length, pointer, wide, what);
}

// All checks come before the buffer is allocated, so a false length cannot claim memory. On a
// fault the Text comes back with its length and pointer but without text, and the caller learns of
// it through m_failed.
Text Decoder::readText(std::uint64_t lengthOffset, std::uint32_t length, std::uint32_t pointer,
                       bool wide, const char* what) {
    Text t;
    t.length = length;
    t.pointer = pointer;
    if (!block(lengthOffset, pointer, length, what)) {
        return t;
    }
    if (wide && length % 2 != 0) {
        fail(lengthOffset, std::string("the ") + what + " has an odd length (" +
                               std::to_string(length) + " bytes) for a UTF-16 string");
        return t;
    }
    // A file of 10000 bytes starts with a budget of 14096. Three records that point to the same
    // 5000-byte string would take 15000: after two of them 4096 are left, and the third is
    // refused.
    if (length > m_stringBudget) {
        fail(lengthOffset, std::string("the ") + what +
                               " makes the strings larger than the file: strings are shared");
        return t;
    }
    if (!spend(lengthOffset, length)) {
        return t;
    }
    m_stringBudget -= length;
    std::vector<std::uint8_t> bytes(length);
    if (length > 0 && !m_source.read(pointer, bytes.data(), length)) {
        fail(pointer, std::string("cannot read the ") + what);
        return t;
    }
    t.utf8 = wide ? utf16ToUtf8(bytes) : cp1252ToUtf8(bytes);
    return t;
}

// Works in a fixed order: the UIDs choose the layout, the layout gives the header size, and only
// then are the other fields read. The block limits are set last, and the languages are read under
// them because the size of nearly every later structure depends on their number.
bool Decoder::header() {
    Header& h = m_package.header;
    if (m_size < 12) {
        return fail(m_size, "the file ends inside the UIDs (" + std::to_string(m_size) + " bytes)");
    }
    h.uid1 = u32(off::kUid1, "UID1");
    h.uid2 = u32(off::kUid2, "UID2");
    h.uid3 = u32(off::kUid3, "UID3");
    // The UIDs are judged before the header size is checked, so a file of another kind is reported
    // as not being a package rather than as a truncated one.
    if (h.uid2 == kUid2Release6) {
        m_package.layout = Layout::Release6;
    } else if (h.uid2 == kUid2Narrow) {
        m_package.layout = Layout::Narrow;
    } else {
        return fail(off::kUid2, "UID2 " + hex(h.uid2, 8) + " is neither the release-6 (" +
                                    hex(kUid2Release6, 8) + ") nor the narrow (" +
                                    hex(kUid2Narrow, 8) + ") package UID: not a package");
    }
    if (h.uid3 != kUid3) {
        return fail(off::kUid3,
                    "UID3 " + hex(h.uid3, 8) + " is not the package UID " + hex(kUid3, 8));
    }
    const bool r6 = m_package.layout == Layout::Release6;
    const std::uint32_t headerSize = r6 ? kHeaderSize : kNarrowHeaderSize;
    // Checked once for the whole header, so a short file gets one message about the header instead
    // of one about whichever field happens to be cut off.
    if (m_size < headerSize) {
        return fail(m_size, "the file ends inside the " + std::to_string(headerSize) +
                                "-byte header (" + std::to_string(m_size) + " bytes)");
    }
    h.uid4 = u32(off::kUid4, "UID4");
    h.checksum = u16(off::kChecksum, "checksum");
    h.languageCount = u16(off::kLanguageCount, "language count");
    h.recordCount = u16(off::kRecordCount, "record count");
    h.requisiteCount = u16(off::kRequisiteCount, "requisite count");
    h.installLanguage = u16(off::kInstallLanguage, "installation language");
    h.installFiles = u16(off::kInstallFiles, "installed files");
    h.installDrive = u16(off::kInstallDrive, "installation drive");
    h.capabilityCount = u16(off::kCapabilityCount, "capability count");
    h.installerVersion = u32(off::kInstallerVersion, "installer version");
    h.options = u16(off::kOptions, "options");
    h.type = u16(off::kType, "type");
    h.major = u16(off::kMajor, "major version");
    h.minor = u16(off::kMinor, "minor version");
    h.build = u32(off::kBuild, "build number");
    h.languagesPtr = u32(off::kLanguagesPtr, "languages pointer");
    h.recordsPtr = u32(off::kRecordsPtr, "records pointer");
    h.requisitesPtr = u32(off::kRequisitesPtr, "requisites pointer");
    h.certificatesPtr = u32(off::kCertificatesPtr, "certificates pointer");
    h.namesPtr = u32(off::kNamesPtr, "names pointer");
    // The narrow header ends before these fields; reading them there would take bytes of the
    // following blocks for pointers.
    if (r6) {
        h.signaturePtr = u32(off::kSignaturePtr, "signature pointer");
        h.capabilitiesPtr = u32(off::kCapabilitiesPtr, "capabilities pointer");
        h.installedSpace = u32(off::kInstalledSpace, "installed space");
        h.maxInstalledSpace = u32(off::kMaxInstalledSpace, "maximum installed space");
    }
    // From here on `unicode` decides how names and texts are decoded. A narrow package counts as
    // uncompressed whatever its options say, because the no-compression bit is consulted only for
    // release 6.
    m_package.unicode = (h.options & kOptUnicode) != 0;
    m_package.compressed = r6 && (h.options & kOptNoCompress) == 0;
    m_package.stub = h.installFiles != 0;

    m_package.computedUid4 = uidChecksum(h.uid1, h.uid2, h.uid3);
    // A wrong UID4 does not keep the structures from being decoded, so it is recorded as a problem
    // without going through fail(). The package can then end up decoded but not ok.
    if (m_package.computedUid4 != h.uid4) {
        m_result.problems.push_back(at(off::kUid4, "UID4 " + hex(h.uid4, 8) +
                                                       " does not match the UID checksum " +
                                                       hex(m_package.computedUid4, 8)));
    }
    // Everything stored per language is sized by this count; with 0, names and texts would
    // silently vanish from the records.
    if (h.languageCount == 0) {
        return fail(off::kLanguageCount, "the package has no languages");
    }
    // Zero means there is no signature. A pointer equal to the file size is accepted, as it still
    // leaves all blocks before it.
    if (h.signaturePtr != 0 && (h.signaturePtr < headerSize || h.signaturePtr > m_size)) {
        return fail(off::kSignaturePtr,
                    "the signature pointer " + hex(h.signaturePtr) + " lies outside the file");
    }
    if (h.certificatesPtr != 0 && (h.certificatesPtr < headerSize || h.certificatesPtr > m_size)) {
        return fail(off::kCertificatesPtr, "the certificates pointer " + hex(h.certificatesPtr) +
                                               " lies outside the file");
    }
    // Must come after the last header field is read: once this is nonzero, inBlocks() refuses any
    // offset inside the header, and that includes the header's own fields.
    m_blocksFrom = headerSize;
    // Without a signature the blocks may reach to the end of the file.
    m_blocksTo = h.signaturePtr != 0 ? h.signaturePtr : m_size;
    if (!counted(off::kLanguageCount, h.languageCount, 2, off::kLanguagesPtr, h.languagesPtr,
                 "languages")) {
        return false;
    }
    m_package.languages.reserve(h.languageCount);
    for (std::uint32_t i = 0; i < h.languageCount; ++i) {
        m_package.languages.push_back(u16(h.languagesPtr + 2ull * i, "language"));
    }
    return !m_failed;
}

// Records vary in size and lie back to back, so each one has to be decoded to find where the next
// begins. The early check can only assume 4 bytes per record, the size of an ELSE or ENDIF; the
// longer kinds check their own size.
bool Decoder::records() {
    const Header& h = m_package.header;
    if (!counted(off::kRecordCount, h.recordCount, 4, off::kRecordsPtr, h.recordsPtr, "records")) {
        return false;
    }
    m_package.records.reserve(h.recordCount);
    std::uint64_t pos = h.recordsPtr;
    for (std::uint32_t i = 0; i < h.recordCount; ++i) {
        Record r;
        if (!record(pos, r)) {
            return false;
        }
        m_package.records.push_back(std::move(r));
    }
    // Nesting runs from the last stored record to the first, so it can be judged only when the
    // whole list is there.
    return nesting();
}

// Decodes the record at `pos` and moves `pos` to the one after it. The offset is kept in the
// record so that nesting() can name it later.
bool Decoder::record(std::uint64_t& pos, Record& r) {
    r.offset = static_cast<std::uint32_t>(pos);
    const std::uint32_t type = u32(pos, "record type");
    // A failed read yields 0, which must not be dispatched as if it were a stored type.
    if (m_failed) {
        return false;
    }
    r.type = static_cast<RecordType>(type);
    // Right as it stands for ELSE and ENDIF, which are a type word and nothing else; the other
    // kinds overwrite it with their own end.
    std::uint64_t next = pos + 4;
    bool good = true;
    switch (r.type) {
    case RecordType::File:
    case RecordType::MultiLanguageFile:
        good = fileRecord(pos, next, r);
        break;
    case RecordType::Options:
        good = optionsRecord(pos, next, r);
        break;
    case RecordType::If:
    case RecordType::ElseIf:
        good = conditionRecord(pos, next, r);
        break;
    case RecordType::Else:
    case RecordType::EndIf:
        break;
    default:
        return fail(pos, "unknown record type " + std::to_string(type));
    }
    pos = next;
    return good && !m_failed;
}

// After 28 fixed bytes come k stored lengths, k data pointers and, in release 6, k original
// lengths and the MIME length and pointer. With k = 3 in release 6 these groups start at 28, 40,
// 52 and 64, and the record ends at 36 + 12 * 3 = 72. The narrow form ends after the pointers, at
// 28 + 8 * 3 = 52.
bool Decoder::fileRecord(std::uint64_t pos, std::uint64_t& next, Record& r) {
    const bool r6 = m_package.layout == Layout::Release6;
    const std::uint64_t k = r.type == RecordType::File ? 1 : m_package.languages.size();
    const std::uint64_t size = r6 ? 36 + 12 * k : 28 + 8 * k;
    if (pos + size > m_size) {
        return fail(pos, "the file record (" + std::to_string(size) +
                             " bytes) runs past the end of the file");
    }
    // Comes before the resize below, since k can be as large as the language count.
    if (!affordable(pos, size)) {
        return false;
    }
    r.fileType = static_cast<FileType>(u32(pos + 4, "file type"));
    r.details = u32(pos + 8, "file details");
    r.source = text(pos + 12, 4, m_package.unicode, "source name");
    r.destination = text(pos + 20, 4, m_package.unicode, "destination name");
    // Only the lengths and pointers are taken here; the file data they describe is not read while
    // the structures are decoded.
    r.data.resize(k);
    for (std::uint64_t v = 0; v < k; ++v) {
        FileData& d = r.data[v];
        d.storedLength = u32(pos + 28 + 4 * v, "stored length");
        d.pointer = u32(pos + 28 + 4 * k + 4 * v, "data pointer");
        // A narrow record has no original lengths; its data is stored uncompressed, so the stored
        // length serves for both.
        d.originalLength = r6 ? u32(pos + 28 + 8 * k + 4 * v, "original length") : d.storedLength;
    }
    if (r6) {
        // The MIME type is 8-bit even in a unicode package.
        r.mime = text(pos + 28 + 12 * k, 4, false, "MIME type");
    }
    next = pos + size;
    return !m_failed;
}

// Holds the option count, then for each option n lengths and n pointers, then four selection
// words. With n = 2 languages and m = 3 options, option 1 starts at 8 + 16 = 24, the selection
// words start at 8 + 48 = 56, and the record ends at 72.
bool Decoder::optionsRecord(std::uint64_t pos, std::uint64_t& next, Record& r) {
    const std::uint64_t n = m_package.languages.size();
    const std::uint32_t m = u32(pos + 4, "option count");
    // Computed in 64 bits because n is 64 bits wide; a 32-bit count times the languages would
    // overflow otherwise, and a huge record could pass for a small one.
    const std::uint64_t size = 8 + 8 * n * m + 16;
    if (m_failed) {
        return false;
    }
    if (pos + size > m_size) {
        return fail(pos + 4, std::to_string(m) + " options (" + std::to_string(size) +
                                 " bytes) run past the end of the file");
    }
    if (!affordable(pos + 4, size)) {
        return false;
    }
    r.options.start(m, n);
    // The texts are added option by option, with the languages innermost. The loop looks at
    // m_failed so that a fault does not run through all remaining options.
    for (std::uint64_t j = 0; j < m && !m_failed; ++j) {
        const std::uint64_t base = pos + 8 + 8 * n * j;
        for (std::uint64_t i = 0; i < n; ++i) {
            r.options.add(text(base + 4 * i, 4 * n, m_package.unicode, "option text"));
        }
    }
    for (std::uint64_t w = 0; w < 4; ++w) {
        r.selected[w] = u32(pos + 8 + 8 * n * m + 4 * w, "option selection");
    }
    next = pos + size;
    return !m_failed;
}

// The stated size covers only the tree, not the 8 bytes of type and size before it. It bounds
// every node, and the tree must use it up exactly, since the next record is taken to start there.
bool Decoder::conditionRecord(std::uint64_t pos, std::uint64_t& next, Record& r) {
    r.conditionSize = u32(pos + 4, "condition size");
    if (m_failed) {
        return false;
    }
    const std::uint64_t end = pos + 8 + r.conditionSize;
    if (end > m_size) {
        return fail(pos + 4, "the condition (" + std::to_string(r.conditionSize) +
                                 " bytes) runs past the end of the file");
    }
    if (!affordable(pos + 4, r.conditionSize)) {
        return false;
    }
    std::uint64_t cur = pos + 8;
    if (!condition(cur, end, 0, r.condition)) {
        return false;
    }
    // condition() never moves past `end`, so a difference can only mean bytes left over.
    if (cur != end) {
        return fail(cur, "the condition ends " + std::to_string(end - cur) +
                             " bytes before its stated size");
    }
    next = end;
    return true;
}

// Reads one node and then its operands, depth first, leaving `pos` after the whole subtree. A
// binary operator on two numbers takes 4 bytes for itself and 12 for each number: from 0, `pos`
// goes to 4, 16 and 28.
bool Decoder::condition(std::uint64_t& pos, std::uint64_t end, int depth, Condition& node) {
    // The file decides how deep the recursion goes, so it is capped to protect the stack. The root
    // has depth 0, and a node at exactly kMaxConditionDepth is still accepted.
    if (depth > kMaxConditionDepth) {
        return fail(pos, "the condition nests deeper than " + std::to_string(kMaxConditionDepth) +
                             " levels");
    }
    if (pos + 4 > end) {
        return fail(pos, "the condition runs past its stated size");
    }
    node.offset = static_cast<std::uint32_t>(pos);
    const std::uint32_t type = u32(pos, "condition node");
    node.type = static_cast<ExprType>(type);
    pos += 4;
    int operands = 0;
    switch (node.type) {
    case ExprType::String:
    case ExprType::Attribute:
    case ExprType::Number:
        // These leaves all carry 8 bytes after the type, so `pos` advances alike for each of them.
        if (pos + 8 > end) {
            return fail(node.offset, "the condition runs past its stated size");
        }
        if (node.type == ExprType::String) {
            // Only the length and pointer are part of the tree; the characters lie elsewhere in
            // the file and do not count towards the condition's stated size.
            node.text = text(pos, 4, m_package.unicode, "condition string");
        } else {
            node.value = u32(pos, "condition value"); // the other 4 bytes are unused
        }
        pos += 8;
        return !m_failed;
    case ExprType::Exists:
    case ExprType::DevCap:
    case ExprType::Not:
        operands = 1;
        break;
    case ExprType::AppCap:
        operands = 2;
        break;
    default:
        // Unknown types must be refused, not skipped: without the operand count there is no
        // telling where the node ends.
        if (!isBinaryNode(node.type)) {
            return fail(node.offset, "unknown condition node type " + std::to_string(type));
        }
        operands = 2;
    }
    // Sized once before the recursion, so the references to the operands stay valid while their
    // own subtrees are filled in.
    node.operands.resize(static_cast<std::size_t>(operands));
    for (Condition& operand : node.operands) {
        if (!condition(pos, end, depth + 1, operand)) {
            return false;
        }
    }
    return true;
}

// IF, ELSEIF, ELSE and ENDIF must nest properly in install order (the reverse of stored order).
bool Decoder::nesting() {
    // One entry per IF not yet closed, innermost last. `offset` is where that IF is stored, for
    // the message when it is never closed.
    struct Open {
        std::uint32_t offset;
        bool sawElse;
    };
    std::vector<Open> open;
    // Records stored as ENDIF, ELSE, IF are visited here as IF, ELSE, ENDIF.
    for (auto it = m_package.records.rbegin(); it != m_package.records.rend(); ++it) {
        switch (it->type) {
        case RecordType::If:
            open.push_back({it->offset, false});
            break;
        case RecordType::ElseIf:
        case RecordType::Else:
            if (open.empty()) {
                return fail(it->offset,
                            it->type == RecordType::Else ? "ELSE without IF" : "ELSEIF without IF");
            }
            if (open.back().sawElse) {
                return fail(it->offset,
                            it->type == RecordType::Else ? "a second ELSE" : "ELSEIF after ELSE");
            }
            // An ELSEIF leaves this false, as the check above has just made sure it was; an ELSE
            // closes the block to further branches until its ENDIF.
            open.back().sawElse = it->type == RecordType::Else;
            break;
        case RecordType::EndIf:
            if (open.empty()) {
                return fail(it->offset, "ENDIF without IF");
            }
            open.pop_back();
            break;
        default:
            break;
        }
    }
    // Several blocks may be open; the innermost one is reported.
    if (!open.empty()) {
        return fail(open.back().offset, "IF without ENDIF");
    }
    return true;
}

// Each entry has 12 fixed bytes, then one name per language, lengths before pointers. With 2
// languages an entry takes 28 bytes: the lengths are at 12 and 16, the pointers at 20 and 24.
bool Decoder::requisites() {
    const Header& h = m_package.header;
    const std::uint64_t n = m_package.languages.size();
    const std::uint64_t each = 12 + 8 * n;
    if (!counted(off::kRequisiteCount, h.requisiteCount, each, off::kRequisitesPtr, h.requisitesPtr,
                 "requisites")) {
        return false;
    }
    m_package.requisites.reserve(h.requisiteCount);
    for (std::uint64_t i = 0; i < h.requisiteCount && !m_failed; ++i) {
        const std::uint64_t pos = h.requisitesPtr + each * i;
        Requisite q;
        q.offset = static_cast<std::uint32_t>(pos);
        q.uid = u32(pos, "requisite UID");
        q.major = u16(pos + 4, "requisite major version");
        q.minor = u16(pos + 6, "requisite minor version");
        q.build = u32(pos + 8, "requisite build number");
        for (std::uint64_t l = 0; l < n; ++l) {
            q.names.push_back(text(pos + 12 + 4 * l, 4 * n, m_package.unicode, "requisite name"));
        }
        m_package.requisites.push_back(std::move(q));
    }
    return !m_failed;
}

// The pairs are kept in file order, and a key that occurs twice is kept twice. With a count of 0
// the pointer is not looked at, unlike for the other lists.
bool Decoder::capabilities() {
    const Header& h = m_package.header;
    if (m_package.layout == Layout::Narrow || h.capabilityCount == 0) {
        return true; // a narrow header has no capabilities pointer
    }
    if (!counted(off::kCapabilityCount, h.capabilityCount, 8, off::kCapabilitiesPtr,
                 h.capabilitiesPtr, "capabilities")) {
        return false;
    }
    for (std::uint64_t i = 0; i < h.capabilityCount; ++i) {
        Capability c;
        c.key = u32(h.capabilitiesPtr + 8 * i, "capability key");
        c.value = u32(h.capabilitiesPtr + 8 * i + 4, "capability value");
        m_package.capabilities.push_back(c);
    }
    return !m_failed;
}

// The names have no count of their own: there is one per language, so a fault in their number is
// reported at the language count.
bool Decoder::names() {
    const Header& h = m_package.header;
    const std::uint64_t n = m_package.languages.size();
    if (!counted(off::kLanguageCount, n, 8, off::kNamesPtr, h.namesPtr, "component names")) {
        return false;
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        m_package.names.push_back(
            text(h.namesPtr + 4 * i, 4 * n, m_package.unicode, "component name"));
    }
    return !m_failed;
}

// The header must come first, since it sets the layout, the languages and the block limits that
// the other steps use. The chain stops at the first step that fails.
bool Decoder::decode() {
    m_package.size = m_size;
    return header() && records() && requisites() && capabilities() && names();
}

} // namespace

// `decoded` tells that the structures could be read, `ok` that no problem was found at all. The
// data is checked only for a decoded package, because its lengths and pointers come from the
// records.
ReadResult readPackage(ByteSource& source, unsigned threads) {
    ReadResult result;
    Decoder decoder(source, result);
    result.decoded = decoder.decode();
    if (!result.decoded) {
        // The error text is already set: a decode that returns false has gone through fail().
        return result;
    }
    detail::checkData(source, result, threads);
    // Judged only now, so that problems noted without stopping the decoder, such as a wrong UID4,
    // count as well. The first of them becomes the error.
    result.ok = result.problems.empty();
    if (!result.ok) {
        result.error = result.problems.front();
    }
    return result;
}

ReadResult readPackage(const std::vector<std::uint8_t>& bytes) {
    MemoryByteSource source(bytes);
    return readPackage(source);
}

ReadResult readPackageFile(const std::filesystem::path& path) {
    std::string error;
    FileByteSource source(path, error);
    // A file that cannot be opened is reported like a structural fault, in both `error` and
    // `problems`, so callers can look at either.
    if (!source.isOpen()) {
        ReadResult result;
        result.error = error;
        result.problems.push_back(error);
        return result;
    }
    return readPackage(source);
}

// Gives the label, the name if there is one, and the number in brackets. A number found in neither
// table appears twice, as in "65535 (65535)".
std::string languageListed(std::uint16_t language) {
    std::string text = languageLabel(language);
    if (language < std::size(kLanguageNames) && kLanguageNames[language][0] != '\0') {
        text += ' ';
        text += kLanguageNames[language];
    }
    return text + " (" + std::to_string(language) + ")";
}

// Falls back to the decimal number when the language is past the end of the table or its entry is
// empty, so the result is never empty.
std::string languageLabel(std::uint16_t language) {
    if (language < std::size(kLanguageCodes) && kLanguageCodes[language][0] != '\0') {
        return kLanguageCodes[language];
    }
    return std::to_string(language);
}

} // namespace bw::sis
