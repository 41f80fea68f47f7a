// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/buildrun.h"

#include "buildrun/pkgscript.h"
#include "buildrun/runlog.h"
#include "buildrun/scripts.h"
#include "buildrun/textfile.h"
#include "buildrun/workfiles.h"
#include "packager/reader.h"
#include "platform/lock.h"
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
constexpr auto kFinishPollGap = std::chrono::milliseconds(5);
// How often a run that waits for the work folder tries its lock again.
constexpr auto kLockPollGap = std::chrono::milliseconds(50);

enum class Phase { Idle, Running, Waiting, Finishing, Ended };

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

void removeQuietly(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(platform::toPath(path), ec);
}

} // namespace

struct BuildRun::State {
    State(BuildHost& h, BuildServices s) : host(h), services(std::move(s)) {}

    BuildHost& host;
    BuildServices services;
    Phase phase = Phase::Idle;
    ProjectSettings settings;
    std::string work; // the work folder, no trailing separator
    std::unique_ptr<platform::FileLock> lock;
    TextFile log;
    TextFile pkg;
    std::unique_ptr<Process> builder;
    std::unique_ptr<Process> finisher;

    std::string appPath() const { return services.programFolder; }
    std::string bin() const { return binFolderOf(work, kDialect); }
    std::string binFile(std::string_view name) const { return bin() + std::string(name); }
    std::string target() const { return packageTarget(settings); }
    std::string copyTemporary() const {
        return settings.DestPath + copyTemporaryName(settings.ProgramName);
    }

    void closeFiles() {
        pkg.close();
        log.close();
    }

    // The run is over: nothing stays open or held.
    void toIdle() {
        closeFiles();
        builder.reset();
        finisher.reset();
        lock.reset();
        phase = Phase::Idle;
    }

    // Every pause may be the last: when the program is ending, the run stops where it is,
    // with its files closed. Its processes and its lock stay until the program says whether
    // they run on (abandon) or end with it (stop).
    bool pause() {
        host.pause();
        if (host.isEnding()) {
            closeFiles();
            phase = Phase::Ended;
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

    // A failed check ends the run: false.
    // What the package script and the scripts can hold, as the files are written.
    static checks::CodePages codePages() {
        return {platform::narrowHolds, platform::scriptTextHolds};
    }

    bool passes(const std::optional<std::string>& refused) {
        if (refused) {
            failedCheck(*refused);
            return false;
        }
        return true;
    }

    bool takeWorkFolder();
    bool lockWorkFolder();
    bool startRunLog();
    bool writePopupFile();
    bool writePackageHead();
    bool rescan(FileList& files);
    bool writePackageFiles();
    bool startBuilder();

    void run();
    void finish();
    void finishFailedBuild();
    void finishBuilt();
    bool waitForFinishScript(Process& script, std::string& problem);
    std::string copyProblem(const std::optional<Fingerprint>& built);
    void removeGeneratedFiles();
    void stop();
};

// Before the run's first write: the work folder, held by this run alone.
bool BuildRun::State::takeWorkFolder() {
    const WorkFolderChoice choice = chooseWorkFolder(appPath(), services.stateFolder, kDialect);
    if (!choice.error.empty()) {
        host.message(choice.error, MessageIcon::Critical, std::string(kErrorTitle));
        toIdle();
        return false;
    }
    work = choice.folder;
    return lockWorkFolder();
}

bool BuildRun::State::lockWorkFolder() {
    const std::string lockPath = work + platform::separator() + std::string(kLockFileName);
    bool told = false;
    for (;;) {
        platform::LockAttempt attempt = platform::tryLockFile(lockPath);
        if (attempt.outcome == platform::LockOutcome::Held) {
            lock = std::move(attempt.lock);
            return true;
        }
        if (attempt.outcome == platform::LockOutcome::Failed) {
            host.message(attempt.error, MessageIcon::Critical, std::string(kErrorTitle));
            toIdle();
            return false;
        }
        if (!host.waitsForBusyWorkFolder()) {
            host.message("Another build is using the folder " + work +
                             ". Try again when it has finished.",
                         MessageIcon::Critical, std::string(kErrorTitle));
            toIdle();
            return false;
        }
        if (!told) {
            host.message("Waiting for another build in " + work + " to finish...",
                         MessageIcon::Information, "Waiting");
            told = true;
        }
        std::this_thread::sleep_for(kLockPollGap);
        host.pause();
        if (host.isEnding()) {
            toIdle();
            return false;
        }
    }
}

bool BuildRun::State::startRunLog() {
    if (!log.create(work + platform::separator() + std::string(kRunLogName))) {
        errorBlock(log.failure());
        return false;
    }
    for (const std::string& line : runLogHeader(settings, work, services.clock.now())) {
        if (!logged(line)) {
            return false;
        }
    }
    if (auto refused = checks::checkDestination(settings)) {
        host.message(*refused, MessageIcon::Critical, std::string(kErrorTitle));
        toIdle();
        return false;
    }
    return true;
}

bool BuildRun::State::writePopupFile() {
    if (!logged("popup file")) {
        return false;
    }
    Failure failure;
    if (!writeWholeFile(binFile(kPopupFileName), platform::toNarrow(popupFileText(settings)),
                        failure)) {
        errorBlock(failure);
        return false;
    }
    return true;
}

// The language line, the name and UID checks with the header line, the Series 60 line.
bool BuildRun::State::writePackageHead() {
    if (!progressAndLog("Creating Package file...")) {
        return false;
    }
    if (!pkg.create(binFile(kPackageScriptName))) {
        errorBlock(pkg.failure());
        return false;
    }
    if (auto line = languagesLine(settings); line && !written(*line)) {
        return false;
    }
    if (!progressAndLog("  Language OK") || !passes(checks::checkNameAndUid(settings))) {
        return false;
    }
    if (!written(headerLine(settings)) || !progressAndLog("  UID OK")) {
        return false;
    }
    if (auto line = productLine(settings); line && !written(*line)) {
        return false;
    }
    return true;
}

// The rescan, without the package that this run is about to write into the project: any
// spelling of it, a link or a second name of the same file included.
bool BuildRun::State::rescan(FileList& files) {
    files = ListFiles(settings.ProjectPath, services.dirs);
    if (const auto own = platform::fileIdentity(target())) {
        std::erase_if(files.entries, [&](const std::string& entry) {
            return platform::fileIdentity(hostPathOf(settings.ProjectPath, entry)) == own;
        });
    }
    host.setFileList(files.entries);
    for (const std::string& path : files.backslashNames) {
        if (!passes(checks::checkFile(path, true))) {
            return false;
        }
    }
    for (const std::string& entry : files.entries) {
        const std::string path = hostPathOf(settings.ProjectPath, entry);
        if (!passes(checks::checkFile(path, false)) ||
            !passes(checks::checkFileCodePage(path, codePages()))) {
            return false;
        }
    }
    return true;
}

// The source checks, the rescan, the popup line and one line per file.
bool BuildRun::State::writePackageFiles() {
    const ProjectSettings& s = settings;
    if (!passes(checks::checkSource(s)) || !passes(checks::checkFolders(appPath(), work)) ||
        !passes(checks::checkCodePages(s, bin(), codePages())) ||
        !passes(checks::checkCodePages(s, binFolderOf(appPath(), kDialect), codePages()))) {
        return false;
    }
    FileList files;
    if (!rescan(files)) {
        return false;
    }
    if (!progress("  Source path is: " + s.ProjectPath) ||
        !progress("  Destination path is: " + s.DestPath) || !progress("  Adding PopUp...")) {
        return false;
    }
    if (auto line = popupLine(s, work, kDialect); line && !written(*line)) {
        return false;
    }
    if (!progress("  Adding Files...") || !logged("\r\n") || !logged("Files:")) {
        return false;
    }
    for (std::size_t i = 0; i < files.entries.size(); ++i) {
        host.selectFileEntry(i);
        const std::string line = fileLine(s, files.entries[i], kDialect);
        if (!written(line) || !logged(line)) {
            return false;
        }
    }
    if (!pkg.close()) {
        errorBlock(pkg.failure());
        return false;
    }
    return progress("    Done") && logged("\r\n");
}

bool BuildRun::State::startBuilder() {
    if (!progress("Writing Script...") || !logged("Bat cr")) {
        return false;
    }
    const std::string goPath = binFile(buildScriptName(kDialect));
    Failure failure;
    if (!writeWholeFile(goPath, platform::toScriptText(buildScript(work, appPath(), kDialect)),
                        failure)) {
        errorBlock(failure);
        return false;
    }
    if (!progress("    Done") || !progress("Making TEMP Sis file...") || !logged("Launch make")) {
        return false;
    }
    // The finishing step takes temp.sis as the builder's work: none may be left from before.
    if (!removeLeftover(binFile(kBuiltPackageName), failure) ||
        !removeLeftover(binFile(kBuilderOutputName), failure)) {
        errorBlock(failure);
        return false;
    }
    std::string startError;
    builder = services.launcher.startScript(goPath, bin(), startError);
    if (!builder) {
        errorBlock({-1, startError});
        return false;
    }
    return true;
}

void BuildRun::State::run() {
    phase = Phase::Running;
    if (!takeWorkFolder() || !startRunLog()) {
        return;
    }
    host.setMainEnabled(false);
    host.showProgress();
    host.focusProgress();
    if (!writePopupFile() || !writePackageHead() || !writePackageFiles() || !startBuilder()) {
        return;
    }
    phase = Phase::Waiting;
    host.setTimerEnabled(true);
}

void BuildRun::State::finish() {
    phase = Phase::Finishing;
    const bool built =
        builder->exitStatus() == 0 && regularFileSize(binFile(kBuiltPackageName)).has_value();
    builder.reset(); // it has ended: nothing of it is left to stop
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
    const FileText output = readWholeFile(binFile(kBuilderOutputName));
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

// False when the program ended during the wait; `problem` says why the wait gave up.
bool BuildRun::State::waitForFinishScript(Process& script, std::string& problem) {
    const auto deadline = services.clock.steadyNow() + kFinishWaitLimit;
    while (!script.hasEnded()) {
        if (services.clock.steadyNow() >= deadline) {
            problem = "The finishing script did not end within 60 seconds.";
            script.terminate();
            return true;
        }
        std::this_thread::sleep_for(kFinishPollGap);
        if (!pause()) {
            return false;
        }
    }
    return true;
}

// Why the target does not hold what was built, or nothing when it does.
std::string BuildRun::State::copyProblem(const std::optional<Fingerprint>& built) {
    const FileText said = readWholeFile(binFile(kCopyOutputName));
    const std::string reason = said.ok ? systemReason(platform::fromScriptOutput(said.text)) : "";
    if (!built) {
        return "The built package could not be read: " + binFile(kBuiltPackageName);
    }
    if (fingerprintOf(target()) != built) {
        return reason.empty() ? "The copy does not hold the bytes that were built." : reason;
    }
    const sis::ReadResult read = sis::readPackageFile(platform::toPath(target()));
    if (!read.ok) {
        return "The copy is not a sound package: " + read.error;
    }
    return {};
}

void BuildRun::State::finishBuilt() {
    if (!progress("    Done") || !progress("Copy the file and delete the temp(s)...")) {
        return;
    }
    // Taken before the script runs: afterwards temp.sis is gone.
    const std::optional<Fingerprint> built = fingerprintOf(binFile(kBuiltPackageName));
    const std::string delPath = binFile(finishScriptName(kDialect));
    std::string problem;
    Failure failure;
    // A copy.txt of an earlier run must not lend this one its reason.
    const bool scriptWritten =
        removeLeftover(binFile(kCopyOutputName), failure) &&
        writeWholeFile(delPath,
                       platform::toScriptText(
                           finishScript(work, settings.DestPath, settings.ProgramName, kDialect)),
                       failure);
    if (!scriptWritten) {
        problem = failure.description;
    } else {
        finisher = services.launcher.startScript(delPath, bin(), problem);
        if (finisher && !waitForFinishScript(*finisher, problem)) {
            return;
        }
    }
    if (problem.empty()) {
        problem = copyProblem(built);
    }
    const bool copied = problem.empty();
    if (!copied) {
        removeQuietly(copyTemporary());
    }
    const FileText said = readWholeFile(binFile(kCopyOutputName));
    removeQuietly(binFile(kCopyOutputName));
    if (!progress("    Done")) {
        return;
    }
    host.setMainEnabled(true);
    host.setTimerEnabled(false);
    if (copied) {
        host.message("Sis file created.", MessageIcon::Information, "Done.");
    } else {
        host.message("The package could not be copied to " + target() + "\r\n" + problem,
                     MessageIcon::Critical, std::string(kErrorTitle));
    }
    host.hideProgress();
    log.writeLine("");
    if (!copied) {
        log.writeLine(problem);
        if (said.ok) {
            for (const std::string& line : splitLines(said.text)) {
                log.writeLine(platform::fromScriptOutput(line));
            }
        }
    }
    log.writeLine(copied ? "All OK." : "Copy failed.");
    toIdle();
}

// What this run wrote into its work folder's bin, and what a builder ended half-way left.
void BuildRun::State::removeGeneratedFiles() {
    for (const std::string& name :
         {std::string(kPopupFileName), std::string(kPackageScriptName),
          std::string(kBuiltPackageName), std::string(kBuilderOutputName),
          std::string(kCopyOutputName), buildScriptName(kDialect), finishScriptName(kDialect)}) {
        removeQuietly(binFile(name));
    }
    // The package builder writes its output under a temporary name beside temp.sis first.
    const std::string prefix = "." + std::string(kBuiltPackageName) + ".";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(platform::toPath(bin()), ec)) {
        const std::string name = platform::fromPath(entry.path().filename());
        if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() + 4 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0) {
            removeQuietly(platform::fromPath(entry.path()));
        }
    }
}

void BuildRun::State::stop() {
    const bool finishing = finisher != nullptr;
    if (builder) {
        builder->terminate();
    }
    if (finisher) {
        finisher->terminate();
    }
    closeFiles();
    // Only while the lock is held are the files of the work folder this run's own.
    if (lock) {
        removeGeneratedFiles();
        if (finishing) {
            removeQuietly(copyTemporary());
        }
    }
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

void BuildRun::stop() {
    m_state->stop();
}

bool BuildRun::waitingForBuilder() const {
    return m_state->phase == Phase::Waiting || m_state->phase == Phase::Finishing;
}

std::string BuildRun::workFolder() const {
    return m_state->work;
}

} // namespace bw
