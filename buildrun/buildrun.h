#pragma once

#include "buildrun/host.h"
#include "settings/projectsettings.h"

#include <memory>

namespace bw {

// One build at a time: the click on "Create .sis file" and, once the build script has ended,
// the finishing step on a tick of the finishing timer. The run log stays open across the
// hand-over.
class BuildRun {
public:
    BuildRun(BuildHost& host, BuildServices services);
    ~BuildRun();
    BuildRun(const BuildRun&) = delete;
    BuildRun& operator=(const BuildRun&) = delete;

    // The build run: records the settings in the run log, checks them, writes the package
    // script and the build script, starts it and switches the finishing timer on. Every failure
    // ends in a failed check or in the error block, reported through the host.
    void start(const ProjectSettings& settings);

    // A tick of the finishing timer: runs the finishing step once the build script's process has
    // ended, exactly once per run, however many ticks arrive during its pauses.
    void timerTick();

    // The program is ending: closes the open run log with what was written. Started processes
    // run on.
    void abandon();

    // True from the hand-over until the finishing step has ended.
    bool waitingForBuilder() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace bw
