// SPDX-License-Identifier: GPL-3.0-or-later
// The package script on any bytes: decoding, lexing and parsing; and what parses is written,
// by one worker and by several, and read back, since whatever the writer writes the reader
// must accept and the number of workers must not change a byte.
#include "fuzz/fuzz_support.h"
#include "packager/script/pkglexer.h"
#include "packager/script/sis6/parser.h"
#include "packager/sis6/reader.h"
#include "packager/sis6/writer.h"
#include "text/encoding.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using namespace bw::sis;

// The folder a script's sources are looked up in, with a few small files to find.
const std::filesystem::path& sourceFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = bw::fuzz::workFolder("pkg") / "src";
        std::error_code ec;
        std::filesystem::create_directories(made, ec);
        const std::pair<const char*, const char*> files[] = {
            {"a.txt", "text of a\r\n"}, {"b.bin", "\x01\x02\x03\x04\x05\x06\x07\x08"},
            {"t.txt", "Read me.\n"},    {"test.txt", "the test file\n"},
            {"empty.txt", ""},
        };
        for (const auto& [name, content] : files) {
            std::ofstream(made / name, std::ios::binary) << content;
        }
        return made;
    }();
    return folder;
}

std::vector<char> contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = decodeText(std::vector<std::uint8_t>(data, data + size));
    // Every token takes at least one character, so the stream ends, with End or an Error.
    Lexer lexer(text);
    for (std::size_t count = 0;; ++count) {
        const Token token = lexer.next();
        if (token.kind == TokenKind::End || token.kind == TokenKind::Error) {
            break;
        }
        if (count > text.size()) {
            bw::fuzz::broken("the lexer gives more tokens than the script has characters");
        }
    }
    if (bw::fuzz::namesHostFiles(text)) {
        return 0;
    }
    ParseSettings settings;
    settings.pkgName = "fuzz.pkg";
    settings.pkgDir = sourceFolder();
    const ParseResult parsed = parsePackage(text, settings);
    if (!parsed.ok) {
        if (parsed.errors.empty()) {
            bw::fuzz::broken("a failed parse without a message");
        }
        return 0;
    }
    const std::filesystem::path sis = bw::fuzz::workFolder("pkg") / "out.sis";
    const std::filesystem::path parallel = bw::fuzz::workFolder("pkg") / "parallel.sis";
    const WriteResult written = writePackage(parsed.package, sis, false, nullptr, 1);
    // Several workers must give the same bytes as one, whichever finishes first.
    const WriteResult writtenInParallel = writePackage(parsed.package, parallel, false, nullptr, 3);
    if (written.ok != writtenInParallel.ok) {
        bw::fuzz::broken("one writer and three disagree on whether the package can be written");
    }
    if (written.ok) {
        const ReadResult read = readPackageFile(sis);
        if (!read.ok) {
            bw::fuzz::broken("the reader refuses what the writer wrote: " + read.error);
        }
        if (contents(sis) != contents(parallel)) {
            bw::fuzz::broken("three writers give other bytes than one");
        }
    }
    std::error_code ec;
    std::filesystem::remove(sis, ec);
    std::filesystem::remove(parallel, ec);
    return 0;
}
