// SPDX-License-Identifier: GPL-3.0-or-later
// The decoded form of a package stays within a small multiple of the file, and the parse of a
// script within a small multiple of the script: measured by counting the bytes the heap holds
// at its peak while a package is read or a script parsed.
#include "packager/script/sis6/parser.h"
#include "packager/sis6/reader.h"
#include "tests/packager/reader_bytes.h"
#include "tests/support/casename.h"
#include "text/encoding.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

// The sanitizer keeps its own heap and reports a replaced one as damage, so the count is taken
// in plain builds only.
#if defined(__SANITIZE_ADDRESS__)
#define BW_COUNTED_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BW_COUNTED_HEAP 0
#endif
#endif
#ifndef BW_COUNTED_HEAP
#define BW_COUNTED_HEAP 1
#endif

namespace {

std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

#if BW_COUNTED_HEAP
// Each block carries its size in front, so that delete knows what it gives back. Every form
// of new and delete that the library may pair is replaced, the nothrow ones included.
constexpr std::size_t kFront = alignof(std::max_align_t);

void* counted(std::size_t size, bool throws = true) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kFront));
    if (block == nullptr) {
        if (!throws) {
            return nullptr;
        }
        throw std::bad_alloc();
    }
    *reinterpret_cast<std::size_t*>(block) = size;
    const std::int64_t now = g_live += static_cast<std::int64_t>(size);
    for (std::int64_t peak = g_peak; now > peak && !g_peak.compare_exchange_weak(peak, now);) {
    }
    return block + kFront;
}

void uncounted(void* p) {
    if (p == nullptr) {
        return;
    }
    auto* block = static_cast<unsigned char*>(p) - kFront;
    g_live -= static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

#endif

} // namespace

#if BW_COUNTED_HEAP
void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size, false);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size, false);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    uncounted(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    uncounted(p);
}
void operator delete(void* p) noexcept {
    uncounted(p);
}
void operator delete[](void* p) noexcept {
    uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    uncounted(p);
}
#endif

namespace {

using namespace bw::sis;
using namespace bw::sis::readertest;
using H = HandPackage;

// The peak of heap bytes held while the package is read, above what was held before.
std::int64_t peakWhileReading(const ByteVector& bytes) {
    const std::int64_t before = g_live;
    g_peak = before;
    MemoryByteSource source(bytes);
    const ReadResult r = readPackage(source, 1);
    EXPECT_TRUE(r.ok) << r.error;
    return g_peak - before;
}

TEST(ReaderMemory, ManyEmptyOptionTextsStayNearTheFileSize) {
    if (!BW_COUNTED_HEAP) {
        GTEST_SKIP() << "the address sanitizer owns the heap; the plain build counts it";
    }
    for (const int languages : {1, 3}) {
        H p;
        for (int l = 1; l <= languages; ++l) {
            p.language(static_cast<std::uint16_t>(l));
        }
        std::vector<H::Str> texts(static_cast<std::size_t>(languages), p.text(""));
        p.options({texts});
        ByteVector b = p.finish();
        widenOptions(b, 100000, static_cast<std::size_t>(languages));
        const std::int64_t peak = peakWhileReading(b);
        EXPECT_LE(peak, static_cast<std::int64_t>(3 * b.size()))
            << languages << " languages: " << peak << " bytes for a file of " << b.size();
    }
}

// A script of a header line and then one piece repeated to about 2 MiB: every kind of token the
// lexer may be asked to make in bulk, and every nesting the parser refuses at its depth limit.
// `multiple`: the peak allowed, in script sizes. The lexer hands out one token at a time, so a
// refused script costs next to nothing beyond its text; options lines are kept as records
// until the count limit (65 535 lines) refuses the next one, about five script sizes here.
struct ScriptCase {
    const char* name;
    std::string piece;
    std::int64_t multiple = 1;
};

using bw::testsupport::PrintTo;

class ScriptMemory : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptMemory, ParseStaysNearTheScriptSize) {
    if (!BW_COUNTED_HEAP) {
        GTEST_SKIP() << "the address sanitizer owns the heap; the plain build counts it";
    }
    const std::string& piece = GetParam().piece;
    std::string script = "#{\"a\"},(1),1,0,0\n";
    while (script.size() < 2 * 1024 * 1024) {
        script += piece;
    }
    const std::u16string text = bw::sis::fromUtf8(script);
    const std::int64_t before = g_live;
    g_peak = before;
    const bw::sis::ParseResult r = bw::sis::parsePackage(text, {"m.pkg", ".", {}});
    const std::int64_t peak = g_peak - before;
    EXPECT_FALSE(r.ok);
    const auto textBytes = static_cast<std::int64_t>(text.size() * sizeof(char16_t));
    EXPECT_LE(peak, GetParam().multiple * textBytes)
        << peak << " bytes at the peak for a script of " << textBytes << " bytes (as UTF-16)";
}

INSTANTIATE_TEST_SUITE_P(Pieces, ScriptMemory,
                         testing::Values(ScriptCase{"OpenBracket", "("}, ScriptCase{"Not", "NOT "},
                                         ScriptCase{"Letter", "a"},
                                         ScriptCase{"EmptyString", "\"\""},
                                         ScriptCase{"Comma", ","},
                                         ScriptCase{"OptionsLine", "!({\"\"})", 6}),
                         bw::testsupport::CaseName());

} // namespace
