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

Bytes installBlock(const std::vector<Bytes>& embedded, const std::vector<Bytes>& ifs) {
    return cat({array(T::FileDescription, {}), array(T::Controller, embedded), array(T::If, ifs)});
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
Bytes package(std::uint32_t uid, const Bytes& controllerBody) {
    const Bytes plain = field(T::Controller, controllerBody);
    Bytes compressed = word(0);
    sis9::appendU64(compressed, plain.size());
    sis9::appendBytes(compressed, plain);
    const Bytes data = field(T::Data, array(T::DataUnit, {array(T::FileData, {})}));
    const Bytes out = sis9::packageHeader(uid);
    const Bytes contents = field(T::Contents, cat({field(T::Compressed, compressed), data}));
    return cat({out, contents});
}

constexpr std::uint32_t kUid = 0xE0001234;

sis9::ReadResult read(const Bytes& bytes) {
    MemoryByteSource source(bytes);
    return sis9::readPackage(source, 0);
}

// `levels` controllers, each embedding the next.
Bytes nested(int levels) {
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

TEST(Sis9Limits, BuiltPackageIsSound) {
    const sis9::ReadResult r = read(nested(1));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.package.controller.uid, kUid);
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
    const Bytes own = field(T::SupportedLanguages, array(T::Language, {word(1)}));
    const Bytes many =
        field(T::SupportedLanguages, array(T::Language, std::vector<Bytes>(count, word(1))));
    const auto where = std::search(body.begin(), body.end(), own.begin(), own.end());
    const auto start = where - body.begin();
    body.erase(where, where + static_cast<std::ptrdiff_t>(own.size()));
    body.insert(body.begin() + start, many.begin(), many.end());
    return package(kUid, body);
}

TEST(Sis9Limits, ArrayElementsAtTheirLimit) {
    const sis9::ReadResult at = read(withLanguages(sis9::kMaxArrayElements));
    EXPECT_TRUE(at.ok) << at.error;
    EXPECT_EQ(at.package.controller.languages.size(), sis9::kMaxArrayElements);
    const sis9::ReadResult past = read(withLanguages(sis9::kMaxArrayElements + 1));
    EXPECT_FALSE(past.ok);
    EXPECT_NE(past.error.find("more than 65536 elements"), std::string::npos) << past.error;
}

TEST(Sis9Limits, UnknownFieldsAreSkippedByLength) {
    const Bytes unknown = field(static_cast<T>(99), Bytes(13, 0xAB));
    const sis9::ReadResult r = read(package(kUid, controller(kUid, installBlock({}, {}), unknown)));
    EXPECT_TRUE(r.ok) << r.error;
}

TEST(Sis9Limits, LongLengthFormIsRead) {
    Bytes bytes = nested(1);
    // The Contents length (at 0x14) in the 63-bit form: 31 bits, then the next 32.
    const std::uint32_t length = static_cast<std::uint32_t>(bytes.size() - 0x18);
    Bytes longForm(bytes.begin(), bytes.begin() + 0x14);
    sis9::appendU32(longForm, 0x80000000u | length);
    sis9::appendU32(longForm, 0);
    longForm.insert(longForm.end(), bytes.begin() + 0x18, bytes.end());
    EXPECT_TRUE(read(longForm).ok) << read(longForm).error;
    // The same form declaring 2^31 bytes more than there are.
    longForm[0x18] = 1;
    const sis9::ReadResult r = read(longForm);
    EXPECT_FALSE(r.ok);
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
        Bytes bytes = nested(1);
        // The Compressed field of the controller is at 0x18: algorithm, then the plain size.
        bytes[0x20] = static_cast<std::uint8_t>(row.algorithm);
        for (int i = 0; i < 8; ++i) {
            bytes[0x24 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(row.declared >> (8 * i));
        }
        const sis9::ReadResult r = read(bytes);
        EXPECT_FALSE(r.ok) << row.name;
        EXPECT_EQ(r.error.rfind("offset 0x18: ", 0), 0u) << row.name << ": " << r.error;
        EXPECT_NE(r.error.find(row.message), std::string::npos) << row.name << ": " << r.error;
    }
}

} // namespace
