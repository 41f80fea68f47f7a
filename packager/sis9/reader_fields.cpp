// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sis9/reader_fields.h"

#include "packager/format/reader_text.h"
#include "packager/sis9/limits.h"

#include <algorithm>

namespace bw::sis9::detail {

using namespace bw::sis;

namespace {

bool known(std::uint32_t type) {
    return type >= 1 && type <= 41 && type != 10 && type != 21;
}

} // namespace

std::string typeName(std::uint32_t type) {
    static const char* const kNames[] = {nullptr,
                                         "String",
                                         "Array",
                                         "Compressed",
                                         "Version",
                                         "VersionRange",
                                         "Date",
                                         "Time",
                                         "DateTime",
                                         "Uid",
                                         nullptr,
                                         "Language",
                                         "Contents",
                                         "Controller",
                                         "Info",
                                         "SupportedLanguages",
                                         "SupportedOptions",
                                         "Prerequisites",
                                         "Dependency",
                                         "Properties",
                                         "Property",
                                         "Signatures",
                                         "CertificateChain",
                                         "Logo",
                                         "FileDescription",
                                         "Hash",
                                         "If",
                                         "ElseIf",
                                         "InstallBlock",
                                         "Expression",
                                         "Data",
                                         "DataUnit",
                                         "FileData",
                                         "SupportedOption",
                                         "ControllerChecksum",
                                         "DataChecksum",
                                         "Signature",
                                         "Blob",
                                         "SignatureAlgorithm",
                                         "SignatureCertificateChain",
                                         "DataIndex",
                                         "Capabilities"};
    if (type < std::size(kNames) && kNames[type] != nullptr) {
        return kNames[type];
    }
    return "type " + std::to_string(type);
}

std::string Walker::at(std::uint64_t offset, const std::string& what) const {
    return m_where + " " + hex(offset) + ": " + what;
}

bool Walker::fail(std::uint64_t offset, const std::string& what) {
    if (m_fault.empty()) {
        m_fault = at(offset, what);
    }
    return false;
}

bool Walker::u8(std::uint64_t offset, std::uint8_t& value) {
    return m_source.read(offset, &value, 1) || fail(offset, "cannot read a byte");
}

bool Walker::u16(std::uint64_t offset, std::uint16_t& value) {
    std::uint8_t b[2];
    if (!m_source.read(offset, b, 2)) {
        return fail(offset, "cannot read 2 bytes");
    }
    value = le16(b);
    return true;
}

bool Walker::u32(std::uint64_t offset, std::uint32_t& value) {
    std::uint8_t b[4];
    if (!m_source.read(offset, b, 4)) {
        return fail(offset, "cannot read 4 bytes");
    }
    value = le32(b);
    return true;
}

bool Walker::u64(std::uint64_t offset, std::uint64_t& value) {
    std::uint32_t low = 0, high = 0;
    if (!u32(offset, low) || !u32(offset + 4, high)) {
        return false;
    }
    value = (std::uint64_t{high} << 32) | low;
    return true;
}

bool Walker::header(Span& span, bool typed, FieldType arrayType, Field& field) {
    field = {};
    field.offset = span.pos;
    std::uint64_t pos = span.pos;
    const auto room = [&](std::uint64_t need) { return span.end - pos >= need; };
    if (typed) {
        if (!room(4)) {
            return fail(pos, "a field header leaves its parent (" + std::to_string(span.end - pos) +
                                 " bytes left)");
        }
        if (!u32(pos, field.type)) {
            return false;
        }
        pos += 4;
    } else {
        field.type = static_cast<std::uint32_t>(arrayType);
    }
    std::uint32_t word = 0;
    if (!room(4)) {
        return fail(field.offset, "a field header leaves its parent");
    }
    if (!u32(pos, word)) {
        return false;
    }
    pos += 4;
    field.length = word;
    if ((word & 0x80000000u) != 0) {
        // The long form: 31 low bits here, 32 more in the next word.
        std::uint32_t high = 0;
        if (!room(4)) {
            return fail(field.offset, "a field header leaves its parent");
        }
        if (!u32(pos, high)) {
            return false;
        }
        pos += 4;
        field.length = (word & 0x7FFFFFFFu) | (std::uint64_t{high} << 31);
    }
    field.body = pos;
    if (field.length > span.end - pos) {
        return fail(field.offset, typeName(field.type) + " of " + std::to_string(field.length) +
                                      " bytes leaves its parent (" +
                                      std::to_string(span.end - pos) + " bytes left)");
    }
    if (++m_fields > kMaxControllerFields) {
        return fail(field.offset, "more than " + std::to_string(kMaxControllerFields) + " fields");
    }
    const std::uint64_t padding = (4 - field.length % 4) % 4;
    field.next = std::min(field.end() + padding, span.end);
    span.pos = field.next;
    return true;
}

bool Walker::next(Span& span, Field& field) {
    while (!span.atEnd()) {
        if (!header(span, true, FieldType::String, field)) {
            return false;
        }
        if (known(field.type)) {
            return true;
        }
    }
    return false;
}

bool Walker::expect(Span& span, FieldType type, Field& field) {
    const std::uint64_t start = span.pos;
    if (!next(span, field)) {
        return failed() ? false
                        : fail(start, typeName(static_cast<std::uint32_t>(type)) + " missing");
    }
    if (field.type != static_cast<std::uint32_t>(type)) {
        return fail(field.offset, typeName(static_cast<std::uint32_t>(type)) + " expected, " +
                                      typeName(field.type) + " found");
    }
    return true;
}

bool Walker::optional(Span& span, FieldType type, Field& field, bool& present) {
    Span probe = span;
    const std::uint32_t counted = m_fields;
    present = false;
    if (!next(probe, field)) {
        return !failed();
    }
    if (field.type == static_cast<std::uint32_t>(type)) {
        present = true;
        span = probe;
    } else {
        m_fields = counted; // the field is read again as what it is
    }
    return true;
}

bool Walker::arrayStart(const Field& array, FieldType type, Span& span) {
    if (array.type != static_cast<std::uint32_t>(FieldType::Array)) {
        return fail(array.offset, "Array expected, " + typeName(array.type) + " found");
    }
    std::uint32_t element = 0;
    if (array.length < 4) {
        return fail(array.offset, "an Array of " + std::to_string(array.length) + " bytes");
    }
    if (!u32(array.body, element)) {
        return false;
    }
    if (element != static_cast<std::uint32_t>(type)) {
        return fail(array.body, "Array of " + typeName(static_cast<std::uint32_t>(type)) +
                                    " expected, of " + typeName(element) + " found");
    }
    span = {array.body + 4, array.end()};
    return true;
}

bool Walker::arrayElement(Span& span, FieldType type, std::uint32_t count, Field& element) {
    if (count >= kMaxArrayElements) {
        return fail(span.pos, "more than " + std::to_string(kMaxArrayElements) + " elements");
    }
    return header(span, false, type, element);
}

bool Walker::scalar(const Field& field, std::uint64_t size) {
    return field.length == size ||
           fail(field.offset, typeName(field.type) + " of " + std::to_string(field.length) +
                                  " bytes, not " + std::to_string(size));
}

bool Walker::bytes(const Field& field, std::vector<std::uint8_t>& into) {
    into.resize(static_cast<std::size_t>(field.length));
    return into.empty() || m_source.read(field.body, into.data(), into.size()) ||
           fail(field.body, "cannot read " + std::to_string(field.length) + " bytes");
}

bool Walker::string(const Field& field, std::string& utf8) {
    if (field.type != static_cast<std::uint32_t>(FieldType::String)) {
        return fail(field.offset, "String expected, " + typeName(field.type) + " found");
    }
    if (field.length % 2 != 0) {
        return fail(field.offset,
                    "a String of an odd length (" + std::to_string(field.length) + " bytes)");
    }
    std::vector<std::uint8_t> raw;
    if (!bytes(field, raw)) {
        return false;
    }
    utf8 = bw::sis::detail::utf16ToUtf8(raw);
    return true;
}

bool Walker::enter(const Field& field) {
    if (++m_depth > kMaxFieldDepth) {
        return fail(field.offset,
                    "fields nested more than " + std::to_string(kMaxFieldDepth) + " deep");
    }
    return true;
}

} // namespace bw::sis9::detail
