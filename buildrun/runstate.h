// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The state of a build run, shared by its steps up to the builder's start (buildrun.cpp) and
// its finishing step (finishing.cpp). Not for use outside the build run.

#include "buildrun/buildrun.h"
#include "buildrun/pkgscript.h"
#include "buildrun/runlog.h"
#include "buildrun/scripts.h"
#include "buildrun/signing.h"
#include "buildrun/textfile.h"
#include "buildrun/workfiles.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "platform/system.h"
#include "scan/scan.h"
#include "settings/checks.h"
#include "settings/targetcheck.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

namespace run {

inline constexpr Dialect kDialect = kNativeDialect;
// Whether the file that the finishing script copies onto keeps its identity through the copy
// and the rename: cp opens the file it overwrites, but cmd's copy may give it a new one.
inline constexpr bool kCopyKeepsIdentity = kDialect == Dialect::Posix;
inline constexpr std::string_view kErrorTitle = "Error";

enum class Phase { Idle, Running, Waiting, Finishing, Ended };

// Removes a file left by an earlier run; a file that is not there is fine.
bool removeLeftover(const std::string& path, Failure& failure);
// Removes a file, if it is there, and says nothing of a failure: for clean-up only.
void removeQuietly(const std::string& path);

// The failed check for what stands at the target, or nothing when the package may go there.
std::optional<std::string> targetRefused(const std::string& target);

} // namespace run

struct BuildRun::State {
    State(BuildHost& h, BuildServices s) : host(h), services(std::move(s)) {}

    BuildHost& host;
    BuildServices services;
    run::Phase phase = run::Phase::Idle;
    ProjectSettings settings;
    std::string work; // the work folder, no trailing separator
    std::unique_ptr<platform::FileLock> lock;
    TextFile log;
    TextFile pkg;
    std::unique_ptr<Process> builder;
    std::unique_ptr<Process> finisher;
    // The temporary file that this run made in the destination for the copy, once made.
    std::string copyPath;
    std::optional<platform::FileIdentity> copyIdentity;
    // What the builder made, taken before the finishing script runs.
    std::optional<Fingerprint> builtPrint;
    // The copy was checked and is the target now.
    bool delivered = false;
    // The end's message said what the destination holds.
    bool stateTold = false;
    // How a Symbian OS 9 build signs: set for such a build once its script is planned.
    std::optional<SigningPlan> signing;
    // What the phone would ask and note of a Symbian OS 9 build, for the progress list after it.
    std::vector<std::string> phoneLines;
    // Until the build script has started: the passphrase of the user's own key.
    std::string passphrase;

    std::string appPath() const { return services.programFolder; }
    std::string bin() const { return binFolderOf(work, run::kDialect); }
    std::string binFile(std::string_view name) const { return bin() + std::string(name); }
    std::string target() const { return packageTarget(settings); }
    std::string logPath() const { return work + platform::separator() + std::string(kRunLogName); }

    // What the destination holds under the package's name now.
    PackageState packageState() const;
    // Whether the target is the copy that this run made and holds what was built.
    bool copyInPlace() const;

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
        phase = run::Phase::Idle;
    }

    // Every pause may be the last: when the program is ending, the run stops where it is,
    // with its files closed. Its processes and its lock stay until the program says whether
    // they run on (abandon) or end with it (stop).
    bool pause() {
        host.pause();
        if (host.isEnding()) {
            closeFiles();
            phase = run::Phase::Ended;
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
        // A log that could not be written is named by its failure instead.
        std::string text = log.failed() ? errorMessage() : errorMessage(logPath());
        if (log.failed()) {
            text += "\r\nThe run log could not be written: " + log.failure().description;
        }
        host.message(text, MessageIcon::Critical, std::string(run::kErrorTitle));
        toIdle();
    }

    void failedCheck(const std::string& text) {
        host.message(text, MessageIcon::Critical, std::string(run::kErrorTitle));
        host.setMainEnabled(true);
        host.hideProgress();
        toIdle();
        host.checkFailedAt(checks::boxOf(text));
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
    bool sameGeneration(const FileList& files);
    bool phoneAccepts(const FileList& files);
    bool keyStaysOut(const FileList& files);
    bool refusedFiles(const std::vector<std::string>& refusals);
    bool writePackageFiles();
    bool planSigning();
    bool startBuilder();
    // After the builder: the lines of the signing step for a Symbian OS 9 build.
    bool reportSigning();

    void run();
    // Before the run's first write, under the lock: what builders that were killed left.
    void removeBuilderTemporaries();
    // After a failed build or copy: what the run and the builder left, but the files kept for
    // inspection (temp.pkg and res.txt after a failed build).
    void removeLeftovers(bool keepForInspection);
    // The copy's temporary, wherever the script left it, while it is still this run's, and
    // this run's copy under the target's name unless it is the package that was built.
    void removeCopyTemporary();
    bool makeCopyTemporary(std::string& problem);
    void finish();
    // `reason`, when given, says why a builder that ended well counts as failed.
    void finishFailedBuild(const std::string& reason);
    void finishBuilt();
    bool waitForFinishScript(Process& script, std::string& problem);
    std::string copyProblem();
    void removeGeneratedFiles();
    void stop();
};

} // namespace bw
