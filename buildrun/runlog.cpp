// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/runlog.h"

#include "settings/defaults.h"

namespace bw {

// Composes the run log's fixed texts as strings and touches no file itself;
// BuildRun::State::errorBlock logs errorLine and shows one of the two errorMessage forms.
std::vector<std::string> runLogHeader(const ProjectSettings& s, const std::string& appPath,
                                      const ClockReading& now) {
    return {std::string(kRunLogTitle),
            now.date + "  " + now.time,
            appPath,
            s.ProgramName,
            s.ProjectPath,
            s.DestPath,
            s.Uid,
            s.PopupText,
            "\r\n"};
}

// No separator goes between them: number 5 with "Cannot open" gives "5Cannot open".
std::string errorLine(const Failure& failure) {
    return std::to_string(failure.number) + failure.description;
}

std::string errorMessage() {
    return "An error has occoured. Please send the file log.txt to " +
           std::string(defaults::kSupportEmail) + " to help me solve the problem.";
}

// errorBlock takes this form only when the log itself was written.
std::string errorMessage(const std::string& logPath) {
    return errorMessage() + "\r\n" + logPath;
}

} // namespace bw
