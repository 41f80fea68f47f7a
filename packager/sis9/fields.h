// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/sis9/limits.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The field scheme of Symbian OS 9 packages: every item is a little-endian type word, a length
// and a body, padded with zero bytes to a four-byte boundary. These are the writer's primitives;
// the padding is not counted in the length, a parent's length counts its children whole.
namespace bw::sis9 {

using Bytes = std::vector<std::uint8_t>;

enum class FieldType : std::uint32_t {
    String = 1,
    Array = 2,
    Compressed = 3,
    Version = 4,
    VersionRange = 5,
    Date = 6,
    Time = 7,
    DateTime = 8,
    Uid = 9,
    Language = 11,
    Contents = 12,
    Controller = 13,
    Info = 14,
    SupportedLanguages = 15,
    SupportedOptions = 16,
    Prerequisites = 17,
    Dependency = 18,
    Properties = 19,
    Property = 20,
    Signatures = 21,
    CertificateChain = 22,
    Logo = 23,
    FileDescription = 24,
    Hash = 25,
    If = 26,
    ElseIf = 27,
    InstallBlock = 28,
    Expression = 29,
    Data = 30,
    DataUnit = 31,
    FileData = 32,
    SupportedOption = 33,
    ControllerChecksum = 34,
    DataChecksum = 35,
    Signature = 36,
    Blob = 37,
    SignatureAlgorithm = 38,
    SignatureCertificateChain = 39,
    DataIndex = 40,
    Capabilities = 41,
};

// UID1 of every Symbian OS 9 package; UID2 is zero.
constexpr std::uint32_t kUid1 = 0x10201A7A;

// Lengths from this value on take the two-word form (top bit of the first word set).
constexpr std::uint64_t kLongLength = 0x80000000u;

// Zero bytes that bring `length` to a four-byte boundary.
constexpr std::size_t paddingFor(std::uint64_t length) {
    return static_cast<std::size_t>((4 - (length & 3)) & 3);
}

// Bytes of the type word and length in front of a body of `length` bytes.
constexpr std::size_t headerSize(std::uint64_t length) {
    return length < kLongLength ? 8 : 12;
}

// Bytes of a whole field whose body has `length` bytes: header, body and padding.
constexpr std::uint64_t fieldSize(std::uint64_t length) {
    return headerSize(length) + length + paddingFor(length);
}

void appendU8(Bytes& out, std::uint8_t value);
void appendU16(Bytes& out, std::uint16_t value);
void appendU32(Bytes& out, std::uint32_t value);
void appendU64(Bytes& out, std::uint64_t value);
void appendBytes(Bytes& out, const Bytes& bytes);

// The length word (or words) of a body of `length` bytes.
void appendLength(Bytes& out, std::uint64_t length);

// Type word and length, for a body that follows later (streamed); the caller adds the padding.
void appendHeader(Bytes& out, FieldType type, std::uint64_t length);

// A whole field: header, body, padding.
void appendField(Bytes& out, FieldType type, const std::uint8_t* body, std::size_t size);
void appendField(Bytes& out, FieldType type, const Bytes& body);
Bytes field(FieldType type, const Bytes& body);

// A String field: UTF-16LE code units, no terminator.
Bytes stringField(const std::u16string& text);

// The body of an Array: the element type, then each element as length, body and padding
// without its own type word.
Bytes arrayBody(FieldType elementType);
void appendElement(Bytes& arrayBody, const Bytes& elementBody);
Bytes arrayField(FieldType elementType, const std::vector<Bytes>& elementBodies);

// The header of a package: UID1, UID2 zero, the package UID and their checksum.
Bytes packageHeader(std::uint32_t uid3);

} // namespace bw::sis9
