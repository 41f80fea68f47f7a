// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/script/names.h"

#include "packager/format/names.h"
#include "packager/script/pkglexer.h"

#include <iterator>

namespace bw::sis {

int languageCode(std::u16string_view name) {
    // IF (24) lexes as the keyword, and the second SF (48) is shadowed by 11: both must be
    // given by number.
    for (std::size_t i = 0; i < std::size(kLanguageCodes); ++i)
        if (*kLanguageCodes[i] != '\0' && equalsIgnoreCase(name, kLanguageCodes[i]))
            return static_cast<int>(i);
    return -1;
}

long long variableId(std::u16string_view name) {
    for (const AttributeName& v : kAttributeNames)
        if (equalsIgnoreCase(name, v.name))
            return v.id;
    constexpr std::string_view kOption = "option";
    if (name.size() > kOption.size() && name.size() <= kOption.size() + 9 &&
        equalsIgnoreCase(name.substr(0, kOption.size()), kOption)) {
        long long n = 0;
        for (const char16_t c : name.substr(kOption.size())) {
            if (c < '0' || c > '9')
                return -1;
            n = n * 10 + (c - '0');
        }
        if (kOptionVariableBase + n <= 0xFFFFFFFFLL)
            return kOptionVariableBase + n;
    }
    return -1;
}

std::string knownVariables() {
    std::string s = "known variables:";
    for (const AttributeName& v : kAttributeNames)
        s += std::string(" ") + v.name;
    return s + " optionN";
}

} // namespace bw::sis
