// SPDX-License-Identifier: GPL-3.0-or-later
// The Symbian OS 9 reader at the edges of its limits, on packages built field by field here.
#include "packager/format/sis9_fields.h"
#include "packager/format/sis9_limits.h"
#include "packager/format/sis9_reader.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace bw::sis;
namespace sis9 = bw::sis9;
using sis9::Bytes;
using T = sis9::FieldType;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        sis9::appendBytes(out, p);
    }
    return out;
}

Bytes word(std::uint32_t v) {
    Bytes out;
    sis9::appendU32(out, v);
    return out;
}

using sis9::field;
Bytes array(T type, const std::vector<Bytes>& bodies) {
    return sis9::arrayField(type, bodies);
}

Bytes installBlock(const std::vector<Bytes>& embedded, const std::vector<Bytes>& ifs,
                   const std::vector<Bytes>& files = {}) {
    return cat(
        {array(T::FileDescription, files), array(T::Controller, embedded), array(T::If, ifs)});
}

// A controller body with no files.
Bytes controller(std::uint32_t uid, const Bytes& block, const Bytes& extra = {}) {
    const Bytes info = cat(
        {field(T::Uid, word(uid)), field(T::String, {}), array(T::String, {}), array(T::String, {}),
         field(T::Version, cat({word(1), word(0), word(0)})),
         field(T::DateTime, cat({field(T::Date, {0xD5, 0x07, 0, 1}), field(T::Time, {0, 0, 0})})),
         Bytes{0, 0}});
    return cat({field(T::Info, info), field(T::SupportedOptions, array(T::SupportedOption, {})),
                field(T::SupportedLanguages, array(T::Language, {word(1)})),
                field(T::Prerequisites, cat({array(T::Dependency, {}), array(T::Dependency, {})})),
                field(T::Properties, array(T::Property, {})), field(T::InstallBlock, block), extra,
                field(T::DataIndex, word(0))});
}

// A whole package around a controller body, stored, without the optional checksums.
// The body of a Compressed field holding `plain` as it is.
Bytes stored(const Bytes& plain) {
    Bytes compressed = word(0);
    sis9::appendU64(compressed, plain.size());
    sis9::appendBytes(compressed, plain);
    return compressed;
}

Bytes package(std::uint32_t uid, const Bytes& controllerBody,
              const std::vector<Bytes>& files = {}) {
    const Bytes compressed = stored(field(T::Controller, controllerBody));
    std::vector<Bytes> data;
    for (const Bytes& f : files) {
        data.push_back(field(T::Compressed, stored(f)));
    }
    const Bytes unit = array(T::FileData, data);
    const Bytes dataField = field(T::Data, array(T::DataUnit, {unit}));
    const Bytes out = sis9::packageHeader(uid);
    const Bytes contents = field(T::Contents, cat({field(T::Compressed, compressed), dataField}));
    return cat({out, contents});
}

constexpr std::uint32_t kUid = 0xE0001234;

sis9::ReadResult read(const Bytes& bytes) {
    MemoryByteSource source(bytes);
    return sis9::readPackage(source, 0);
}

// The description of an installed file stored as it is.
Bytes fileDescription(const Bytes& hash, std::uint64_t size, std::uint32_t index) {
    Bytes body = cat({field(T::String, {'x', 0}), field(T::String, {}),
                      field(T::Hash, cat({word(1), field(T::Blob, hash)})), word(1), word(0)});
    sis9::appendU64(body, size);
    sis9::appendU64(body, size);
    sis9::appendU32(body, index);
    return body;
}

// `levels` controllers, each embedding the next.
Bytes nested(int levels) {
    // The innermost controller already counts as one level, so the loop wraps levels - 1 times and
    // nested(1) embeds nothing.
    Bytes inner = controller(kUid, installBlock({}, {}));
    for (int k = 1; k < levels; ++k) {
        inner = controller(kUid, installBlock({inner}, {}));
    }
    return package(kUid, inner);
}

// An IF whose condition is `depth` expressions deep: NOT NOT ... 0.
Bytes deepCondition(int depth) {
    Bytes e = field(T::Expression, cat({word(16), word(0)}));
    for (int k = 1; k < depth; ++k) {
        e = field(T::Expression, cat({word(9), word(0), e}));
    }
    const Bytes ifBody =
        cat({e, field(T::InstallBlock, installBlock({}, {})), array(T::ElseIf, {})});
    return package(kUid, controller(kUid, installBlock({}, {ifBody})));
}

// The limit tests below build on this package; if it were refused by itself, their failures would
// prove nothing about limits.
TEST(Sis9Limits, BuiltPackageIsSound) {
    const sis9::ReadResult r = read(nested(1));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.package.controller.uid, kUid);
    // With no controller checksum stored, tests that alter bytes of such a package cannot fail on
    // a mismatch of it instead of on the fault they aim at.
    EXPECT_FALSE(r.package.controllerChecksum.has_value());
}

TEST(Sis9Limits, LimitsHoldAtTheirEdges) {
    struct Row {
        const char* name;
        Bytes bytes;
        bool ok;
        const char* message;
    };
    const Row rows[] = {
        {"embedding at the limit", nested(sis9::kMaxEmbedding), true, ""},
        {"embedding past it", nested(sis9::kMaxEmbedding + 1), false,
         "packages embedded more than 8 levels deep"},
        {"condition at the limit", deepCondition(sis9::kMaxExpressionDepth), true, ""},
        {"condition past it", deepCondition(sis9::kMaxExpressionDepth + 1), false,
         "expressions nested more than 200 deep"},
    };
    for (const Row& row : rows) {
        const sis9::ReadResult r = read(row.bytes);
        EXPECT_EQ(r.ok, row.ok) << row.name << ": " << r.error;
        EXPECT_NE(r.error.find(row.message), std::string::npos) << row.name << ": " << r.error;
        if (!row.ok) {
            EXPECT_EQ(r.error.rfind("offset 0x", 0), 0u) << row.name << ": " << r.error;
        }
    }
}

// A package whose language array has `count` elements.
Bytes withLanguages(std::size_t count) {
    Bytes body = controller(kUid, installBlock({}, {}));
    // These bytes must equal the language field that controller() writes, since the search below
    // has to find it in order to replace it.
    const Bytes own = field(T::SupportedLanguages, array(T::Language, {word(1)}));
    const Bytes many =
        field(T::SupportedLanguages, array(T::Language, std::vector<Bytes>(count, word(1))));
    const auto where = std::search(body.begin(), body.end(), own.begin(), own.end());
    // The position is kept as a number because the erase invalidates the iterator.
    const auto start = where - body.begin();
    body.erase(where, where + static_cast<std::ptrdiff_t>(own.size()));
    body.insert(body.begin() + start, many.begin(), many.end());
    // Wrapping comes last, so that the lengths package() writes are those of the body after the
    // swap.
    return package(kUid, body);
}

// Each element takes 8 bytes, a length word and a 4-byte body, so the array at the limit is about
// 512 KiB of well-formed data and the element count alone decides.
TEST(Sis9Limits, ArrayElementsAtTheirLimit) {
    const sis9::ReadResult at = read(withLanguages(sis9::kMaxArrayElements));
    EXPECT_TRUE(at.ok) << at.error;
    EXPECT_EQ(at.package.controller.languages.size(), sis9::kMaxArrayElements);
    const sis9::ReadResult past = read(withLanguages(sis9::kMaxArrayElements + 1));
    EXPECT_FALSE(past.ok);
    EXPECT_NE(past.error.find("more than 65536 elements"), std::string::npos) << past.error;
}

TEST(Sis9Limits, UnknownFieldsAreSkippedByLength) {
    // The 13-byte body needs three bytes of padding: the reader has to step over 24 bytes, not 21,
    // to land on the next field boundary.
    const Bytes unknown = field(static_cast<T>(99), Bytes(13, 0xAB));
    const sis9::ReadResult r = read(package(kUid, controller(kUid, installBlock({}, {}), unknown)));
    EXPECT_TRUE(r.ok) << r.error;
}

TEST(Sis9Limits, LongLengthFormIsRead) {
    Bytes bytes = nested(1);
    // The Contents length (at 0x14) in the 63-bit form: 31 bits, then the next 32.
    const std::uint32_t length = static_cast<std::uint32_t>(bytes.size() - 0x18);
    // The first 0x14 bytes, the package header and the Contents type, are kept. Two length words
    // replace the single one, which moves the body from 0x18 to 0x1C.
    Bytes longForm(bytes.begin(), bytes.begin() + 0x14);
    sis9::appendU32(longForm, 0x80000000u | length);
    sis9::appendU32(longForm, 0);
    longForm.insert(longForm.end(), bytes.begin() + 0x18, bytes.end());
    // The second read runs only when the expectation fails, to supply the text.
    EXPECT_TRUE(read(longForm).ok) << read(longForm).error;
    // The same form declaring 2^31 bytes more than there are.
    longForm[0x18] = 1;
    const sis9::ReadResult r = read(longForm);
    EXPECT_FALSE(r.ok);
    // The size named is 2147483648 plus the real length, so the digits matched here hold while
    // that length stays below 352.
    EXPECT_NE(r.error.find("offset 0x10: Contents of 2147483"), std::string::npos) << r.error;
}

TEST(Sis9Limits, DeclaredSizesAreBoundedBeforeAnyAllocation) {
    struct Row {
        const char* name;
        std::uint32_t algorithm;
        std::uint64_t declared;
        const char* message;
    };
    const Row rows[] = {
        {"over the controller budget", 0, sis9::kMaxControllerBytes + 1, "more than the"},
        {"more than deflate can give", 1, 1u << 24, "more than deflate can give"},
        {"stored size differs", 0, 12, "declared 12"},
    };
    for (const Row& row : rows) {
        // A fresh package for each row, so that one row's header bytes do not carry over into the
        // next.
        Bytes bytes = nested(1);
        // The Compressed field of the controller is at 0x18: algorithm, then the plain size.
        bytes[0x20] = static_cast<std::uint8_t>(row.algorithm);
        // The plain size is 64-bit and little-endian, at 0x24 to 0x2B: 12 is written as 0C
        // followed by seven zero bytes.
        for (int i = 0; i < 8; ++i) {
            bytes[0x24 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(row.declared >> (8 * i));
        }
        const sis9::ReadResult r = read(bytes);
        EXPECT_FALSE(r.ok) << row.name;
        // The offset reported is the start of the Compressed field, not that of the size word
        // inside it.
        EXPECT_EQ(r.error.rfind("offset 0x18: ", 0), 0u) << row.name << ": " << r.error;
        EXPECT_NE(r.error.find(row.message), std::string::npos) << row.name << ": " << r.error;
    }
}

// SHA-1 of "abc".
const Bytes kAbcHash = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                        0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};

TEST(Sis9Limits, StoredFileSharedByDescriptionsIsJudgedForEach) {
    Bytes wrong = kAbcHash;
    // One flipped bit keeps the digest at its proper length, so the fault is a mismatch and not a
    // malformed hash.
    wrong[0] ^= 1;
    const Bytes good = fileDescription(kAbcHash, 3, 0);
    const Bytes bad = fileDescription(wrong, 3, 0);
    const Bytes missing = fileDescription(kAbcHash, 3, 1);
    struct Row {
        const char* name;
        std::vector<Bytes> files;
        std::size_t checked;
        const char* message;
    };
    // Good and bad descriptions of the same stored file come in both orders, so a verdict kept
    // from the first description and reused for the second would show up in one of them.
    const Row rows[] = {
        {"two good", {good, good}, 2, ""},
        {"good then bad", {good, bad}, 1, "the SHA-1 of the data of \"x\""},
        {"bad then good", {bad, good}, 1, "the SHA-1 of the data of \"x\""},
        {"no such file", {good, missing}, 1, "no data (unit 0, file 1)"},
    };
    for (const Row& row : rows) {
        const sis9::ReadResult r = read(
            package(kUid, controller(kUid, installBlock({}, {}, row.files)), {{'a', 'b', 'c'}}));
        // Only descriptions whose data matched are counted, so a bad or missing one lowers the
        // count and adds one problem: two files with one checked give one problem.
        EXPECT_EQ(r.filesChecked, row.checked) << row.name;
        EXPECT_EQ(r.ok, row.checked == row.files.size()) << row.name << ": " << r.error;
        EXPECT_EQ(r.problems.size(), row.files.size() - row.checked) << row.name;
        EXPECT_NE(r.error.find(row.message), std::string::npos) << row.name << ": " << r.error;
    }
}

} // namespace
