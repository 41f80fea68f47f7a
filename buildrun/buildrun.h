// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "buildrun/host.h"
#include "buildrun/workfiles.h"
#include "settings/projectsettings.h"

#include <memory>
#include <string>

namespace bw {

// One build at a time: the click on "Create .sis file" and, once the build script has ended,
// the finishing step on a tick of the finishing timer. The run log stays open across the
// hand-over. The run holds the lock of its work folder from its first write until the
// finishing step has ended, so that only one build at a time uses a work folder, from however
// many programs.
class BuildRun {
public:
    BuildRun(BuildHost& host, BuildServices services);
    ~BuildRun();
    BuildRun(const BuildRun&) = delete;
    BuildRun& operator=(const BuildRun&) = delete;

    // The build run: records the settings in the run log, checks them, writes the package
    // script and the build script, starts it and switches the finishing timer on. Every failure
    // ends in a failed check or in the error block, reported through the host.
    // `passphrase`: of the user's own key, for a Symbian OS 9 build; it reaches the signer on
    // the build script's standard input and is forgotten once the script has started.
    void start(const ProjectSettings& settings, std::string passphrase = {});

    // A tick of the finishing timer: runs the finishing step once the build script's process has
    // ended, exactly once per run, however many ticks arrive during its pauses.
    void timerTick();

    // The program is ending: closes the open run log with what was written and gives up the
    // work folder's lock. Started processes run on.
    void abandon();

    // The console was told to end (Ctrl-C, SIGTERM, SIGHUP): ends the build script and its
    // builder (or the finishing script), removes the run's generated files from the work folder
    // and the copy's temporary from the destination, and gives up the lock. The run log keeps
    // what was written. A package that the finishing script has already renamed into place
    // stays (packageState() says so).
    void stop();

    // What the destination holds under the package's name after the last run: this run's
    // package, still the earlier one, or none.
    PackageState packageState() const;
    // Whether the message that ended the last run said so (a failed build or copy does; a
    // failed check, the error block and a stop leave it to the host).
    bool packageStateTold() const;

    // The work folder of the last run that got one (empty before): where the run log lies.
    std::string workFolder() const;

    // True from the hand-over until the finishing step has ended.
    bool waitingForBuilder() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace bw
