// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace bw::testsupport {

// The progress lines that a build run adds up to the hand-over to its finishing step.
inline std::vector<std::string> buildRunProgress(const std::string& project,
                                                 const std::string& dest) {
    return {"Creating Package file...",
            "  Language OK",
            "  UID OK",
            "  Source path is: " + project,
            "  Destination path is: " + dest,
            "  Adding PopUp...",
            "  Adding Files...",
            "    Done",
            "Writing Script...",
            "    Done",
            "Making TEMP Sis file..."};
}

// The progress lines of a whole successful build: the run's, then the finishing step's.
inline std::vector<std::string> successfulBuildProgress(const std::string& project,
                                                        const std::string& dest) {
    std::vector<std::string> lines = buildRunProgress(project, dest);
    lines.insert(lines.end(), {"    Done", "Copy the file and delete the temp(s)...", "    Done"});
    return lines;
}

} // namespace bw::testsupport
