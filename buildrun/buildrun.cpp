// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/buildrun.h"

#include "buildrun/generation.h"
#include "buildrun/phonecheck.h"
#include "buildrun/runstate.h"
#include "fileio/trust.h"
#include "settings/symbian9checks.h"
#include "uid/uid.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace bw {

using namespace run;

namespace {

// How often a run that waits for the work folder tries its lock again.
constexpr auto kLockPollGap = std::chrono::milliseconds(50);

// The UID of each file of the list that is a package, by its header; nothing for the others.
// Only plain files are opened: reading a FIFO would wait for a writer.
std::vector<std::optional<std::uint32_t>> packagesIn(const std::string& project,
                                                     const FileList& files) {
    std::vector<std::optional<std::uint32_t>> uids;
    uids.reserve(files.entries.size());
    for (const std::string& entry : files.entries) {
        const std::string path = hostPathOf(project, entry);
        uids.push_back(platform::entryKind(path) == platform::EntryKind::File ? packageUid(path)
                                                                              : std::nullopt);
    }
    return uids;
}

// The UID box's eight hexadecimal digits as a number; nothing for any other text.
std::optional<std::uint32_t> uidValue(const std::string& text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.size() != 8) {
        return std::nullopt;
    }
    return value;
}

std::string uidHex(std::uint32_t uid) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(uid));
    return text;
}

} // namespace

bool run::removeLeftover(const std::string& path, Failure& failure) {
    std::error_code ec;
    std::filesystem::remove(platform::toPath(path), ec);
    if (ec) {
        failure = {ec.value(), "Cannot remove " + path + ": " + ec.message()};
        return false;
    }
    return true;
}

void run::removeQuietly(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(platform::toPath(path), ec);
}

std::optional<std::string> run::targetRefused(const std::string& target) {
    if (std::string link = fileio::refusedLink(platform::toPath(target)); !link.empty()) {
        return link;
    }
    using checks::TargetKind;
    TargetKind kind = TargetKind::File;
    switch (platform::entryKind(target)) {
    case platform::EntryKind::Nothing:
        kind = TargetKind::Free;
        break;
    case platform::EntryKind::Folder:
        kind = TargetKind::Folder;
        break;
    case platform::EntryKind::LinkToFolder:
        kind = TargetKind::LinkToFolder;
        break;
    case platform::EntryKind::Fifo:
        kind = TargetKind::Fifo;
        break;
    case platform::EntryKind::Device:
        kind = TargetKind::Device;
        break;
    case platform::EntryKind::Socket:
        kind = TargetKind::Socket;
        break;
    case platform::EntryKind::File:
    case platform::EntryKind::Unknown: // the copy itself will say what is wrong
        break;
    }
    return checks::checkTarget(target, kind);
}

bool BuildRun::State::copyInPlace() const {
    if (!copyIdentity || !builtPrint) {
        return false;
    }
    // Without the identity: the temporary is gone, and the target holds what was built.
    const bool ours = kCopyKeepsIdentity
                          ? platform::entryIdentity(target()) == copyIdentity
                          : platform::entryKind(copyPath) == platform::EntryKind::Nothing;
    return ours && fingerprintOf(target()) == builtPrint;
}

PackageState BuildRun::State::packageState() const {
    if (delivered || copyInPlace()) {
        return PackageState::New;
    }
    std::error_code ec;
    return std::filesystem::is_regular_file(platform::toPath(target()), ec) ? PackageState::Earlier
                                                                            : PackageState::None;
}

void BuildRun::State::removeBuilderTemporaries() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(platform::toPath(bin()), ec)) {
        if (isBuilderTemporary(platform::fromPath(entry.path().filename()))) {
            removeQuietly(platform::fromPath(entry.path()));
        }
    }
}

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
            removeBuilderTemporaries();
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
    if (!log.create(logPath())) {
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
        host.checkFailedAt(checks::boxOf(*refused));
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
    if (!progressAndLog("  Language OK") || !passes(checks::checkNameAndUid(settings)) ||
        !passes(checks::checkUidAndVersion(settings)) || !passes(checks::checkVendor(settings))) {
        return false;
    }
    if (!written(headerLine(settings))) {
        return false;
    }
    for (const std::string& line : vendorLines(settings)) {
        if (!written(line)) {
            return false;
        }
    }
    if (!progressAndLog("  UID OK")) {
        return false;
    }
    for (const std::string& line : platformLines(settings)) {
        if (!written(line)) {
            return false;
        }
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
    // Every refused file at once, so that one build tells the user all there is to mend.
    std::vector<std::string> refusals;
    for (const std::string& path : files.backslashNames) {
        if (auto refused = checks::checkFile(path, true)) {
            refusals.push_back(std::move(*refused));
        }
    }
    for (const std::string& path : files.unreadable) {
        refusals.push_back(checks::unreadableFolder(path));
    }
    std::vector<std::string> hostPaths;
    std::vector<std::string> phonePaths;
    for (const std::string& entry : files.entries) {
        const std::string path = hostPathOf(settings.ProjectPath, entry);
        const std::string phonePath = settings.DestDrive + ":" + entry;
        std::optional<std::string> refused = checks::checkFile(path, false);
        if (!refused) {
            refused = checks::checkFileCodePage(path, codePages());
        }
        if (!refused) {
            refused = checks::checkPhonePath(path, phonePath);
        }
        if (refused) {
            refusals.push_back(std::move(*refused));
            continue;
        }
        hostPaths.push_back(path);
        phonePaths.push_back(phonePath);
    }
    if (refusals.empty()) {
        return passes(checks::checkSamePhonePath(hostPaths, phonePaths)) && sameGeneration(files);
    }
    return refusedFiles(refusals);
}

// The script's head was written for the generation that the last scan found: files that turn
// the project into the other kind since then would make a package for neither.
bool BuildRun::State::sameGeneration(const FileList& files) {
    if (!passes(checks::checkMixedLayout(files.entries))) {
        return false;
    }
    if (settings.GenerationForced ||
        generationOf(files.entries, settings.ProjectPath) == settings.Generation) {
        return true;
    }
    return passes(std::string(checks::kLayoutChanged) + settings.ProjectPath);
}

// A failed check for the refused files: the message shows the first of them, the run log has
// every one (a single refusal adds nothing to the log, as any failed check).
bool BuildRun::State::refusedFiles(const std::vector<std::string>& refusals) {
    if (refusals.size() > 1) {
        for (const std::string& refusal : refusals) {
            if (!logged(refusal)) {
                return false;
            }
        }
    }
    failedCheck(checks::refusedFiles(refusals));
    return false;
}

// A Symbian OS 9 project meets the install check before it is built: what a phone would refuse
// is a failed check, what it would ask or note follows the build.
bool BuildRun::State::phoneAccepts(const FileList& files) {
    phoneLines.clear();
    if (settings.Generation != Generation::Symbian9) {
        return true;
    }
    std::vector<ProjectFile> project;
    for (const std::string& entry : files.entries) {
        project.push_back({hostPathOf(settings.ProjectPath, entry), entry});
    }
    PhoneVerdict verdict = phoneVerdict(settings, project);
    if (verdict.refusal) {
        return passes(verdict.refusal);
    }
    phoneLines = std::move(verdict.lines);
    return true;
}

// The key that signs the package never goes into it, whatever link or second name leads to it.
bool BuildRun::State::keyStaysOut(const FileList& files) {
    if (settings.Generation != Generation::Symbian9) {
        return true;
    }
    const std::string state =
        services.stateFolder.empty() ? platform::stateFolder() : services.stateFolder;
    const std::string key = signingPlanFor(settings, state, platform::separator()).key;
    const std::optional<platform::FileIdentity> keyFile = platform::fileIdentity(key);
    if (!keyFile) {
        return true;
    }
    for (const std::string& entry : files.entries) {
        const std::string path = hostPathOf(settings.ProjectPath, entry);
        if (platform::fileIdentity(path) == keyFile) {
            return passes(std::string(checks::kSigningKeyInProject) + path);
        }
    }
    return true;
}

// The source checks, the rescan, the popup line and one line per file.
bool BuildRun::State::writePackageFiles() {
    const ProjectSettings& s = settings;
    if (!passes(checks::checkSource(s)) || !passes(targetRefused(target())) ||
        !passes(checks::checkFolders(appPath(), work)) ||
        !passes(checks::checkCodePages(s, bin(), codePages())) ||
        !passes(checks::checkCodePages(s, binFolderOf(appPath(), kDialect), codePages()))) {
        return false;
    }
    FileList files;
    if (!rescan(files) || !phoneAccepts(files) || !keyStaysOut(files)) {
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
    // A package in the project with the UID being built is an earlier build of this one, under
    // whatever name: packed, the phone would install the old build beside the new one.
    const std::optional<std::uint32_t> building = uidValue(s.Uid);
    const std::vector<std::optional<std::uint32_t>> packages = packagesIn(s.ProjectPath, files);
    for (std::size_t i = 0; i < files.entries.size(); ++i) {
        host.selectFileEntry(i);
        const std::string path = hostPathOf(s.ProjectPath, files.entries[i]);
        if (building && packages[i] == building) {
            if (!progressAndLog("Left out: " + path + " (an earlier build of this package)")) {
                return false;
            }
            continue;
        }
        const std::string line = fileLine(s, files.entries[i], kDialect);
        if (!written(line) || !logged(line)) {
            return false;
        }
        if (packages[i] && !progressAndLog("Packaged: " + path + " (a package of another UID, " +
                                           uidHex(*packages[i]) + ")")) {
            return false;
        }
    }
    if (!pkg.close()) {
        errorBlock(pkg.failure());
        return false;
    }
    return progress("    Done") && logged("\r\n");
}

// A Symbian OS 9 build signs with the user's own certificate or with the one made for the
// user, kept in the state folder, which must be the user's alone like a work folder.
bool BuildRun::State::planSigning() {
    if (settings.Generation != Generation::Symbian9) {
        return true;
    }
    std::string state =
        services.stateFolder.empty() ? platform::stateFolder() : services.stateFolder;
    const bool own = !settings.CertificatePath.empty() && !settings.KeyPath.empty();
    if (!own) {
        const std::string problem = state.empty()
                                        ? "the system names no folder for the user's files"
                                        : makeOwnFolder(state);
        if (!problem.empty()) {
            return passes(std::string(checks::kBadCertificateFolder) + state + ": " + problem);
        }
    }
    SigningPlan plan = signingPlanFor(settings, state, platform::separator());
    plan.passphraseOnInput = own && !passphrase.empty();
    if (!passes(checks::checkSigning(plan.certificate, plan.key, plan.vendor,
                                     platform::scriptTextHolds))) {
        return false;
    }
    signing = plan;
    return true;
}

bool BuildRun::State::startBuilder() {
    if (!progress("Writing Script...") || !logged("Bat cr")) {
        return false;
    }
    const std::string goPath = binFile(buildScriptName(kDialect));
    const std::string script = signing ? signingBuildScript(work, appPath(), *signing, kDialect)
                                       : buildScript(work, appPath(), kDialect);
    Failure failure;
    if (!writeWholeFile(goPath, platform::toScriptText(script), failure)) {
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
    // The builder holds the work folder with the run: should the program go first, the next
    // run still waits for it.
    const std::string_view input =
        signing && signing->passphraseOnInput ? std::string_view(passphrase) : std::string_view();
    builder = services.launcher.startScript(goPath, bin(), startError, lock.get(), input);
    if (!builder) {
        errorBlock({-1, startError});
        return false;
    }
    return true;
}

void BuildRun::State::run() {
    phase = Phase::Running;
    copyPath.clear();
    copyIdentity.reset();
    builtPrint.reset();
    delivered = false;
    stateTold = false;
    signing.reset();
    if (!takeWorkFolder() || !startRunLog()) {
        return;
    }
    host.setMainEnabled(false);
    host.showProgress();
    host.focusProgress();
    if (!writePopupFile() || !writePackageHead() || !writePackageFiles() || !planSigning() ||
        !startBuilder()) {
        return;
    }
    phase = Phase::Waiting;
    host.setTimerEnabled(true);
}

// What this run wrote into its work folder's bin, and what a builder ended half-way left.
void BuildRun::State::removeGeneratedFiles() {
    removeLeftovers(false);
    removeQuietly(binFile(kPopupFileName));
}

void BuildRun::State::removeLeftovers(bool keepForInspection) {
    for (const std::string& name : {std::string(kBuiltPackageName), std::string(kCopyOutputName),
                                    buildScriptName(kDialect), finishScriptName(kDialect)}) {
        removeQuietly(binFile(name));
    }
    if (!keepForInspection) {
        removeQuietly(binFile(kPackageScriptName));
        removeQuietly(binFile(kBuilderOutputName));
    }
    removeBuilderTemporaries();
    removeCopyTemporary();
}

void BuildRun::State::removeCopyTemporary() {
    if (!copyIdentity) {
        return;
    }
    // The name is this run's alone: whatever stands there now is its own to remove (a link
    // goes itself, never its target).
    removeQuietly(copyPath);
    // A folder that took the target's place after the look gets no copy of ours either.
    const std::string name = copyPath.substr(settings.DestPath.size());
    removeQuietly(target() + platform::separator() + name);
    // Renamed into place but not what was built: no broken package keeps the target's name.
    if (!delivered && !copyInPlace()) {
        platform::removeIfSame(target(), *copyIdentity);
    }
}

void BuildRun::State::stop() {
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
    }
    removeCopyTemporary();
    toIdle();
}

BuildRun::BuildRun(BuildHost& host, BuildServices services)
    : m_state(std::make_unique<State>(host, std::move(services))) {}

BuildRun::~BuildRun() = default;

void BuildRun::start(const ProjectSettings& settings, std::string passphrase) {
    if (m_state->phase != Phase::Idle) {
        return;
    }
    m_state->settings = settings;
    m_state->passphrase = std::move(passphrase);
    m_state->run();
    // Whatever became of the run, nothing keeps the secret.
    std::fill(m_state->passphrase.begin(), m_state->passphrase.end(), '\0');
    m_state->passphrase.clear();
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

PackageState BuildRun::packageState() const {
    return m_state->packageState();
}

bool BuildRun::packageStateTold() const {
    return m_state->stateTold;
}

bool BuildRun::waitingForBuilder() const {
    return m_state->phase == Phase::Waiting || m_state->phase == Phase::Finishing;
}

std::string BuildRun::workFolder() const {
    return m_state->work;
}

} // namespace bw
