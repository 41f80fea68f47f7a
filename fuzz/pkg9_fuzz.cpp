// SPDX-License-Identifier: GPL-3.0-or-later
// The Symbian OS 9 package script on any bytes: the choice of generation, parsing, and what
// parses is written and its structure read back, since whatever the writer writes must hold.
#include "fuzz/fuzz_support.h"
#include "packager/script/sis9/parser.h"
#include "packager/sis9/payloads.h"
#include "packager/sis9/writer.h"
#include "text/encoding.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <vector>

namespace {

namespace sis9 = bw::sis9;

// Arbitrary bytes become UTF-16 text, which goes through generation detection and the parser, and
// a script that parses goes on through the writer and the reader of embedded packages. A broken
// promise at any of these stages aborts through broken(), while a script that is merely invalid
// ends the run with 0. The folder of sources is built on the first run that needs it, and its
// embedded package comes from the same parser and writer that the runs exercise.
constexpr std::uint32_t kSubUid = 0x80000002;

// True only when the script both parses and is written: the && keeps a failed parse away from the
// writer. Sources named in the script are looked up in `folder`.
bool writeScriptPackage(const std::string& script, const std::filesystem::path& folder,
                        const std::filesystem::path& sis) {
    bw::sis::ParseSettings settings;
    settings.pkgName = "sub.pkg";
    settings.pkgDir = folder;
    const std::vector<std::uint8_t> bytes(script.begin(), script.end());
    sis9::ParseResult parsed = sis9::parsePackage(bw::sis::decodeText(bytes), settings);
    return parsed.ok && sis9::writePackage(parsed.package, sis, 1).ok;
}

// The folder a script's sources are looked up in: a few small files, an executable header and
// a package to embed.
const std::filesystem::path& sourceFolder() {
    // The lambda runs once per process, and later runs reuse the finished folder, so every input
    // meets the same sources.
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = bw::fuzz::workFolder("pkg9") / "src";
        std::error_code ec;
        std::filesystem::create_directories(made, ec);
        // Four characters replace four, so the length stays 0x100 and the bytes not set here
        // remain zero.
        std::string exe(0x100, '\0');
        exe.replace(0x10, 4, "EPOC");
        exe[0x88] = 0x41;
        exe[0x89] = 0x08;
        // The contents are std::string because `exe` holds zero bytes, at which a plain C string
        // would end.
        const std::pair<const char*, std::string> files[] = {
            {"a.txt", "text of a\r\n"}, {"b.bin", std::string(3000, 'b')},
            {"t.txt", "Read me.\n"},    {"empty.txt", ""},
            {"app.exe", exe},
        };
        for (const auto& [name, content] : files) {
            std::ofstream(made / name, std::ios::binary) << content;
        }
        // This has to follow the loop, since the script packs the a.txt written there.
        if (!writeScriptPackage("&EN\n#{\"s\"},(0x80000002),1,0,0\n%{\"V\"}\n:\"V\"\n"
                                "\"a.txt\"-\"!:\\private\\80000002\\a.txt\"\n",
                                made, made / "sub.sis"))
            bw::fuzz::broken("the package to embed cannot be written");
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = bw::sis::decodeText(std::vector<std::uint8_t>(data, data + size));
    const sis9::Detection detected = sis9::detectGeneration(text);
    if (detected.line < 0)
        bw::fuzz::broken("a generation decided before the first line");
    // Detection sees only the text, but parsing may open the files a script names, so the run
    // stops here first.
    if (bw::fuzz::namesHostFiles(text)) {
        return 0;
    }
    bw::sis::ParseSettings settings;
    settings.pkgName = "fuzz.pkg";
    settings.pkgDir = sourceFolder();
    sis9::ParseResult parsed = sis9::parsePackage(text, settings);
    if (!parsed.ok) {
        if (parsed.errors.empty()) {
            bw::fuzz::broken("a failed parse without a message");
        }
        return 0;
    }
    const std::filesystem::path sis = bw::fuzz::workFolder("pkg9") / "out.sis";
    const sis9::WriteResult written = sis9::writePackage(parsed.package, sis, 1);
    if (written.ok) {
        sis9::EmbeddedData read;
        std::string error;
        if (!sis9::readEmbedded(sis, parsed.package.uid, read, error)) {
            bw::fuzz::broken("the package written does not read back: " + error);
        }
    } else if (written.error.empty()) {
        bw::fuzz::broken("a failed write without a message");
    }
    std::error_code ec;
    // Each run writes to the same out.sis, so it is removed to leave nothing behind for the next
    // one. After a failed write the file may not exist, and the error code is ignored.
    std::filesystem::remove(sis, ec);
    return 0;
}
