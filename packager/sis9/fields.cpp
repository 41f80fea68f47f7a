// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sis9/fields.h"

#include "packager/format/crc.h"

namespace bw::sis9 {

void appendU8(Bytes& out, std::uint8_t value) {
    out.push_back(value);
}

void appendU16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void appendU32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void appendU64(Bytes& out, std::uint64_t value) {
    appendU32(out, static_cast<std::uint32_t>(value));
    appendU32(out, static_cast<std::uint32_t>(value >> 32));
}

void appendBytes(Bytes& out, const Bytes& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void appendLength(Bytes& out, std::uint64_t length) {
    if (length < kLongLength) {
        appendU32(out, static_cast<std::uint32_t>(length));
        return;
    }
    appendU32(out, static_cast<std::uint32_t>(length & 0x7FFFFFFF) | 0x80000000u);
    appendU32(out, static_cast<std::uint32_t>(length >> 31));
}

void appendHeader(Bytes& out, FieldType type, std::uint64_t length) {
    appendU32(out, static_cast<std::uint32_t>(type));
    appendLength(out, length);
}

void appendField(Bytes& out, FieldType type, const std::uint8_t* body, std::size_t size) {
    appendHeader(out, type, size);
    out.insert(out.end(), body, body + size);
    out.insert(out.end(), paddingFor(size), 0);
}

void appendField(Bytes& out, FieldType type, const Bytes& body) {
    appendField(out, type, body.data(), body.size());
}

Bytes field(FieldType type, const Bytes& body) {
    Bytes out;
    out.reserve(fieldSize(body.size()));
    appendField(out, type, body);
    return out;
}

Bytes stringField(const std::u16string& text) {
    Bytes out;
    const std::size_t size = text.size() * 2;
    out.reserve(fieldSize(size));
    appendHeader(out, FieldType::String, size);
    const std::size_t at = out.size();
    out.resize(at + size + paddingFor(size), 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        out[at + 2 * i] = static_cast<std::uint8_t>(text[i]);
        out[at + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return out;
}

Bytes arrayBody(FieldType elementType) {
    Bytes body;
    appendU32(body, static_cast<std::uint32_t>(elementType));
    return body;
}

void appendElement(Bytes& arrayBody, const Bytes& elementBody) {
    appendLength(arrayBody, elementBody.size());
    appendBytes(arrayBody, elementBody);
    arrayBody.insert(arrayBody.end(), paddingFor(elementBody.size()), 0);
}

Bytes arrayField(FieldType elementType, const std::vector<Bytes>& elementBodies) {
    Bytes body = arrayBody(elementType);
    for (const Bytes& element : elementBodies) {
        appendElement(body, element);
    }
    return field(FieldType::Array, body);
}

Bytes packageHeader(std::uint32_t uid3) {
    Bytes out;
    appendU32(out, kUid1);
    appendU32(out, 0);
    appendU32(out, uid3);
    appendU32(out, bw::sis::uidChecksum(kUid1, 0, uid3));
    return out;
}

} // namespace bw::sis9
