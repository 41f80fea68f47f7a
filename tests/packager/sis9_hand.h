// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/format/bytes.h"
#include "packager/sis9/fields.h"
#include "packager/sis9/reader.h"

#include <initializer_list>
#include <string>
#include <vector>

// Symbian OS 9 packages built field by field for the reader's tests, small enough to read.
namespace bw::sis9::handtest {

using sis9::Bytes;
using T = sis9::FieldType;

// Joins byte strings into a package from the inside out: installBlock makes the body that
// controller wraps, package stores that controller and the files' bytes in one Contents field
// behind the header, and read hands the result to the reader from memory. installBlock,
// controller, stored and fileDescription return bare bodies without a field of their own, so the
// caller or the next function has to wrap them with field or array.
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        sis9::appendBytes(out, p);
    }
    return out;
}

inline Bytes word(std::uint32_t v) {
    Bytes out;
    sis9::appendU32(out, v);
    return out;
}

using sis9::field;
inline Bytes array(T type, const std::vector<Bytes>& bodies) {
    return sis9::arrayField(type, bodies);
}

inline Bytes installBlock(const std::vector<Bytes>& embedded, const std::vector<Bytes>& ifs,
                          const std::vector<Bytes>& files = {}) {
    // The block's order is not that of the parameters: file descriptions come first, then embedded
    // controllers, then conditions. `files` is the last parameter only so that it can be left out;
    // an empty list still writes its array.
    return cat(
        {array(T::FileDescription, files), array(T::Controller, embedded), array(T::If, ifs)});
}

// A controller body around an install block, of the install type given (0 SA ... 4 PP).
inline Bytes controller(std::uint32_t uid, const Bytes& block, const Bytes& extra = {},
                        std::uint8_t installType = 0) {
    // The fields are told apart by their position, so the empty strings and arrays have to stay.
    // The body ends in two plain bytes, the install type and a zero, which have no field around
    // them.
    const Bytes info = cat(
        {field(T::Uid, word(uid)), field(T::String, {}), array(T::String, {}), array(T::String, {}),
         field(T::Version, cat({word(1), word(0), word(0)})),
         field(T::DateTime, cat({field(T::Date, {0xD5, 0x07, 0, 1}), field(T::Time, {0, 0, 0})})),
         Bytes{installType, 0}});
    // `extra` goes between the install block and the data index, and adds nothing when it is
    // empty. The index is 0 because package writes a single data unit.
    return cat({field(T::Info, info), field(T::SupportedOptions, array(T::SupportedOption, {})),
                field(T::SupportedLanguages, array(T::Language, {word(1)})),
                field(T::Prerequisites, cat({array(T::Dependency, {}), array(T::Dependency, {})})),
                field(T::Properties, array(T::Property, {})), field(T::InstallBlock, block), extra,
                field(T::DataIndex, word(0))});
}

// A whole package around a controller body, stored, without the optional checksums.
// The body of a Compressed field holding `plain` as it is.
inline Bytes stored(const Bytes& plain) {
    // A zero word stands for "not compressed", then come the plain size in eight bytes and the
    // bytes themselves: 3 bytes of content give a body of 4 + 8 + 3 = 15.
    Bytes compressed = word(0);
    sis9::appendU64(compressed, plain.size());
    sis9::appendBytes(compressed, plain);
    return compressed;
}

inline Bytes package(std::uint32_t uid, const Bytes& controllerBody,
                     const std::vector<Bytes>& files = {}) {
    // The controller is stored as a complete field, header included, whereas the files below are
    // stored as their bare bytes.
    const Bytes compressed = stored(field(T::Controller, controllerBody));
    std::vector<Bytes> data;
    for (const Bytes& f : files) {
        // The order of `files` is kept, so the index in a file's description has to count from 0
        // in this order.
        data.push_back(field(T::Compressed, stored(f)));
    }
    const Bytes unit = array(T::FileData, data);
    const Bytes dataField = field(T::Data, array(T::DataUnit, {unit}));
    const Bytes out = sis9::packageHeader(uid);
    const Bytes contents = field(T::Contents, cat({field(T::Compressed, compressed), dataField}));
    return cat({out, contents});
}

inline constexpr std::uint32_t kUid = 0xE0001234;

inline sis9::ReadResult read(const Bytes& bytes) {
    sis::MemoryByteSource source(bytes);
    return sis9::readPackage(source);
}

// The description of an installed file stored as it is.
inline Bytes fileDescription(const Bytes& hash, std::uint64_t size, std::uint32_t index,
                             const std::u16string& target = u"x", std::uint32_t capabilities = 0) {
    Bytes body = cat({sis9::stringField(target), field(T::String, {})});
    // Zero capabilities leave the field out altogether, which is not the same as a field that
    // holds zero.
    if (capabilities != 0) {
        sis9::appendBytes(body, field(T::Capabilities, word(capabilities)));
    }
    // The hash is written as given and not computed from any content, so a test can also describe
    // a file whose hash does not match.
    sis9::appendBytes(
        body, cat({field(T::Hash, cat({word(1), field(T::Blob, hash)})), word(1), word(0)}));
    // The size is written twice, and both are equal because the file is stored without
    // compression.
    sis9::appendU64(body, size);
    sis9::appendU64(body, size);
    sis9::appendU32(body, index);
    return body;
}

// SHA-1 of "abc".
inline const Bytes kAbcHash = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                               0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};

} // namespace bw::sis9::handtest
