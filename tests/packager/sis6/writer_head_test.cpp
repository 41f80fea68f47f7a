// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/format/crc.h"
#include "packager/sis6/writer.h"

#include <gtest/gtest.h>
#include <random>

namespace bw::sis {
namespace {

// Tests the numeric limits of buildHead on both sides of the edge, and the joining of two
// checksums. The helpers make the smallest packages that reach a limit. Payload sizes are passed
// to buildHead apart from the package, so sizes of gigabytes are tested with plain numbers and no
// data.
PackageLine fileLine(FileType type = FileType::File) {
    PackageLine l;
    l.kind = RecordType::File;
    l.fileType = type;
    l.sources.resize(1);
    l.sources[0].name = u"f";
    return l;
}

// All lines are copies of one without sources. A count of 0 gives a package with just a name, to
// which a test adds what it wants to overflow.
Package withLines(std::size_t count, RecordType kind) {
    Package p;
    p.names = {u"n"};
    PackageLine l;
    l.kind = kind;
    p.lines.assign(count, l);
    return p;
}

// Counts are 16-bit in the header: one more must be refused, not wrapped.
TEST(MakesisLayout, RefusesCountsBeyondSixteenBits) {
    struct Case {
        const char* name = nullptr;
        Package package;
        const char* error = nullptr; // empty: fits
    };
    Package languages;
    languages.languages.assign(65536, 1);
    // One name for each language, so that the two lists agree and the language count is the thing
    // refused.
    languages.names.assign(65536, u"n");
    Package dependencies = withLines(0, RecordType::Else);
    dependencies.dependencies.resize(65536, Dependency{0, 0, 0, 0, {u"d"}});
    Package capabilities = withLines(0, RecordType::Else);
    capabilities.capabilities.resize(65536);
    Case cases[] = {
        {"MostRecords", withLines(65535, RecordType::Else), ""},
        {"TooManyRecords", withLines(65536, RecordType::EndIf),
         "too many package lines (files, options and conditions) for a package: 65536 (at most "
         "65535)"},
        {"TooManyLanguages", languages, "too many languages for a package: 65536 (at most 65535)"},
        {"TooManyDependencies", dependencies,
         "too many dependencies for a package: 65536 (at most 65535)"},
        {"TooManyCapabilities", capabilities,
         "too many capabilities for a package: 65536 (at most 65535)"},
    };
    for (const Case& c : cases) {
        // No package here has file lines, so the list of sizes is empty.
        const HeadResult r = buildHead(c.package, {}, false);
        EXPECT_EQ(r.ok, std::string(c.error).empty()) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        if (r.ok) {
            // Puts the count together from its two bytes, low byte first. 65535 is the largest
            // value that fits.
            EXPECT_EQ(r.bytes[off::kRecordCount] | r.bytes[off::kRecordCount + 1] << 8, 65535)
                << c.name;
        }
    }
}

TEST(MakesisLayout, RefusesOffsetsAndSpaceBeyondThirtyTwoBits) {
    Package p = withLines(0, RecordType::Else);
    p.lines = {fileLine(), fileLine()};
    // Two halves make 4294967296, one more than 32 bits can hold.
    const std::uint64_t half = 0x80000000u;
    struct Case {
        const char* name;
        std::vector<PayloadSize> sizes;
        const char* errorStart;
    };
    // Each pair is the stored size, then the original size. The first case adds up to 4294967295
    // installed bytes and just fits. The second overflows by stored bytes alone, the third by
    // installed space alone.
    const Case cases[] = {
        {"DataFits", {{100, half - 1}, {100, half}}, ""},
        {"DataPastFourGiB", {{half, 1}, {half, 1}}, "package too large: "},
        {"SpacePastFourGiB",
         {{100, half}, {100, half}},
         "maximum installed space too large: 4294967296"},
    };
    for (const Case& c : cases) {
        // A stub has to be refused with the same message, although it carries no data.
        for (const bool stub : {false, true}) {
            const HeadResult r = buildHead(p, c.sizes, stub);
            const std::string start = c.errorStart;
            EXPECT_EQ(r.ok, start.empty()) << c.name;
            EXPECT_EQ(r.error.substr(0, start.size()), start) << c.name << ": " << r.error;
        }
    }
}

TEST(MakesisLayout, CombinedCrcEqualsTheCrcOfTheWhole) {
    // The fixed seed gives the same bytes in every run.
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(5000);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    // Cuts at 0 and 5000 leave one part empty, and 1, 17 and 4999 give parts of odd length.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{17},
                                  std::size_t{2500}, std::size_t{4999}, std::size_t{5000}}) {
        const std::uint16_t a = crc16(bytes.data(), cut);
        const std::uint16_t b = crc16(bytes.data() + cut, bytes.size() - cut);
        // Joining needs the length of the second part only.
        EXPECT_EQ(crc16Combine(a, b, bytes.size() - cut), crc16(bytes.data(), bytes.size()))
            << "cut at " << cut;
    }
}

} // namespace
} // namespace bw::sis
