// SPDX-License-Identifier: GPL-3.0-or-later
// The header line's options as each dialect reads them through the shared option words.
#include "packager/script/sis6/parser.h"
#include "packager/script/sis9/parser.h"
#include "text/encoding.h"

#include <gtest/gtest.h>

namespace {

std::u16string text(const std::string& s) {
    return bw::sis::decodeText(std::vector<std::uint8_t>(s.begin(), s.end()));
}

// Both dialects take the same settings type. "t.pkg" is the name that leads each diagnostic
// expected below.
const bw::sis::ParseSettings kSettings{"t.pkg", ".", {}};

// The header's options and type, or the first error.
std::string release6(const std::string& options) {
    const std::u16string script = text("#{\"a\"},(1),1,0,0" + options + "\n");
    const bw::sis::ParseResult r = bw::sis::parsePackage(script, kSettings);
    if (!r.ok)
        return r.errors.empty() ? "failed without an error" : r.errors[0];
    return "options " + std::to_string(r.package.options) + " type " +
           std::to_string(static_cast<int>(r.package.type));
}

std::string symbian9(const std::string& options) {
    const std::u16string script =
        text("%{\"V\"}\n:\"V\"\n#{\"a\"},(0x80000001),1,0,0" + options + "\n");
    const bw::sis9::ParseResult r = bw::sis9::parsePackage(script, kSettings);
    if (!r.ok)
        return r.errors.empty() ? "failed without an error" : r.errors[0];
    // NC is printed only when compression is off, so a plain package reads "flags 0 type 0".
    return "flags " + std::to_string(r.package.flags) + (r.package.compress ? "" : " NC") +
           " type " + std::to_string(static_cast<int>(r.package.type));
}

// A release-6 package is Unicode (IU) whatever the line says.
TEST(HeaderOptions, EachDialectStoresTheWordsItHas) {
    const std::string invalid = "t.pkg(1) : error: invalid option";
    const std::string invalid9 = "t.pkg(3) : error: invalid option";
    const std::string mixed9 = "t.pkg(3) : error: this line is for the releases before Symbian "
                               "OS 9 (read 'SC'), but the package is built for Symbian OS 9: a "
                               "script cannot mix the two";
    struct Case {
        std::string options;
        std::string release6;
        std::string symbian9;
    };
    // The release 6 number is a sum of bits over the constant 1: SH adds 16 and NC adds 8, so both
    // give 1 + 16 + 8 = 25. Symbian OS 9 keeps compression apart from its flags, so there the same
    // line gives flags 1 and NC. The dialects also refuse foreign words differently: Symbian OS 9
    // names SO and SC as older words, while release 6 calls PU plainly invalid.
    const Case cases[] = {
        {"", "options 1 type 0", "flags 0 type 0"},
        {",IU", "options 1 type 0", "flags 0 type 0"},
        {",SH", "options 17 type 0", "flags 1 type 0"},
        {",shutdownapps,NOCOMPRESS", "options 25 type 0", "flags 1 NC type 0"},
        {",NC,IUNICODE,SH", "options 25 type 0", "flags 1 NC type 0"},
        {",NR,RU", invalid, "flags 6 type 0"},
        {",TYPE=SO", "options 1 type 2",
         "t.pkg(3) : error: this line is for the releases "
         "before Symbian OS 9 (read 'SO')"},
        {",TYPE=SC", "t.pkg(1) : error: missing main component dependency", mixed9},
        {",TYPE=SISPATCH", "t.pkg(1) : error: missing main component dependency", "flags 0 type 1"},
        {",TYPE=PU", invalid, "flags 0 type 2"},
        {",TYPE=PREINSTALLEDAPP", invalid, "flags 0 type 3"},
        {",TYPE=PP,SH", invalid, "flags 1 type 4"},
        {",TYPE=XX", invalid, invalid9},
        {",TYPE", "t.pkg(2) : error: unexpected text", "t.pkg(4) : error: unexpected text"},
        {",XX", invalid, invalid9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string r6 = release6(c.options);
        const std::string s9 = symbian9(c.options);
        // Only the beginning is compared, so a row may give a long message in part; an empty
        // expectation would match anything.
        EXPECT_EQ(r6.substr(0, c.release6.size()), c.release6) << r6;
        EXPECT_EQ(s9.substr(0, c.symbian9.size()), c.symbian9) << s9;
    }
}

} // namespace
