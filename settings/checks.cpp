#include "settings/checks.h"

#include <algorithm>

namespace bw::checks {

namespace {

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// A package script has no way to quote a double quote, and a control character would break
// its line.
bool unquotable(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](unsigned char c) { return c == '"' || isControl(c); });
}

// Characters that no file name can hold on the phone or on the host.
bool badNameCharacter(unsigned char c) {
    static constexpr std::string_view kReserved = "\\/:*?\"<>|";
    return isControl(c) || kReserved.find(static_cast<char>(c)) != std::string_view::npos;
}

// Characters, not bytes: every byte that does not continue a UTF-8 sequence starts one.
std::size_t codePoints(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

std::string failed(std::string_view message) {
    return std::string(message);
}

} // namespace

std::optional<std::string> checkDestination(const ProjectSettings& s) {
    if (s.DestPath.empty()) {
        return failed(kNoDestination);
    }
    return std::nullopt;
}

std::optional<std::string> checkNameAndUid(const ProjectSettings& s) {
    if (s.ProgramName.empty()) {
        return failed(kNoName);
    }
    if (std::any_of(s.ProgramName.begin(), s.ProgramName.end(),
                    [](unsigned char c) { return badNameCharacter(c); })) {
        return failed(kBadName);
    }
    if (s.Uid.empty()) {
        return failed(kNoUid);
    }
    if (codePoints(s.Uid) < 8) {
        return failed(kShortUid);
    }
    return std::nullopt;
}

std::optional<std::string> checkSource(const ProjectSettings& s) {
    if (s.ProjectPath.empty()) {
        return failed(kNoSource);
    }
    if (unquotable(s.ProjectPath)) {
        return failed(kBadSourcePath) + s.ProjectPath;
    }
    if (unquotable(s.DestPath)) {
        return failed(kBadDestPath) + s.DestPath;
    }
    return std::nullopt;
}

std::optional<std::string> checkFile(const std::string& hostPath, bool nameHoldsBackslash) {
    if (nameHoldsBackslash || unquotable(hostPath)) {
        return failed(kBadFileName) + hostPath;
    }
    return std::nullopt;
}

std::optional<std::string> checkCodePages(const ProjectSettings& s, const std::string& binFolder,
                                          const CodePages& pages) {
    if (!pages.packageHolds(binFolder) || !pages.scriptsHold(binFolder)) {
        return failed(kUnwritableProgramFolder) + binFolder;
    }
    if (!pages.packageHolds(s.ProjectPath)) {
        return failed(kUnwritableSourcePath) + s.ProjectPath;
    }
    if (!pages.scriptsHold(s.DestPath)) {
        return failed(kUnwritableDestPath) + s.DestPath;
    }
    if (!pages.packageHolds(s.ProgramName) || !pages.scriptsHold(s.ProgramName)) {
        return failed(kUnwritableName) + s.ProgramName;
    }
    return std::nullopt;
}

std::optional<std::string> checkFileCodePage(const std::string& hostPath, const CodePages& pages) {
    if (!pages.packageHolds(hostPath)) {
        return failed(kUnwritableFileName) + hostPath;
    }
    return std::nullopt;
}

} // namespace bw::checks
