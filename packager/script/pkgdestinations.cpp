// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/script/pkgdestinations.h"

#include "text/phonename.h"
#include "text/printable.h"

namespace bw::sis {

bool DestinationRule::check(TokenStream& in, std::string_view destination, int line, bool putsFile,
                            bool wildcards) {
    if (destination.empty())
        return true;
    const std::string dest(destination);
    std::string judged = dest;
    if (wildcards)
        for (char& c : judged)
            if (c == '*' || c == '?')
                c = 'x';
    if (const std::string why = phone::refusal(judged); !why.empty())
        return in.failAtLine(line, "the phone can't hold this destination (" + why +
                                       "): " + printable(dest));
    if (!putsFile)
        return true;
    const auto [at, fresh] = m_seen.emplace(phone::caseKey(dest), line);
    if (!fresh)
        in.warnAtLine(line, "destination " + printable(dest) + " repeats that of line " +
                                std::to_string(at->second) + "; the phone keeps one file there");
    return true;
}

} // namespace bw::sis
