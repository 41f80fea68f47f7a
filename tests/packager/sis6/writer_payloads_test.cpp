// SPDX-License-Identifier: GPL-3.0-or-later
// The parallel compression hands the stored bytes on in payload order, whatever order the
// workers finish in, through memory and temporary files alike.
#include "packager/script/sis6/parser.h"
#include "packager/sis6/payloads.h"
#include "packager/sis6/writer.h"
#include "tests/packager/makesis_decode.h"
#include "tests/support/casename.h"
#include "text/encoding.h"

#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <zlib.h>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;

std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(size, '\0');
    for (char& c : s)
        c = static_cast<char>(random());
    return s;
}

std::string text(std::size_t size, unsigned seed) {
    std::string s;
    s.reserve(size + 16);
    while (s.size() < size)
        s += "line " + std::to_string(seed++ % 977) + " of the text\n";
    s.resize(size);
    return s;
}

// Files of the given sizes (noise when odd in position, text when even), named f0, f1, ...;
// their lines in that order, so that the code block holds them in reverse.
struct Project {
    test::TempDir dir;
    Package package;
    std::vector<std::string> contents;

    Project(const std::string& name, const std::vector<std::size_t>& sizes) : dir(name) {
        std::string script = "#{\"n\"},(1),1,0,0\n";
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const auto seed = static_cast<unsigned>(i);
            contents.push_back(i % 2 ? noise(sizes[i], seed) : text(sizes[i], seed));
            test::writeFile(dir / ("f" + std::to_string(i)), contents.back());
            script += "\"f" + std::to_string(i) + "\"-\"!:\\f" + std::to_string(i) + "\"\n";
        }
        const ParseResult parsed = parsePackage(fromUtf8(script), {"p.pkg", dir.path, {}});
        EXPECT_TRUE(parsed.ok) << (parsed.errors.empty() ? "" : parsed.errors[0]);
        package = parsed.package;
    }
};

struct Shape {
    const char* name;
    std::vector<std::size_t> sizes;
};

using testsupport::PrintTo;

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

const Shape kShapes[] = {
    {"NoFiles", {}},
    {"EmptyFiles", {0, 0, 0}},
    {"ManySmallFiles", std::vector<std::size_t>(60, 3 * kKiB)},
    // Files larger than what a waiting payload keeps in memory.
    {"ManyFilesAboveTheMemoryOfOne", std::vector<std::size_t>(40, 300 * kKiB)},
    // The first payload in the code block (the last line) is large and slow, so the others
    // wait behind it, beyond the memory they may take together.
    {"LargeFileFirstInTheCodeBlock",
     [] {
         std::vector<std::size_t> s(48, 200 * kKiB);
         s.push_back(9 * kMiB);
         return s;
     }()},
    {"LargeFileInTheMiddle",
     [] {
         std::vector<std::size_t> s(30, 150 * kKiB);
         s[15] = 7 * kMiB;
         return s;
     }()},
};

class PayloadOrder : public testing::TestWithParam<Shape> {};

TEST_P(PayloadOrder, SendsTheSameBytesInPayloadOrderOnAnyNumberOfThreads) {
    const Shape& c = GetParam();
    Project project(std::string("payloads-") + c.name, c.sizes);
    const std::vector<Payload> payloads = payloadOrder(project.package);
    ASSERT_EQ(payloads.size(), c.sizes.size());
    std::string reference;
    for (const unsigned threads : {1u, 2u, 8u}) {
        std::string sent;
        const StoredSink sink = [&](const std::uint8_t* data, std::size_t size, std::string&) {
            sent.append(reinterpret_cast<const char*>(data), size);
            return true;
        };
        const CompressResult r = compressPayloads(payloads, true, threads, sink);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.payloads.size(), payloads.size());
        // Each stored body inflates to its own file, in code-block order.
        std::size_t at = 0;
        for (std::size_t i = 0; i < payloads.size(); ++i) {
            const StoredPayload& p = r.payloads[i];
            const std::size_t file = c.sizes.size() - 1 - i;
            ASSERT_LE(at + p.size.stored, sent.size()) << threads << " threads, payload " << i;
            EXPECT_EQ(p.size.original, c.sizes[file]);
            std::string inflated(c.sizes[file] + 1, '\0');
            uLongf length = static_cast<uLongf>(inflated.size());
            ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                                 reinterpret_cast<const Bytef*>(sent.data() + at),
                                 static_cast<uLong>(p.size.stored)),
                      Z_OK)
                << threads << " threads, payload " << i;
            inflated.resize(length);
            EXPECT_TRUE(inflated == project.contents[file]) << threads << " threads, payload " << i;
            at += static_cast<std::size_t>(p.size.stored);
        }
        EXPECT_EQ(at, sent.size());
        if (threads == 1)
            reference = sent;
        else
            EXPECT_TRUE(sent == reference) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PayloadOrder, testing::ValuesIn(kShapes),
                         bw::testsupport::CaseName());

// A sink that fails stops the work with its own message, not one of a payload's line.
TEST(PayloadFailures, ASinkFailureIsReportedAsItself) {
    Project project("payloads-sink", std::vector<std::size_t>(20, 100 * kKiB));
    std::size_t taken = 0;
    const StoredSink sink = [&](const std::uint8_t*, std::size_t size, std::string& error) {
        taken += size;
        if (taken < 500 * kKiB)
            return true;
        error = "cannot write file p.sis: No space left on device";
        return false;
    };
    for (const unsigned threads : {1u, 4u}) {
        taken = 0;
        const CompressResult r =
            compressPayloads(payloadOrder(project.package), true, threads, sink);
        EXPECT_FALSE(r.ok) << threads << " threads";
        EXPECT_EQ(r.error, "cannot write file p.sis: No space left on device") << threads;
        EXPECT_EQ(r.line, 0) << threads;
    }
}

// A source that goes missing after the parse is named with its script line.
TEST(PayloadFailures, AMissingSourceIsReportedAtItsLine) {
    Project project("payloads-missing", std::vector<std::size_t>(6, 10 * kKiB));
    fs::remove(project.dir / "f3");
    for (const unsigned threads : {1u, 4u}) {
        const CompressResult r =
            compressPayloads(payloadOrder(project.package), true, threads, nullptr);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "cannot read file " + (project.dir / "f3").string() + ": " +
                               std::generic_category().message(ENOENT))
            << threads;
        EXPECT_EQ(r.line, 5) << threads; // the header, then f0 on line 2
    }
}

// A source that shrinks or grows between the script's reading and its own is not packaged
// torn: the build fails naming it, with both sizes. Across the edge of a read chunk too.
TEST(PayloadFailures, ASourceThatChangedSizeFailsTheBuild) {
    struct Row {
        const char* name;
        std::size_t before;
        std::size_t after;
        const char* sizes;
    };
    const Row rows[] = {
        {"Shrunk", 10 * kKiB, 10 * kKiB - 1, "10240 bytes, then 10239"},
        {"Emptied", 100, 0, "100 bytes, then 0"},
        {"Grew", 10 * kKiB, 10 * kKiB + 1, "10240 bytes, then 10241 or more"},
        {"GrewPastAChunk", 1 * kMiB, 3 * kMiB, "1048576 bytes, then "},
    };
    for (const Row& row : rows) {
        Project project(std::string("payloads-changed-") + row.name, {1000, row.before, 1000});
        test::writeFile(project.dir / "f1", std::string(row.after, 'z'));
        for (const unsigned threads : {1u, 4u}) {
            const CompressResult r =
                compressPayloads(payloadOrder(project.package), true, threads, nullptr);
            EXPECT_FALSE(r.ok) << row.name;
            EXPECT_EQ(r.error.rfind(std::string("file changed while it was read (") + row.sizes, 0),
                      0u)
                << row.name << ": " << r.error;
            EXPECT_NE(r.error.find((project.dir / "f1").string()), std::string::npos) << r.error;
            EXPECT_EQ(r.line, 3) << row.name;
        }
    }
}

} // namespace
} // namespace bw::sis
