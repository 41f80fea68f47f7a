// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "buildrun/textfile.h"
#include "platform/clock.h"
#include "settings/projectsettings.h"

#include <string>
#include <string_view>
#include <vector>

// The texts of the run log log.txt that do not depend on the steps around them.
namespace bw {

inline constexpr std::string_view kRunLogTitle = "Boxwright v0.9fD";
inline constexpr std::string_view kRunLogName = "log.txt";

// The writes that open every run log: title, date line, APPPATH, the settings, and CR LF.
std::vector<std::string> runLogHeader(const ProjectSettings& s, const std::string& appPath,
                                      const ClockReading& now);

// The error block's line: the number in decimal, directly followed by the description.
std::string errorLine(const Failure& failure);

// The error block's message, naming the support e-mail address.
std::string errorMessage();

// The same, followed on its own line by the run log's full path: an installed copy keeps the
// log in a state folder that the user would not find by its name alone.
std::string errorMessage(const std::string& logPath);

} // namespace bw
