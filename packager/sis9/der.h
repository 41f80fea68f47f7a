// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A bounded DER reader and a small DER writer. The reader trusts no length: every element
// must lie inside its parent, constructed elements nest at most kDerMaxDepth deep and one
// input yields at most kDerMaxElements elements; the first fault is kept with its offset.
#include "packager/format/bytes.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

namespace bw::sis {

// Far more than a certificate chain or a private key nests or holds.
constexpr std::size_t kDerMaxDepth = 24;
constexpr std::size_t kDerMaxElements = 1 << 16;

// Universal tags, and the classes of the first tag byte.
namespace der {
constexpr std::uint8_t kBoolean = 0x01, kInteger = 0x02, kBitString = 0x03, kOctetString = 0x04,
                       kNull = 0x05, kOid = 0x06, kUtf8String = 0x0C, kSequence = 0x30, kSet = 0x31,
                       kPrintableString = 0x13, kT61String = 0x14, kIa5String = 0x16,
                       kUtcTime = 0x17, kGeneralizedTime = 0x18, kUniversalString = 0x1C,
                       kBmpString = 0x1E;
// [n] context-specific, constructed and primitive.
constexpr std::uint8_t contextConstructed(unsigned n) {
    return static_cast<std::uint8_t>(0xA0 | n);
}
constexpr std::uint8_t contextPrimitive(unsigned n) {
    return static_cast<std::uint8_t>(0x80 | n);
}
} // namespace der

struct DerElement {
    std::uint8_t tag = 0; // the whole first byte (class, constructed bit, number)
    const std::uint8_t* body = nullptr;
    std::size_t size = 0;                // of the body
    std::size_t offset = 0;              // of the element's first byte in the whole input
    const std::uint8_t* start = nullptr; // the element's first byte
    std::size_t whole = 0;               // header and body
    bool constructed() const { return (tag & 0x20) != 0; }
};

class DerReader {
public:
    // Reads the elements of `bytes`, which begin at `offset` of the whole input.
    DerReader(const std::uint8_t* bytes, std::size_t size, std::size_t offset = 0);

    bool atEnd() const { return m_position == m_size; }
    // Where the next element starts in the whole input.
    std::size_t offset() const { return m_offset + m_position; }
    bool failed() const { return !m_state->error.empty(); }
    const std::string& error() const { return m_state->error; }

    // The next element, or false at the end or on a fault (then error() says which).
    bool next(DerElement& element);
    // The next element, which must carry `tag`; `what` names it in the fault.
    bool expect(std::uint8_t tag, DerElement& element, const char* what);
    // Peeks at the next element's tag (0 at the end).
    std::uint8_t peekTag() const;
    // The elements inside a constructed element: one level deeper, sharing the fault and the
    // element count.
    DerReader enter(const DerElement& element);
    // Fails that there is more than expected before the end.
    bool expectEnd(const char* what);

    // Typed readers: each reads the next element.
    bool integer(Bytes& value, const char* what); // unsigned, leading zeros removed
    bool smallInteger(unsigned long& value, const char* what);
    bool oid(std::string& dotted, const char* what);
    bool octets(Bytes& value, const char* what);
    bool bitString(Bytes& value, const char* what); // whole bytes only

    // Records a fault at `offset` (the first one stays) and returns false.
    bool fail(std::size_t offset, const std::string& message);

private:
    struct State {
        std::string error;
        std::size_t elements = 0;
    };
    DerReader(const std::uint8_t* bytes, std::size_t size, std::size_t offset, std::size_t depth,
              std::shared_ptr<State> state);

    const std::uint8_t* m_bytes;
    std::size_t m_size;
    std::size_t m_offset;
    std::size_t m_position = 0;
    std::size_t m_depth = 0;
    std::shared_ptr<State> m_state;
};

// The dotted text of an OID body, or empty when it is malformed.
std::string oidText(const std::uint8_t* body, std::size_t size);

// The writer: each function returns one whole element.
namespace der {
Bytes element(std::uint8_t tag, const Bytes& body);
Bytes sequence(std::initializer_list<Bytes> children);
Bytes set(std::initializer_list<Bytes> children);
Bytes integer(const Bytes& unsignedValue);
Bytes smallInteger(unsigned long value);
Bytes oid(const std::string& dotted);
Bytes null();
Bytes octets(const Bytes& value);
Bytes bitString(const Bytes& value);
Bytes utf8(const std::string& text);
Bytes printable(const std::string& text);
Bytes ia5(const std::string& text);
} // namespace der

} // namespace bw::sis
