#include "buildrun/buildrun.h"

#include "buildrun/pkgscript.h"
#include "buildrun/runlog.h"
#include "buildrun/scripts.h"
#include "buildrun/textfile.h"
#include "platform/system.h"
#include "settings/checks.h"
#include "source/scan.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace bw {

namespace {

constexpr Dialect kDialect = kNativeDialect;
constexpr std::string_view kErrorTitle = "Error";
constexpr std::size_t kShownBuilderLines = 20;
// The finishing script copies one package and deletes six files; a minute means it hangs.
constexpr auto kFinishWaitLimit = std::chrono::seconds(60);
constexpr auto kFinishPollGap = std::chrono::milliseconds(20);

enum class Phase { Idle, Running, Waiting, Finishing };

std::optional<std::uintmax_t> regularFileSize(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = platform::toPath(path);
    if (!std::filesystem::is_regular_file(p, ec)) {
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(p, ec);
    if (ec) {
        return std::nullopt;
    }
    return size;
}

// Removes a file left by an earlier run; a file that is not there is fine.
bool removeLeftover(const std::string& path, Failure& failure) {
    std::error_code ec;
    std::filesystem::remove(platform::toPath(path), ec);
    if (ec) {
        failure = {ec.value(), "Cannot remove " + path + ": " + ec.message()};
        return false;
    }
    return true;
}

// A host path with every run of separators taken as one (and, where the file system ignores
// it, without letter case), for comparing two spellings of one file.
std::string normalisedPath(const std::string& path) {
    const char sep = platform::separator();
    std::string out;
    for (const char c : path) {
        if (c == sep && !out.empty() && out.back() == sep) {
            continue;
        }
#ifdef _WIN32
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
#else
        out += c;
#endif
    }
    return out;
}

} // namespace

struct BuildRun::State {
    State(BuildHost& h, BuildServices s) : host(h), services(std::move(s)) {}

    BuildHost& host;
    BuildServices services;
    Phase phase = Phase::Idle;
    ProjectSettings settings;
    TextFile log;
    TextFile pkg;
    std::unique_ptr<Process> builder;

    std::string appPath() const { return services.programFolder; }
    std::string bin() const { return binFolderOf(services.programFolder, kDialect); }
    std::string target() const { return settings.DestPath + settings.ProgramName + ".sis"; }

    void closeFiles() {
        pkg.close();
        log.close();
    }

    void toIdle() {
        closeFiles();
        builder.reset();
        phase = Phase::Idle;
    }

    // Every pause may be the last: when the program is ending, the run stops where it is.
    bool pause() {
        host.pause();
        if (host.isEnding()) {
            toIdle();
            return false;
        }
        return true;
    }

    bool progress(std::string_view line) {
        if (!pause()) {
            return false;
        }
        host.addProgressLine(std::string(line));
        return true;
    }

    bool logged(std::string_view text) {
        if (log.writeLine(text)) {
            return true;
        }
        errorBlock(log.failure());
        return false;
    }

    bool progressAndLog(std::string_view line) { return progress(line) && logged(line); }

    bool written(std::string_view line) {
        if (pkg.writeLine(line)) {
            return true;
        }
        errorBlock(pkg.failure());
        return false;
    }

    void errorBlock(const Failure& failure) {
        log.writeLine("\r\n");
        log.writeLine("Error!!!");
        log.writeLine(errorLine(failure));
        log.close();
        std::string text = errorMessage();
        if (log.failed()) {
            text += "\r\nThe run log could not be written: " + log.failure().description;
        }
        host.message(text, MessageIcon::Critical, std::string(kErrorTitle));
        toIdle();
    }

    void failedCheck(const std::string& text) {
        host.message(text, MessageIcon::Critical, std::string(kErrorTitle));
        host.setMainEnabled(true);
        host.hideProgress();
        toIdle();
    }

    static checks::CodePages codePages() {
        return {platform::narrowHolds, platform::scriptTextHolds};
    }

    // The rescan, without the package that this run is about to write into the project.
    bool rescan(FileList& files) {
        const std::string own = normalisedPath(target());
        files = ListFiles(settings.ProjectPath, services.dirs);
        std::erase_if(files.entries, [&](const std::string& entry) {
            return normalisedPath(hostPathOf(settings.ProjectPath, entry)) == own;
        });
        host.setFileList(files.entries);
        for (const std::string& path : files.backslashNames) {
            if (auto refused = checks::checkFile(path, true)) {
                failedCheck(*refused);
                return false;
            }
        }
        for (const std::string& entry : files.entries) {
            const std::string path = hostPathOf(settings.ProjectPath, entry);
            auto refused = checks::checkFile(path, false);
            if (!refused) {
                refused = checks::checkFileCodePage(path, codePages());
            }
            if (refused) {
                failedCheck(*refused);
                return false;
            }
        }
        return true;
    }

    void run();
    void finish();
    void finishFailedBuild();
    void finishBuilt();
    bool waitForFinishScript(Process& script, std::string& problem);
};

void BuildRun::State::run() {
    const ProjectSettings& s = settings;
    phase = Phase::Running;
    if (!log.create(appPath() + platform::separator() + std::string(kRunLogName))) {
        errorBlock(log.failure());
        return;
    }
    for (const std::string& line : runLogHeader(s, appPath(), services.clock.now())) {
        if (!logged(line)) {
            return;
        }
    }
    if (auto refused = checks::checkDestination(s)) {
        host.message(*refused, MessageIcon::Critical, std::string(kErrorTitle));
        toIdle();
        return;
    }
    host.setMainEnabled(false);
    host.showProgress();
    host.focusProgress();

    if (!logged("popup file")) {
        return;
    }
    Failure failure;
    if (!writeWholeFile(bin() + std::string(kPopupFileName), platform::toNarrow(popupFileText(s)),
                        failure)) {
        errorBlock(failure);
        return;
    }
    if (!progressAndLog("Creating Package file...")) {
        return;
    }
    if (!pkg.create(bin() + "temp.pkg")) {
        errorBlock(pkg.failure());
        return;
    }
    if (auto line = languagesLine(s); line && !written(*line)) {
        return;
    }
    if (!progressAndLog("  Language OK")) {
        return;
    }
    if (auto refused = checks::checkNameAndUid(s)) {
        failedCheck(*refused);
        return;
    }
    if (!written(headerLine(s)) || !progressAndLog("  UID OK")) {
        return;
    }
    if (auto line = productLine(s); line && !written(*line)) {
        return;
    }
    if (auto refused = checks::checkSource(s)) {
        failedCheck(*refused);
        return;
    }
    if (auto refused = checks::checkCodePages(s, bin(), codePages())) {
        failedCheck(*refused);
        return;
    }
    FileList files;
    if (!rescan(files)) {
        return;
    }
    if (!progress("  Source path is: " + s.ProjectPath) ||
        !progress("  Destination path is: " + s.DestPath) || !progress("  Adding PopUp...")) {
        return;
    }
    if (auto line = popupLine(s, appPath(), kDialect); line && !written(*line)) {
        return;
    }
    if (!progress("  Adding Files...") || !logged("\r\n") || !logged("Files:")) {
        return;
    }
    for (std::size_t i = 0; i < files.entries.size(); ++i) {
        host.selectFileEntry(i);
        const std::string line = fileLine(s, files.entries[i], kDialect);
        if (!written(line) || !logged(line)) {
            return;
        }
    }
    if (!pkg.close()) {
        errorBlock(pkg.failure());
        return;
    }
    if (!progress("    Done") || !logged("\r\n")) {
        return;
    }
    if (!progress("Writing Script...") || !logged("Bat cr")) {
        return;
    }
    const std::string goPath = bin() + buildScriptName(kDialect);
    if (!writeWholeFile(goPath, platform::toScriptText(buildScript(appPath(), kDialect)),
                        failure)) {
        errorBlock(failure);
        return;
    }
    if (!progress("    Done") || !progress("Making TEMP Sis file...") || !logged("Launch make")) {
        return;
    }
    // The finishing step takes temp.sis as the builder's work: none may be left from before.
    if (!removeLeftover(bin() + "temp.sis", failure) ||
        !removeLeftover(bin() + "res.txt", failure)) {
        errorBlock(failure);
        return;
    }
    std::string startError;
    builder = services.launcher.startScript(goPath, bin(), startError);
    if (!builder) {
        errorBlock({-1, startError});
        return;
    }
    phase = Phase::Waiting;
    host.setTimerEnabled(true);
}

void BuildRun::State::finish() {
    phase = Phase::Finishing;
    const bool built = builder->exitStatus() == 0 && regularFileSize(bin() + "temp.sis");
    if (built) {
        finishBuilt();
    } else {
        finishFailedBuild();
    }
}

void BuildRun::State::finishFailedBuild() {
    if (!progress("    Failed")) {
        return;
    }
    const FileText output = readWholeFile(bin() + "res.txt");
    const std::vector<std::string> lines =
        output.ok ? splitLines(output.text) : std::vector<std::string>{output.failure.description};
    std::string text = "The package could not be built:\r\n";
    for (std::size_t i = 0; i < lines.size() && i < kShownBuilderLines; ++i) {
        text += "\r\n" + platform::fromToolOutput(lines[i]);
    }
    host.setMainEnabled(true);
    host.setTimerEnabled(false);
    host.message(text, MessageIcon::Critical, std::string(kErrorTitle));
    host.hideProgress();
    log.writeLine("");
    log.writeLine("Build failed:");
    for (const std::string& line : lines) {
        log.writeLine(platform::fromToolOutput(line));
    }
    toIdle();
}

bool BuildRun::State::waitForFinishScript(Process& script, std::string& problem) {
    const auto deadline = std::chrono::steady_clock::now() + kFinishWaitLimit;
    while (!script.hasEnded()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            problem = "The finishing script did not end within 60 seconds.";
            return true;
        }
        std::this_thread::sleep_for(kFinishPollGap);
        if (!pause()) {
            return false;
        }
    }
    return true;
}

void BuildRun::State::finishBuilt() {
    if (!progress("    Done") || !progress("Copy the file and delete the temp(s)...")) {
        return;
    }
    const std::optional<std::uintmax_t> builtSize = regularFileSize(bin() + "temp.sis");
    const std::string delPath = bin() + finishScriptName(kDialect);
    std::string problem;
    Failure failure;
    const std::string script =
        finishScript(appPath(), settings.DestPath, settings.ProgramName, kDialect);
    if (writeWholeFile(delPath, platform::toScriptText(script), failure)) {
        if (auto started = services.launcher.startScript(delPath, bin(), problem)) {
            if (!waitForFinishScript(*started, problem)) {
                return;
            }
        }
    } else {
        problem = failure.description;
    }
    if (!progress("    Done")) {
        return;
    }
    host.setMainEnabled(true);
    host.setTimerEnabled(false);
    const bool copied = builtSize && regularFileSize(target()) == builtSize;
    if (copied) {
        host.message("Sis file created.", MessageIcon::Information, "Done.");
    } else {
        host.message("The package could not be copied to " + target(), MessageIcon::Critical,
                     std::string(kErrorTitle));
    }
    host.hideProgress();
    log.writeLine("");
    if (!copied && !problem.empty()) {
        log.writeLine(problem);
    }
    log.writeLine(copied ? "All OK." : "Copy failed.");
    toIdle();
}

BuildRun::BuildRun(BuildHost& host, BuildServices services)
    : m_state(std::make_unique<State>(host, std::move(services))) {}

BuildRun::~BuildRun() = default;

void BuildRun::start(const ProjectSettings& settings) {
    if (m_state->phase != Phase::Idle) {
        return;
    }
    m_state->settings = settings;
    m_state->run();
}

void BuildRun::timerTick() {
    State& st = *m_state;
    // Ticks that arrive during the finishing step's own pauses find it under way.
    if (st.phase != Phase::Waiting || !st.builder->hasEnded()) {
        return;
    }
    st.finish();
}

void BuildRun::abandon() {
    m_state->toIdle();
}

bool BuildRun::waitingForBuilder() const {
    return m_state->phase == Phase::Waiting || m_state->phase == Phase::Finishing;
}

} // namespace bw
