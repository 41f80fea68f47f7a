// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/win32.h"

#include <windows.h>

namespace bw {

namespace {

// Takes a single reading of the local clock and formats it as a short date and a time, both in the
// user's own locale. A text that cannot be formatted comes back empty.
std::string dateText(const SYSTEMTIME& when) {
    wchar_t buffer[128];
    const int n = GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &when, nullptr, buffer,
                                  static_cast<int>(std::size(buffer)), nullptr);
    // The count includes the closing null: n = 9 means eight characters, and 0 means failure.
    return n > 1 ? win32::fromWide(std::wstring_view(buffer, static_cast<std::size_t>(n - 1)))
                 : std::string();
}

std::string timeText(const SYSTEMTIME& when) {
    wchar_t buffer[128];
    const int n = GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &when, nullptr, buffer,
                                  static_cast<int>(std::size(buffer)));
    return n > 1 ? win32::fromWide(std::wstring_view(buffer, static_cast<std::size_t>(n - 1)))
                 : std::string();
}

} // namespace

ClockReading Win32Clock::now() const {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return {dateText(local), timeText(local)};
}

} // namespace bw
