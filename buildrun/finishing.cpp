// SPDX-License-Identifier: GPL-3.0-or-later
// The finishing step of a build run: what follows the builder's end.
#include "buildrun/runstate.h"
#include "packager/format/reader.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

namespace bw {

using namespace run;

namespace {

constexpr std::size_t kShownBuilderLines = 20;
// The finishing script copies one package and deletes six files; a minute means it hangs.
constexpr auto kFinishWaitLimit = std::chrono::seconds(60);
constexpr auto kFinishPollGap = std::chrono::milliseconds(5);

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

} // namespace

void BuildRun::State::finish() {
    phase = Phase::Finishing;
    bool built =
        builder->exitStatus() == 0 && regularFileSize(binFile(kBuiltPackageName)).has_value();
    builder.reset(); // it has ended: nothing of it is left to stop
    std::string unsound;
    if (built) {
        // A package that the reader refuses never goes over an earlier one: the copy would
        // replace that package before its own check could fail.
        const sis::ReadResult read =
            sis::readPackageFile(platform::toPath(binFile(kBuiltPackageName)));
        if (!read.ok) {
            unsound = "The built package is not sound: " + read.error;
            built = false;
        }
    }
    if (built) {
        finishBuilt();
    } else {
        finishFailedBuild(unsound);
    }
}

void BuildRun::State::finishFailedBuild(const std::string& reason) {
    if (!progress("    Failed")) {
        return;
    }
    const FileText output = readWholeFile(binFile(kBuilderOutputName));
    const std::vector<std::string> lines =
        output.ok ? splitLines(output.text) : std::vector<std::string>{output.failure.description};
    std::string text = "The package could not be built:\r\n";
    if (!reason.empty()) {
        text += "\r\n" + reason;
    }
    for (std::size_t i = 0; i < lines.size() && i < kShownBuilderLines; ++i) {
        text += "\r\n" + platform::fromToolOutput(lines[i]);
    }
    host.setMainEnabled(true);
    host.setTimerEnabled(false);
    host.message(text, MessageIcon::Critical, std::string(kErrorTitle));
    host.hideProgress();
    log.writeLine("");
    log.writeLine("Build failed:");
    if (!reason.empty()) {
        log.writeLine(reason);
    }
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
        finisher = services.launcher.startScript(delPath, bin(), problem, lock.get());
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

} // namespace bw
