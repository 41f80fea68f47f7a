// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/programs/sis9/makesis.h"

#include "packager/programs/checkedwrite.h"
#include "packager/script/sis9/parser.h"
#include "packager/sis9/writer.h"
#include "text/encoding.h"
#include "text/printable.h"

#include <chrono>
#include <cstdlib>

namespace bw::sis {
namespace {

// Settles the creation time of a Symbian OS 9 package and builds the package from its script. The
// time comes from a text of hex fields, from SOURCE_DATE_EPOCH or from the clock, and each route
// ends in a DateTime whose month counts from 0. buildSis9Package then parses, sets the time and
// stub mark on the parsed package, and hands the write to writeCheckedPackage. hexNumber takes at
// most eight digits, which is what fits 32 bits, and accepts no sign, space or prefix.
bool hexNumber(std::string_view text, std::uint32_t& out) {
    if (text.empty() || text.size() > 8)
        return false;
    out = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        out = out * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
}

// Days in a month counted from 0, in the proleptic Gregorian calendar.
std::uint32_t daysInMonth(std::uint32_t year, std::uint32_t month) {
    static constexpr std::uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap only when divisible by 400: 2000 is, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[month] + (month == 1 && leap ? 1 : 0);
}

} // namespace

// Reads year, month from 0, day from 1, hour, minute and second, all in hex. "7E8,1,1D,C,0,0" is
// 29 February 2024, 12:00:00; with 7E7 for the year it is refused, as February 2023 has 28 days.
std::optional<sis9::DateTime> parseCreationTime(std::string_view text) {
    std::uint32_t parts[6];
    for (int i = 0; i < 6; ++i) {
        const std::size_t comma = text.find(',');
        // A comma must follow each of the first five fields and none the sixth, so too few and too
        // many fields both fail here.
        if ((comma == std::string_view::npos) != (i == 5))
            return std::nullopt;
        if (!hexNumber(text.substr(0, comma), parts[i]))
            return std::nullopt;
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    // The month test has to come before the day test, because daysInMonth uses the month as an
    // array index.
    if (parts[0] > 0xFFFF || parts[1] > 11 || parts[2] < 1 ||
        parts[2] > daysInMonth(parts[0], parts[1]) || parts[3] > 23 || parts[4] > 59 ||
        parts[5] > 59)
        return std::nullopt;
    sis9::DateTime t;
    t.year = static_cast<std::uint16_t>(parts[0]);
    t.month = static_cast<std::uint8_t>(parts[1]);
    t.day = static_cast<std::uint8_t>(parts[2]);
    t.hour = static_cast<std::uint8_t>(parts[3]);
    t.minute = static_cast<std::uint8_t>(parts[4]);
    t.second = static_cast<std::uint8_t>(parts[5]);
    return t;
}

std::optional<sis9::DateTime> creationTimeAt(std::int64_t seconds) {
    // Days to a civil date in the proleptic Gregorian calendar, counted in 400-year eras.
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates towards zero, so times before 1970 need a step back: -1 becomes day -1
    // with 86399 seconds, the last second of 31 December 1969.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Moves day 0 from 1 January 1970 to 1 March of year 0. With years starting in March, the leap
    // day is the last day of its year and shifts no other month.
    days += 719468;
    // The adjustment makes the division round down for negative days, so dayOfEra is within 0 to
    // 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months from March follow a pattern of 153 days in five months. For 1 January 1970, dayOfYear
    // is 306, mp is 10, and day and month both come out as 1.
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9; // 1..12
    // January and February belong to the March-based year before, so one is added: 369 + 4 * 400 +
    // 1 = 1970.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    if (year < 0 || year > 0xFFFF)
        return std::nullopt;
    sis9::DateTime t;
    t.year = static_cast<std::uint16_t>(year);
    t.month = static_cast<std::uint8_t>(month - 1);
    t.day = static_cast<std::uint8_t>(day);
    t.hour = static_cast<std::uint8_t>(rest / 3600);
    t.minute = static_cast<std::uint8_t>(rest / 60 % 60);
    t.second = static_cast<std::uint8_t>(rest % 60);
    return t;
}

std::optional<sis9::DateTime> creationTimeFrom(const char* sourceDateEpoch, std::int64_t now,
                                               std::string& error) {
    // Only an unset variable falls back to `now`; one that is set but empty is an error.
    if (!sourceDateEpoch)
        return creationTimeAt(now);
    const std::string text = sourceDateEpoch;
    std::int64_t seconds = 0;
    bool ok = !text.empty() && text.size() <= 18;
    for (const char c : text) {
        if (c < '0' || c > '9')
            ok = false;
        else
            seconds = seconds * 10 + (c - '0');
    }
    // A number of seconds that leads to a year above 65535 gets the same error as text that is not
    // a number.
    const auto t = ok ? creationTimeAt(seconds) : std::nullopt;
    if (!t)
        error = "SOURCE_DATE_EPOCH is not a number of seconds since 1970: " + printable(text);
    return t;
}

std::optional<sis9::DateTime> defaultCreationTime(std::string& error) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return creationTimeFrom(std::getenv("SOURCE_DATE_EPOCH"),
                            std::chrono::duration_cast<std::chrono::seconds>(now).count(), error);
}

bool buildSis9Package(std::u16string_view text, const ParseSettings& settings,
                      const sis9::DateTime& created, const std::filesystem::path& sisPath,
                      const std::string& pkgName, std::vector<std::string>& diagnostics,
                      std::ostream* progress, bool stub) {
    sis9::ParseResult parsed = sis9::parsePackage(text, settings);
    diagnostics.insert(diagnostics.end(), parsed.warnings.begin(), parsed.warnings.end());
    if (!parsed.ok) {
        diagnostics.insert(diagnostics.end(), parsed.errors.begin(), parsed.errors.end());
        return false;
    }
    // A stub gets the fixed time whatever `created` holds. Both fields must be set before the
    // write, as the writer receives them only through the package.
    parsed.package.created = stub ? kStubCreationTime : created;
    parsed.package.stub = stub;
    return writeCheckedPackage(
        parsed.package, sisPath, pathFromUtf8(settings.pkgName), pkgName, diagnostics,
        [&] { return sis9::writePackage(parsed.package, sisPath, 0, progress); });
}

} // namespace bw::sis
