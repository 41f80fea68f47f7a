// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sis9/der.h"

#include <utility>

namespace bw::sis {

DerReader::DerReader(const std::uint8_t* bytes, std::size_t size, std::size_t offset)
    : DerReader(bytes, size, offset, 0, std::make_shared<State>()) {}

DerReader::DerReader(const std::uint8_t* bytes, std::size_t size, std::size_t offset,
                     std::size_t depth, std::shared_ptr<State> state)
    : m_bytes(bytes), m_size(size), m_offset(offset), m_depth(depth), m_state(std::move(state)) {}

bool DerReader::fail(std::size_t offset, const std::string& message) {
    if (m_state->error.empty()) {
        m_state->error = "offset " + hex(offset) + ": " + message;
    }
    return false;
}

std::uint8_t DerReader::peekTag() const {
    return failed() || atEnd() ? 0 : m_bytes[m_position];
}

bool DerReader::next(DerElement& element) {
    if (failed() || atEnd()) {
        return false;
    }
    const std::size_t at = m_offset + m_position;
    if (++m_state->elements > kDerMaxElements) {
        return fail(at, "more than " + std::to_string(kDerMaxElements) + " elements");
    }
    const std::size_t left = m_size - m_position;
    const std::uint8_t* p = m_bytes + m_position;
    if (left < 2) {
        return fail(at, "an element cut short");
    }
    if ((p[0] & 0x1F) == 0x1F) {
        return fail(at, "a tag number above 30, which no certificate or key uses");
    }
    std::size_t header = 2;
    std::size_t length = p[1];
    if (length == 0x80) {
        return fail(at, "an indefinite length, which DER does not allow");
    }
    if (length > 0x80) {
        const std::size_t count = length & 0x7F;
        if (count > 4) {
            return fail(at, "a length of more than four bytes");
        }
        if (left < 2 + count) {
            return fail(at, "a length cut short");
        }
        length = 0;
        for (std::size_t i = 0; i < count; ++i) {
            length = (length << 8) | p[2 + i];
        }
        header += count;
    }
    if (length > left - header) {
        return fail(at, "an element of " + std::to_string(length) + " bytes where its parent has " +
                            std::to_string(left - header) + " left");
    }
    element.tag = p[0];
    element.start = p;
    element.body = p + header;
    element.size = length;
    element.offset = at;
    element.whole = header + length;
    m_position += header + length;
    return true;
}

bool DerReader::expect(std::uint8_t tag, DerElement& element, const char* what) {
    const std::size_t at = m_offset + m_position;
    if (failed()) {
        return false;
    }
    if (atEnd()) {
        return fail(at, std::string(what) + " is missing");
    }
    if (!next(element)) {
        return false;
    }
    if (element.tag != tag) {
        return fail(at, std::string(what) + ": tag " + hex(element.tag, 2) + " where " +
                            hex(tag, 2) + " belongs");
    }
    return true;
}

DerReader DerReader::enter(const DerElement& element) {
    DerReader inner(element.body, element.size, element.offset + (element.whole - element.size),
                    m_depth + 1, m_state);
    if (!element.constructed()) {
        inner.fail(element.offset, "a primitive element where a constructed one belongs");
    } else if (m_depth + 1 > kDerMaxDepth) {
        inner.fail(element.offset,
                   "elements nested more than " + std::to_string(kDerMaxDepth) + " deep");
    }
    if (inner.failed()) {
        inner.m_position = inner.m_size;
    }
    return inner;
}

bool DerReader::expectEnd(const char* what) {
    if (failed()) {
        return false;
    }
    return atEnd() || fail(m_offset + m_position, std::string("more than expected in ") + what);
}

bool DerReader::integer(Bytes& value, const char* what) {
    DerElement e;
    if (!expect(der::kInteger, e, what)) {
        return false;
    }
    if (e.size == 0) {
        return fail(e.offset, std::string(what) + ": an empty integer");
    }
    if ((e.body[0] & 0x80) != 0) {
        return fail(e.offset, std::string(what) + ": a negative number");
    }
    std::size_t skip = 0;
    while (skip + 1 < e.size && e.body[skip] == 0) {
        ++skip;
    }
    value.assign(e.body + skip, e.body + e.size);
    if (value.size() == 1 && value[0] == 0) {
        value.clear();
    }
    return true;
}

bool DerReader::smallInteger(unsigned long& value, const char* what) {
    Bytes bytes;
    const std::size_t at = m_offset + m_position;
    if (!integer(bytes, what)) {
        return false;
    }
    if (bytes.size() > 4) {
        return fail(at, std::string(what) + ": a number too large");
    }
    value = 0;
    for (const std::uint8_t b : bytes) {
        value = (value << 8) | b;
    }
    return true;
}

bool DerReader::oid(std::string& dotted, const char* what) {
    DerElement e;
    if (!expect(der::kOid, e, what)) {
        return false;
    }
    dotted = oidText(e.body, e.size);
    return !dotted.empty() || fail(e.offset, std::string(what) + ": a malformed object identifier");
}

bool DerReader::octets(Bytes& value, const char* what) {
    DerElement e;
    if (!expect(der::kOctetString, e, what)) {
        return false;
    }
    value.assign(e.body, e.body + e.size);
    return true;
}

bool DerReader::bitString(Bytes& value, const char* what) {
    DerElement e;
    if (!expect(der::kBitString, e, what)) {
        return false;
    }
    if (e.size == 0 || e.body[0] != 0) {
        return fail(e.offset, std::string(what) + ": a bit string of partial bytes");
    }
    value.assign(e.body + 1, e.body + e.size);
    return true;
}

std::string oidText(const std::uint8_t* body, std::size_t size) {
    if (size == 0 || size > 64 || (body[size - 1] & 0x80) != 0) {
        return {};
    }
    std::string text;
    std::uint64_t value = 0;
    bool first = true;
    for (std::size_t i = 0; i < size; ++i) {
        if (value > (UINT64_MAX >> 7) || (value == 0 && body[i] == 0x80)) {
            return {}; // too large, or padded with a leading 0x80
        }
        value = (value << 7) | (body[i] & 0x7F);
        if ((body[i] & 0x80) != 0) {
            continue;
        }
        if (first) {
            const std::uint64_t top = value < 80 ? value / 40 : 2;
            text = std::to_string(top) + "." + std::to_string(value - top * 40);
            first = false;
        } else {
            text += "." + std::to_string(value);
        }
        value = 0;
    }
    return text;
}

namespace der {

Bytes element(std::uint8_t tag, const Bytes& body) {
    Bytes out{tag};
    const std::size_t n = body.size();
    if (n < 0x80) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else {
        Bytes length;
        for (std::size_t v = n; v != 0; v >>= 8) {
            length.insert(length.begin(), static_cast<std::uint8_t>(v & 0xFF));
        }
        out.push_back(static_cast<std::uint8_t>(0x80 | length.size()));
        out.insert(out.end(), length.begin(), length.end());
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

namespace {
Bytes joined(std::initializer_list<Bytes> children) {
    Bytes body;
    for (const Bytes& c : children) {
        body.insert(body.end(), c.begin(), c.end());
    }
    return body;
}
} // namespace

Bytes sequence(std::initializer_list<Bytes> children) {
    return element(kSequence, joined(children));
}

Bytes set(std::initializer_list<Bytes> children) {
    return element(kSet, joined(children));
}

Bytes integer(const Bytes& unsignedValue) {
    std::size_t skip = 0;
    while (skip < unsignedValue.size() && unsignedValue[skip] == 0) {
        ++skip;
    }
    Bytes body(unsignedValue.begin() + static_cast<std::ptrdiff_t>(skip), unsignedValue.end());
    if (body.empty() || (body[0] & 0x80) != 0) {
        body.insert(body.begin(), 0);
    }
    return element(kInteger, body);
}

Bytes smallInteger(unsigned long value) {
    Bytes bytes;
    for (unsigned long v = value; v != 0; v >>= 8) {
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(v & 0xFF));
    }
    return integer(bytes);
}

Bytes oid(const std::string& dotted) {
    std::vector<std::uint64_t> arcs;
    std::uint64_t v = 0;
    for (const char c : dotted + ".") {
        if (c == '.') {
            arcs.push_back(v);
            v = 0;
        } else {
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    Bytes body;
    for (std::size_t i = arcs.size() < 2 ? 0 : 1; i < arcs.size(); ++i) {
        std::uint64_t arc = i == 1 ? arcs[0] * 40 + arcs[1] : arcs[i];
        Bytes part{static_cast<std::uint8_t>(arc & 0x7F)};
        for (arc >>= 7; arc != 0; arc >>= 7) {
            part.insert(part.begin(), static_cast<std::uint8_t>(0x80 | (arc & 0x7F)));
        }
        body.insert(body.end(), part.begin(), part.end());
    }
    return element(kOid, body);
}

Bytes null() {
    return {kNull, 0};
}

Bytes octets(const Bytes& value) {
    return element(kOctetString, value);
}

Bytes bitString(const Bytes& value) {
    Bytes body{0};
    body.insert(body.end(), value.begin(), value.end());
    return element(kBitString, body);
}

Bytes utf8(const std::string& text) {
    return element(kUtf8String, Bytes(text.begin(), text.end()));
}

Bytes printable(const std::string& text) {
    return element(kPrintableString, Bytes(text.begin(), text.end()));
}

Bytes ia5(const std::string& text) {
    return element(kIa5String, Bytes(text.begin(), text.end()));
}

} // namespace der

} // namespace bw::sis
