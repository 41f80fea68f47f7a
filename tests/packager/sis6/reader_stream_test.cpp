// SPDX-License-Identifier: GPL-3.0-or-later
// File bodies reach the caller in bounded pieces, whatever their size.
#include "packager/sis6/reader.h"
#include "tests/packager/reader_bytes.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace bw::sis;
using namespace bw::sis::readertest;

// Streams file bodies out of hand-made packages and watches how the sink is called. Each test
// reads the package structure first, then gives streamFileData the same source and one data entry
// of a record. The sink's return value steers the stream: true asks for more, false ends it with
// an error text.
TEST(ReaderStream, LargeBodiesArriveInBoundedPieces) {
    ByteVector big(std::size_t{3} * 1024 * 1024);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>((i * 31) >> 7);
    // One round with compression and one without, since both must keep the bound. The cast is
    // needed because | yields an int and the braced list must hold a single type.
    for (const std::uint16_t options :
         {kOptUnicode, static_cast<std::uint16_t>(kOptUnicode | kOptNoCompress)}) {
        HandPackage p(false, options);
        p.file(FileType::File, 0, p.text("big"), p.text("c:\\big"), {p.body(big)});
        TempDir dir;
        writeFile(dir.path() / "big.sis", p.finish());
        std::string error;
        FileByteSource source(dir.path() / "big.sis", error);
        ASSERT_TRUE(source.isOpen()) << error;
        // The source stays open after this, as the bodies are read from it later.
        const ReadResult r = readPackage(source);
        ASSERT_TRUE(r.ok) << r.error;
        ByteVector body;
        std::size_t largest = 0;
        const std::string problem =
            streamFileData(source, r.package, r.package.records.at(0).data.at(0),
                           [&](const std::uint8_t* data, std::size_t size) {
                               largest = std::max(largest, size);
                               body.insert(body.end(), data, data + size);
                               return true;
                           });
        EXPECT_EQ(problem, "") << options;
        EXPECT_EQ(body, big) << options;
        // With at most 65536 bytes a piece, 3 MiB takes 48 calls or more.
        EXPECT_LE(largest, 64u * 1024) << options;
    }
}

TEST(ReaderStream, SinkThatStopsEndsTheStream) {
    HandPackage p;
    // 200000 bytes need at least four pieces of 64 KiB, so a single call proves that the sink's
    // false ended the stream and not the end of the data.
    p.file(FileType::File, 0, p.text("b"), p.text("c:\\b"), {p.body(ByteVector(200000, 'b'))});
    const ByteVector bytes = p.finish();
    const ReadResult r = readPackage(bytes);
    ASSERT_TRUE(r.ok) << r.error;
    MemoryByteSource source(bytes);
    int calls = 0;
    const std::string problem =
        streamFileData(source, r.package, r.package.records.at(0).data.at(0),
                       [&](const std::uint8_t*, std::size_t) {
                           ++calls;
                           return false;
                       });
    EXPECT_EQ(calls, 1);
    EXPECT_NE(problem.find("output refused"), std::string::npos) << problem;
}

} // namespace
