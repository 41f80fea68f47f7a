// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"

#include "boxwright/version.h"
#include "buildrun/buildrun.h"
#include "buildrun/generation.h"
#include "buildrun/signing.h"
#include "cli/consolehost.h"
#include "cli/options.h"
#include "fileio/secret.h"
#include "languages/languages.h"
#include "platform/nativeservices.h"
#include "platform/system.h"
#include "scan/scan.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace bw::cli {

namespace {

int usageError(std::ostream& err, const std::string& message) {
    err << "error: " << message << "\n\n" << usageText();
    return kExitUsage;
}

// The folder pickers of the window offer only existing folders; a typing error on a command
// line should not become a run log and a half-made build.
bool folderExists(std::ostream& err, const std::string& folder, const char* what) {
    // Without its separator, so that a file is told apart from nothing at all.
    std::string bare = folder;
    if (bare.size() > 1 && bare.back() == platform::separator()) {
        bare.pop_back();
    }
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(platform::toPath(bare), ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        err << "error: the " << what << " folder does not exist: " << folder << "\n";
        return false;
    }
    if (ec) {
        err << "error: the " << what << " folder cannot be reached: " << folder << ": "
            << ec.message() << "\n";
        return false;
    }
    if (!std::filesystem::is_directory(status)) {
        err << "error: the " << what << " path is not a folder: " << folder << "\n";
        return false;
    }
    return true;
}

// The finishing timer's tick on a console: a script or CI job waits for nothing, so the end
// of the builder is noticed within this time instead of the window's 700 ms.
constexpr auto kConsoleTick = std::chrono::milliseconds(10);

// The settings of the run, or the exit status when there is nothing to build: the usage
// text, the version, or an error already written to `err`.
struct SetUp {
    ProjectSettings settings;
    std::optional<int> exitStatus;
    std::string passphrase = {};
};

// Longer than any passphrase a person types or a file holds on its first line.
constexpr std::size_t kPassphraseLimit = 1024;

// The passphrase of the user's own key: from the descriptor the caller named, else asked on
// the terminal when the key needs one; never from the command line. False with the reason
// written to `err`.
bool takePassphrase(const Arguments& args, const ProjectSettings& s, std::string& passphrase,
                    std::ostream& err) {
    std::string error;
    if (args.passphraseFd) {
        if (!fileio::readDescriptorLine(std::stoi(*args.passphraseFd), kPassphraseLimit, passphrase,
                                        error)) {
            err << "error: --passphrase-fd: " << error << "\n";
            return false;
        }
        return true;
    }
    if (s.KeyPath.empty() || !keyNeedsPassphrase(s.KeyPath) || !fileio::inputIsTerminal()) {
        return true; // the signer says so when a key needs one that it did not get
    }
    if (!fileio::readHiddenLine("Passphrase for " + s.KeyPath + ": ", kPassphraseLimit, passphrase,
                                error)) {
        err << "error: " << error << "\n";
        return false;
    }
    return true;
}

SetUp setUp(int argc, char** argv, std::ostream& out, std::ostream& err,
            const std::string& programFolder) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedArguments parsed = parseArguments(args);
    if (!parsed.error.empty()) {
        return {{}, usageError(err, parsed.error)};
    }
    if (parsed.args.help) {
        out << usageText();
        return {{}, kExitOk};
    }
    if (parsed.args.showVersion) {
        out << "boxwright-cli (Boxwright) " BW_VERSION "\n";
        return {{}, kExitOk};
    }
    if (programFolder.empty()) {
        err << "error: cannot tell the folder of boxwright-cli, whose bin/ holds the package "
               "builder\n";
        return {{}, kExitFailed};
    }

    const std::string languageFile = languageListPath(programFolder, platform::separator());
    const LanguageList languages = readLanguageList(languageFile);
    std::error_code ec;
    const std::string currentFolder = platform::fromPath(std::filesystem::current_path(ec));
    if (ec) {
        err << "error: cannot tell the current folder: " << ec.message() << "\n";
        return {{}, kExitFailed};
    }
    SettingsResult chosen =
        settingsFrom(parsed.args, languages.entries, languageFile, languages.error, currentFolder);
    if (!chosen.error.empty()) {
        return {{}, usageError(err, chosen.error)};
    }
    if (!folderExists(err, chosen.settings.ProjectPath, "project") ||
        !folderExists(err, chosen.settings.DestPath, "destination")) {
        return {{}, kExitUsage};
    }
    std::string passphrase;
    if (!takePassphrase(parsed.args, chosen.settings, passphrase, err)) {
        return {{}, kExitFailed};
    }
    return {std::move(chosen.settings), std::nullopt, std::move(passphrase)};
}

// Ticks the run until its finishing timer stops, the host is ending, or a signal came.
void runToEnd(BuildRun& run, ConsoleHost& host, const platform::EndSignals& signals) {
    while (host.timerEnabled() && !host.isEnding()) {
        std::this_thread::sleep_for(kConsoleTick);
        if (signals.pending() != 0) {
            break;
        }
        run.timerTick();
    }
}

// The exit status once the loop has ended, with what holds at the destination said on `out`
// or `err`.
int exitStatus(BuildRun& run, const ConsoleHost& host, const platform::EndSignals& signals,
               std::ostream& out, std::ostream& err, const ProjectSettings& settings) {
    const std::string target = packageTarget(settings);
    if (host.isEnding()) {
        // Unlike "Close all", nothing of the build outlives the console's end: the builder is
        // ended, the work folder cleaned and its lock given up; the log keeps what was written.
        run.stop();
        const int signal = signals.pending();
        const PackageState state = run.packageState();
        const std::string said = "ended by " + platform::EndSignals::nameOf(signal) + ": " +
                                 packageStateText(state, target);
        // Ended after the package was in place: the build is done all the same.
        if (state == PackageState::New) {
            out << said << std::endl;
            return kExitOk;
        }
        err << "error: " << said << "\n";
        return kExitSignalBase + signal;
    }
    if (host.sawCritical()) {
        if (!run.packageStateTold()) {
            err << packageStateText(run.packageState(), target) << "\n";
        }
        return kExitFailed; // the message has said why
    }
    std::error_code ec;
    if (run.waitingForBuilder() ||
        !std::filesystem::is_regular_file(platform::toPath(target), ec)) {
        err << "error: the package is not in the destination: " << target << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

int cliMain(int argc, char** argv, std::ostream& out, std::ostream& err,
            const std::string& programFolder) {
    SetUp setup = setUp(argc, argv, out, err, programFolder);
    if (setup.exitStatus) {
        return *setup.exitStatus;
    }
    platform::EndSignals signals;
    ConsoleHost host(out, err, signals);
    NativeServices services;
    ProjectSettings settings = setup.settings;
    // As the window does when the folder is chosen; the run's rescan holds the project to it.
    if (!settings.GenerationForced) {
        settings.Generation = generationOf(ListFiles(settings.ProjectPath, services.dirs).entries,
                                           settings.ProjectPath);
    }
    BuildRun run(host, services.forRun(programFolder));
    run.start(settings, std::move(setup.passphrase));
    runToEnd(run, host, signals);
    return exitStatus(run, host, signals, out, err, settings);
}

} // namespace bw::cli
