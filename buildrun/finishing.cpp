// SPDX-License-Identifier: GPL-3.0-or-later
// The finishing step of a build run: what follows the builder's end.
#include "buildrun/runstate.h"
#include "fileio/trust.h"
#include "packager/format/bytes.h"
#include "packager/sis6/reader.h"
#include "packager/sis9/reader.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

namespace bw {

using namespace run;

namespace {

constexpr std::size_t kShownBuilderLines = 20;
// The finishing script copies one package and deletes six files: however slow the medium, a
// copy whose file has not grown for a minute has stalled.
constexpr auto kStallLimit = std::chrono::seconds(60);
constexpr auto kFinishPollGap = std::chrono::milliseconds(5);
// Tries at a name no other run has taken; a clash of 64 random bits means something is wrong.
constexpr int kTemporaryTries = 8;

std::string randomText() {
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    std::ostringstream text;
    text << std::hex << std::setw(16) << std::setfill('0') << random();
    return text.str();
}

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

// What is wrong with the package at `path`, or nothing when the reader of its generation finds
// it sound (and, for Symbian OS 9, signed).
std::string packageFault(const std::string& path, Generation generation) {
    if (generation != Generation::Symbian9) {
        const sis::ReadResult read = sis::readPackageFile(platform::toPath(path));
        return read.ok ? std::string() : read.error;
    }
    std::string error;
    sis::FileByteSource source(platform::toPath(path), error);
    if (!source.isOpen()) {
        return error;
    }
    const sis9::ReadResult read = sis9::readPackage(source);
    if (!read.ok) {
        return read.error;
    }
    // The run signs every Symbian OS 9 package, and a phone installs none without a signature:
    // a signer that ended well and signed nothing must not end in "Sis file created."
    if (read.package.controller.chains.empty()) {
        return "it carries no signature";
    }
    return {};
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
        const std::string fault = packageFault(binFile(kBuiltPackageName), settings.Generation);
        if (!fault.empty()) {
            unsound = "The built package is not sound: " + fault;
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
    // temp.pkg and res.txt stay to be looked at; a half-made package goes.
    removeLeftovers(true);
    std::string text = "The package could not be built:\r\n";
    if (!reason.empty()) {
        text += "\r\n" + reason;
    }
    for (std::size_t i = 0; i < lines.size() && i < kShownBuilderLines; ++i) {
        text += "\r\n" + platform::fromToolOutput(lines[i]);
    }
    text += "\r\n\r\n" + packageStateText(packageState(), target());
    stateTold = true;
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

// The empty file in the destination that the finishing script fills, made by the program so
// that nothing already standing there can redirect the copy. False with `problem` set when it
// cannot be made, or the target is no longer a place the package may go.
bool BuildRun::State::makeCopyTemporary(std::string& problem) {
    if (auto refused = targetRefused(target())) {
        problem = *refused;
        return false;
    }
    for (int i = 0; i < kTemporaryTries; ++i) {
        const std::string path =
            settings.DestPath + copyTemporaryName(settings.ProgramName, randomText());
        problem.clear();
        // The package that the copy replaces keeps its mode.
        errno = 0;
        if (std::FILE* made =
                fileio::createReplacement(platform::toPath(path), platform::toPath(target()))) {
            std::fclose(made);
            copyIdentity = platform::entryIdentity(path);
            copyPath = path;
            return true;
        }
        problem = std::generic_category().message(errno);
        if (platform::entryKind(path) == platform::EntryKind::Nothing) {
            return false; // not a clash: the system's reason is in `problem`
        }
    }
    return false;
}

// False when the program ended during the wait; `problem` says why the wait gave up. The wait
// lasts as long as the copy makes progress: the temporary grows, or goes (renamed).
bool BuildRun::State::waitForFinishScript(Process& script, std::string& problem) {
    std::optional<std::uintmax_t> size = platform::entrySize(copyPath);
    auto lastProgress = services.clock.steadyNow();
    while (!script.hasEnded()) {
        const auto now = services.clock.steadyNow();
        if (const auto seen = platform::entrySize(copyPath); seen != size) {
            size = seen;
            lastProgress = now;
        } else if (now - lastProgress >= kStallLimit) {
            problem = "The copy made no progress for 60 seconds.";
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
std::string BuildRun::State::copyProblem() {
    const FileText said = readWholeFile(binFile(kCopyOutputName));
    const std::string reason = said.ok ? systemReason(platform::fromScriptOutput(said.text)) : "";
    if (!builtPrint) {
        return "The built package could not be read: " + binFile(kBuiltPackageName);
    }
    if (auto refused = targetRefused(target())) {
        return *refused; // taken by a folder while the script ran: the copy did not go there
    }
    if (fingerprintOf(target()) != builtPrint) {
        return reason.empty() ? "The copy does not hold the bytes that were built." : reason;
    }
    // The file this run made, not one put in its place on the way.
    if (kCopyKeepsIdentity && platform::entryIdentity(target()) != copyIdentity) {
        return "The target is not the copy that was made.";
    }
    const std::string fault = packageFault(target(), settings.Generation);
    if (!fault.empty()) {
        return "The copy is not a sound package: " + fault;
    }
    return {};
}

bool BuildRun::State::reportSigning() {
    if (!signing) {
        return true;
    }
    if (signing->make &&
        platform::entryKind(signing->certificate) != platform::EntryKind::Nothing &&
        !progress("Made a certificate: " + signing->certificate)) {
        return false;
    }
    if (!progress("Signing Sis file...") || !progress("    Done")) {
        return false;
    }
    for (const std::string& line : phoneLines) {
        if (!progress(line)) {
            return false;
        }
    }
    return true;
}

void BuildRun::State::finishBuilt() {
    if (!progress("    Done") || !reportSigning() ||
        !progress("Copy the file and delete the temp(s)...")) {
        return;
    }
    // Taken before the script runs: afterwards temp.sis is gone.
    builtPrint = fingerprintOf(binFile(kBuiltPackageName));
    const std::string delPath = binFile(finishScriptName(kDialect));
    std::string problem;
    Failure failure;
    // A copy.txt of an earlier run must not lend this one its reason.
    if (!removeLeftover(binFile(kCopyOutputName), failure)) {
        problem = failure.description;
    } else if (makeCopyTemporary(problem)) {
        const std::string name = copyPath.substr(settings.DestPath.size());
        if (!writeWholeFile(delPath,
                            platform::toScriptText(
                                finishScript(work, settings.DestPath, settings.ProgramName, name,
                                             kDialect, packageEnding(settings.Generation))),
                            failure)) {
            problem = failure.description;
        } else {
            finisher = services.launcher.startScript(delPath, bin(), problem, lock.get());
            if (finisher && !waitForFinishScript(*finisher, problem)) {
                return;
            }
        }
    }
    // A script that stalled after its rename, in its deletions, has still delivered.
    if (problem.empty() || finisher) {
        const std::string verdict = copyProblem();
        if (verdict.empty() || problem.empty()) {
            problem = verdict;
        }
    }
    const bool copied = problem.empty();
    delivered = copied;
    const FileText said = readWholeFile(binFile(kCopyOutputName));
    // What the script did not get to delete, and a copy that is not the package.
    removeLeftovers(false);
    if (!progress("    Done")) {
        return;
    }
    host.setMainEnabled(true);
    host.setTimerEnabled(false);
    if (copied) {
        host.message("Sis file created.", MessageIcon::Information, "Done.");
    } else {
        host.message("The package could not be copied to " + target() + "\r\n" + problem + "\r\n" +
                         packageStateText(packageState(), target()),
                     MessageIcon::Critical, std::string(kErrorTitle));
        stateTold = true;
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
