// SPDX-License-Identifier: GPL-3.0-or-later
// File bodies are checked once each, whatever the number of records that name them, and on
// any number of threads with the same result.
#include "packager/sis6/reader.h"
#include "tests/packager/reader_bytes.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

using namespace bw::sis;
using namespace bw::sis::readertest;
using H = HandPackage;

// Counts the bytes read through it.
class CountingSource final : public ByteSource {
public:
    explicit CountingSource(const ByteVector& bytes) : m_inner(bytes) {}
    std::uint64_t size() const override { return m_inner.size(); }
    bool read(std::uint64_t offset, std::uint8_t* into, std::size_t count) override {
        m_read += count;
        return m_inner.read(offset, into, count);
    }
    std::uint64_t bytesRead() const { return m_read; }

private:
    MemoryByteSource m_inner;
    std::atomic<std::uint64_t> m_read{0};
};

ByteVector pseudoRandom(std::size_t size, std::uint32_t seed) {
    ByteVector b(size);
    for (std::uint8_t& byte : b) {
        seed = seed * 1103515245 + 12345;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return b;
}

TEST(ReaderBodies, SharedBodyIsReadOnce) {
    for (const std::uint16_t options :
         {kOptUnicode, static_cast<std::uint16_t>(kOptUnicode | kOptNoCompress)}) {
        H p(false, options);
        const auto body = p.body(pseudoRandom(200000, 7));
        for (int i = 0; i < 300; ++i) {
            p.file(FileType::File, 0, p.text("s"), p.text("c:\\f" + std::to_string(i)), {body});
        }
        const ByteVector bytes = p.finish();
        CountingSource source(bytes);
        const ReadResult r = readPackage(source);
        EXPECT_TRUE(r.ok) << options << ": " << r.error;
        // The checksum reads the file once and the body is inflated once; 300 inflations
        // would read 300 times the body.
        EXPECT_LE(source.bytesRead(), 2 * bytes.size()) << options;
    }
}

TEST(ReaderBodies, OverlappingBodiesAreRefused) {
    struct Row {
        const char* name;
        std::uint32_t shift;    // where the second body starts after the first one
        std::uint32_t original; // the second body's original length, 0: the same as the first
        bool sound;
    };
    const Row rows[] = {
        {"the same body twice", 0, 0, true}, {"one byte further", 1, 0, false},
        {"inside the first", 100, 0, false}, {"same bytes, another original length", 0, 99, false},
        {"right after it", 4096, 0, true},
    };
    for (const Row& row : rows) {
        H p(false, kOptUnicode | kOptNoCompress);
        const auto first = p.body(pseudoRandom(4096, 1));
        p.body(pseudoRandom(4096, 2)); // the bytes after the first body
        H::Body second = first;
        second.pointer += row.shift;
        if (row.original != 0) {
            second.original = second.stored = row.original;
        }
        if (row.shift == 4096) {
            second.stored = second.original = 4096;
        }
        p.file(FileType::File, 0, p.text("a"), p.text("c:\\a"), {first});
        p.file(FileType::File, 0, p.text("b"), p.text("c:\\b"), {second});
        const ReadResult r = readPackage(p.finish());
        EXPECT_TRUE(r.decoded) << row.name;
        EXPECT_EQ(r.ok, row.sound) << row.name << ": " << r.error;
        if (!row.sound) {
            EXPECT_NE(r.error.find("overlaps the file data at"), std::string::npos)
                << row.name << ": " << r.error;
        }
    }
}

// Damage in several bodies and in the checksum: every thread count reports the same
// problems in the same order.
TEST(ReaderBodies, ThreadsChangeNothingInTheResult) {
    H p;
    std::vector<H::Body> bodies;
    for (int i = 0; i < 24; ++i) {
        H::Body b = p.body(pseudoRandom(3000 + 997 * i, static_cast<std::uint32_t>(i)));
        if (i % 5 == 1) {
            b.original -= 1; // inflates to more than it says
        }
        if (i % 7 == 3) {
            b.original += 1; // inflates to less
        }
        bodies.push_back(b);
    }
    for (int i = 0; i < 24; ++i) {
        p.file(FileType::File, 0, p.text("s"), p.text("c:\\f" + std::to_string(i)),
               {bodies[static_cast<std::size_t>(i)]});
    }
    ByteVector bytes = p.finish();
    bytes[off::kChecksum] ^= 0x5A;
    MemoryByteSource source(bytes);
    const ReadResult one = readPackage(source, 1);
    ASSERT_GE(one.problems.size(), 8u) << one.error;
    EXPECT_NE(one.problems.back().find("the checksum"), std::string::npos);
    for (const unsigned threads : {2u, 3u, 8u, 0u}) {
        const ReadResult many = readPackage(source, threads);
        EXPECT_EQ(many.problems, one.problems) << threads;
        EXPECT_EQ(many.package.computedChecksum, one.package.computedChecksum) << threads;
    }
}

} // namespace
