// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/script/pkgsources.h"
#include "packager/sis9/model.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The Symbian OS 9 side of makesis: the creation time and the build itself.
namespace bw::sis {

// "-tYYYY,M,D,h,m,s": hexadecimal numbers, the month counted from 0, as the SDK's tool takes
// them. Nothing when the text is not such a time.
std::optional<sis9::DateTime> parseCreationTime(std::string_view text);

// The UTC date and time `seconds` after 1970-01-01, month counted from 0; nothing beyond the
// years the format holds.
std::optional<sis9::DateTime> creationTimeAt(std::int64_t seconds);

// The creation time of a build without -t: `sourceDateEpoch` (SOURCE_DATE_EPOCH) when it is
// given, a number of seconds, else `now` seconds. `error` is set when it is given but unusable.
std::optional<sis9::DateTime> creationTimeFrom(const char* sourceDateEpoch, std::int64_t now,
                                               std::string& error);

// creationTimeFrom with this process's SOURCE_DATE_EPOCH and the system clock.
std::optional<sis9::DateTime> defaultCreationTime(std::string& error);

// The creation time every stub carries, whatever the build's time.
inline constexpr sis9::DateTime kStubCreationTime{2004, 0, 1, 0, 0, 0};

// Parses the decoded script as a Symbian OS 9 script and writes its package (with `stub`, the
// bare controller, dated kStubCreationTime); diagnostics as buildPackage gives them.
bool buildSis9Package(std::u16string_view text, const ParseSettings& settings,
                      const sis9::DateTime& created, const std::filesystem::path& sisPath,
                      const std::string& pkgName, std::vector<std::string>& diagnostics,
                      std::ostream* progress = nullptr, bool stub = false);

} // namespace bw::sis
