// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/format/bytes.h"
#include "packager/sis9/fields.h"

#include <cstdint>
#include <string>
#include <vector>

// The field (type, length, body, padding) walk shared by the parts of the Symbian OS 9 reader.
namespace bw::sis9::detail {

std::string typeName(std::uint32_t type);

struct Field {
    std::uint32_t type = 0;
    std::uint64_t offset = 0; // of the header
    std::uint64_t body = 0;
    std::uint64_t length = 0;
    std::uint64_t next = 0; // after the padding (never past the parent)
    std::uint64_t end() const { return body + length; }
};

// A stretch of bytes holding complete fields.
struct Span {
    std::uint64_t pos = 0, end = 0;
    bool atEnd() const { return pos >= end; }
};

// Reads fields from a source, keeping the first fault. `where` starts every message
// ("offset" or "controller offset").
class Walker {
public:
    Walker(sis::ByteSource& source, std::string where)
        : m_source(source), m_where(std::move(where)) {}

    bool failed() const { return !m_fault.empty(); }
    const std::string& fault() const { return m_fault; }
    // Keeps `what` at `offset` when nothing failed before; always false.
    bool fail(std::uint64_t offset, const std::string& what);
    std::string at(std::uint64_t offset, const std::string& what) const;

    // The next field of `span` whose type is known; fields of unknown types are skipped.
    // False at the end of the span or on a fault.
    bool next(Span& span, Field& field);
    // The next field, which must be of `type`.
    bool expect(Span& span, FieldType type, Field& field);
    // The next field when it is of `type`; `present` says whether it was.
    bool optional(Span& span, FieldType type, Field& field, bool& present);
    // The elements of an array field whose elements must be of `type`; `each` decodes one.
    template <typename Each>
    bool array(const Field& array, FieldType type, Each each) {
        Span span;
        if (!arrayStart(array, type, span)) {
            return false;
        }
        for (std::uint32_t count = 0; !span.atEnd(); ++count) {
            Field element;
            if (!arrayElement(span, type, count, element) || !each(element)) {
                return false;
            }
        }
        return true;
    }

    bool u8(std::uint64_t offset, std::uint8_t& value);
    bool u16(std::uint64_t offset, std::uint16_t& value);
    bool u32(std::uint64_t offset, std::uint32_t& value);
    bool u64(std::uint64_t offset, std::uint64_t& value);
    // The body, which must be `size` bytes long.
    bool scalar(const Field& field, std::uint64_t size);
    // The body's bytes; the body lies in the source, so it is allocated only once it is known
    // to be there.
    bool bytes(const Field& field, std::vector<std::uint8_t>& into);
    bool string(const Field& field, std::string& utf8);

    // Enter a compound; false past the depth limit.
    bool enter(const Field& field);
    void leave() { --m_depth; }

private:
    bool header(Span& span, bool typed, FieldType arrayType, Field& field);
    bool arrayStart(const Field& array, FieldType type, Span& span);
    bool arrayElement(Span& span, FieldType type, std::uint32_t count, Field& element);

    sis::ByteSource& m_source;
    std::string m_where;
    std::string m_fault;
    int m_depth = 0;
    std::uint32_t m_fields = 0;
};

} // namespace bw::sis9::detail
