// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/posix.h"

#include <clocale>
#include <ctime>
#include <mutex>

namespace bw {

namespace {

std::string formatted(const char* format, const std::tm& when) {
    char buffer[128];
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &when);
    return std::string(buffer, n);
}

} // namespace

ClockReading SystemClock::now() const {
    // The user's date and time formats come from the environment's locale; the C library starts
    // in the "C" locale until told otherwise.
    static std::once_flag localeSet;
    std::call_once(localeSet, [] { std::setlocale(LC_TIME, ""); });

    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
    return {formatted("%x", local), formatted("%X", local)};
}

} // namespace bw
