// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/script/pkgtokens.h"

#include <map>
#include <string>
#include <string_view>

// The one rule both script parsers apply to where a file goes on the phone.
namespace bw::sis {

class DestinationRule {
public:
    // Refuses (at `line`, through `in`) a destination the phone cannot hold; warns when one
    // that an earlier line named comes again, in any letter case, since the phone keeps only
    // one file there. `putsFile` is false for lines that place nothing (files removed on
    // uninstall), which are checked but not counted; with `wildcards`, '*' and '?' are taken as
    // the patterns of such a line. False when refused.
    bool check(TokenStream& in, std::string_view destination, int line, bool putsFile,
               bool wildcards = false);

private:
    std::map<std::string, int> m_seen; // by the phone's case key: the first line
};

} // namespace bw::sis
