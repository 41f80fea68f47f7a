// SPDX-License-Identifier: GPL-3.0-or-later
// Each limit of the reader, at its edge: the last value accepted and the first one refused.
#include "packager/sis6/reader.h"
#include "tests/packager/reader_bytes.h"

#include <gtest/gtest.h>

namespace {

using namespace bw::sis;
using namespace bw::sis::readertest;
using H = HandPackage;

// A condition of `depth` NOT nodes around a number.
ByteVector nestedNot(int depth) {
    ByteVector e = H::number(1);
    for (int i = 0; i < depth; ++i) {
        e = H::node(ExprType::Not, {e});
    }
    return e;
}

// An 8-bit package with one options line of `options` empty texts and a name of
// `nameLength` bytes.
ByteVector manyOptions(std::uint32_t options, std::size_t nameLength) {
    H p(false, 0);
    p.name(std::string(nameLength, 'n'));
    p.options({{p.text("")}});
    ByteVector b = p.finish();
    widenOptions(b, options, 1);
    return b;
}

struct Edge {
    const char* name;
    ByteVector accepted, refused;
    const char* words; // in the refusal
};

void expectEdges(const std::vector<Edge>& edges) {
    for (const Edge& e : edges) {
        const ReadResult good = readPackage(e.accepted);
        EXPECT_TRUE(good.ok) << e.name << ": " << good.error;
        const ReadResult bad = readPackage(e.refused);
        EXPECT_FALSE(bad.ok) << e.name;
        EXPECT_NE(bad.error.find(e.words), std::string::npos) << e.name << ": " << bad.error;
    }
}

TEST(ReaderLimits, ConditionDepth) {
    const auto withDepth = [](int depth) {
        H p;
        p.plain(RecordType::EndIf);
        p.condition(RecordType::If, nestedNot(depth));
        return p.finish();
    };
    expectEdges({{"condition depth", withDepth(kMaxConditionDepth),
                  withDepth(kMaxConditionDepth + 1), "nests deeper than 200 levels"}});
}

TEST(ReaderLimits, StructureBytes) {
    // The structures grow by 8 bytes an option and 1 byte a name character: find the name
    // length that brings them to the limit exactly.
    const std::uint32_t options = static_cast<std::uint32_t>(kMaxStructureBytes / 8) - 64;
    const ReadResult probe = readPackage(manyOptions(options, 1));
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_LT(probe.package.structureBytes, kMaxStructureBytes);
    const std::size_t length = 1 + (kMaxStructureBytes - probe.package.structureBytes);
    const ByteVector last = manyOptions(options, length);
    EXPECT_EQ(readPackage(last).package.structureBytes, kMaxStructureBytes);
    expectEdges({{"structure bytes", last, manyOptions(options, length + 1),
                  "past the limit of 33554432"}});
}

// More string bytes than the file has, and 4 KiB, means strings named many times over.
TEST(ReaderLimits, SharedStringBytes) {
    const auto withCut = [](std::size_t cut) {
        H p(false, 0);
        const auto shared = p.text(std::string(3000, 's'));
        for (int i = 0; i < 3; ++i) {
            p.file(FileType::Null, 0, shared, p.text(""), {H::Body{}});
        }
        ByteVector b = p.finish();
        // Shorten the first record's source: the strings then total 3 * 3000 - cut + 3.
        const std::size_t first = get32(b, off::kRecordsPtr);
        put32(b, first + 12, static_cast<std::uint32_t>(3000 - cut));
        fixChecksum(b);
        return b;
    };
    const std::size_t size = withCut(0).size();
    const std::size_t strings = 3 * 3000 + 3; // three sources and the name "pkg"
    const std::size_t cut = strings - (size + 4096);
    ASSERT_LT(cut, 3000u);
    expectEdges({{"string bytes", withCut(cut), withCut(cut - 1), "strings are shared"}});
}

TEST(ReaderLimits, BlocksEndAtTheEndOfTheFile) {
    // A string that ends at the last byte of the file, and one a byte longer.
    const auto nameAtTheEnd = [](std::uint32_t extra) {
        H p(false, 0);
        p.name("n");
        ByteVector b = p.finish();
        b.push_back('t');
        const std::size_t names = get32(b, off::kNamesPtr);
        put32(b, names, 1 + extra);
        put32(b, names + 4, static_cast<std::uint32_t>(b.size() - 1));
        fixChecksum(b);
        return b;
    };
    // Capabilities ending at the last byte, and one more than fits.
    const auto capabilitiesAtTheEnd = [](std::uint16_t extra) {
        H p;
        p.capability(1, 2);
        ByteVector b = p.finish();
        const auto end = static_cast<std::uint32_t>(b.size());
        put32(b, off::kCapabilitiesPtr, end - 8);
        put16(b, off::kCapabilityCount, 1u + extra);
        fixChecksum(b);
        return b;
    };
    expectEdges({
        {"string", nameAtTheEnd(0), nameAtTheEnd(1), "lies outside the file"},
        {"capabilities", capabilitiesAtTheEnd(0), capabilitiesAtTheEnd(1),
         "2 capabilities need 16 bytes"},
    });
}

TEST(ReaderLimits, LanguageCount) {
    const auto withLanguages = [](std::uint16_t count) {
        ByteVector b = H().finish();
        put16(b, off::kLanguageCount, count);
        fixChecksum(b);
        return b;
    };
    expectEdges({{"languages", withLanguages(1), withLanguages(0), "no languages"}});
}

} // namespace
