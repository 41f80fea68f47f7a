// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "buildrun/buildrun.h"
#include "tests/support/fakedirs.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

// In-memory stand-ins for the windows, the clock, the process start and the file system walk.
namespace bw::testsupport {

struct Shown {
    std::string text;
    MessageIcon icon;
    std::string title;
};

// Records what the run asks of the windows. `events` keeps every call but the pauses in order,
// so that a test sees what happened after a given point.
class FakeHost final : public BuildHost {
public:
    void showProgress() override {
        note("show");
        m_progressShown = true;
    }
    void focusProgress() override { note("focus"); }
    void addProgressLine(const std::string& line) override {
        note("progress " + line);
        progress.push_back(line);
    }
    void hideProgress() override {
        note("hide");
        m_progressShown = false;
    }
    void setMainEnabled(bool enabled) override {
        note(enabled ? "main on" : "main off");
        m_mainEnabled = enabled;
    }
    void setFileList(const std::vector<std::string>& entries) override {
        note("list");
        fileList = entries;
    }
    void selectFileEntry(std::size_t index) override { note("select " + std::to_string(index)); }
    void message(const std::string& text, MessageIcon icon, const std::string& title) override {
        note("message " + title);
        messages.push_back({text, icon, title});
        if (onMessage) {
            onMessage();
        }
    }
    void pause() override {
        ++pauses;
        if (endAtPause != 0 && pauses >= endAtPause) {
            m_ending = true;
        }
        if (onPause) {
            onPause();
        }
    }
    bool isEnding() const override { return m_ending; }
    void setTimerEnabled(bool enabled) override {
        note(enabled ? "timer on" : "timer off");
        m_timerOn = enabled;
    }

    bool waitsForBusyWorkFolder() const override { return waitsForWorkFolder; }

    bool idle() const { return m_mainEnabled && !m_progressShown && !m_timerOn; }
    bool mainEnabled() const { return m_mainEnabled; }
    bool progressShown() const { return m_progressShown; }
    bool timerOn() const { return m_timerOn; }

    std::vector<std::string> events;
    std::vector<std::string> progress;
    std::vector<std::string> fileList;
    std::vector<Shown> messages;
    int pauses = 0;
    int endAtPause = 0; // the program ends at this pause; 0: never
    bool waitsForWorkFolder = false;
    std::function<void()> onPause;
    std::function<void()> onMessage;

private:
    void note(const std::string& event) { events.push_back(event); }

    bool m_mainEnabled = true;
    bool m_progressShown = false;
    bool m_timerOn = false;
    bool m_ending = false;
};

// A fixed date, and a waiting clock that moves on by `step` each time it is read (by
// nothing when `step` is zero, when the real clock is read).
class FakeClock final : public Clock {
public:
    ClockReading now() const override { return {"22/12/2026", "02:03:04"}; }
    std::chrono::steady_clock::time_point steadyNow() const override {
        if (step == std::chrono::steady_clock::duration::zero()) {
            return std::chrono::steady_clock::now();
        }
        m_reading += step;
        return m_reading;
    }

    std::chrono::steady_clock::duration step{};

private:
    mutable std::chrono::steady_clock::time_point m_reading{};
};

// A process that ends when the test says so, with the status that its start decided. Ending
// it counts in `terminations`.
class FakeProcess final : public Process {
public:
    FakeProcess(int status, const bool& ended, std::vector<std::string>& terminations,
                std::string script)
        : m_status(status), m_ended(ended), m_terminations(terminations),
          m_script(std::move(script)) {}
    bool hasEnded() override { return m_ended || m_terminated; }
    std::optional<int> exitStatus() const override {
        if (m_terminated) {
            return 143;
        }
        return m_ended ? std::optional<int>(m_status) : std::nullopt;
    }
    void terminate() override {
        if (!hasEnded()) {
            m_terminated = true;
            m_terminations.push_back(m_script);
        }
    }

private:
    int m_status;
    const bool& m_ended;
    std::vector<std::string>& m_terminations;
    std::string m_script;
    bool m_terminated = false;
};

struct Started {
    std::string script;
    std::string folder;
    std::string text;       // the script's content when it was started
    bool holdsLock = false; // started with the run's lock, to hold it too
    std::string input;      // what its standard input held
};

// Starts nothing: `effect` does in C++ what the script would do and gives its exit status.
class FakeLauncher final : public ProcessLauncher {
public:
    std::unique_ptr<Process> startScript(const std::string& scriptPath,
                                         const std::string& workingFolder, std::string& error,
                                         const platform::FileLock* lock = nullptr,
                                         std::string_view input = {}) override;

    std::vector<Started> started;
    std::function<int(const std::string& scriptPath)> effect;
    std::string refusal; // when set, every start fails with it
    bool ended = true;   // shared by every process it starts
    // The scripts whose processes were ended before they ended by themselves.
    std::vector<std::string> terminations;
};

// The services of a run in the program folder `appPath`, with `stateFolder` as the user's
// state folder should the program folder not be writable.
struct FakeServices {
    FakeClock clock;
    FakeLauncher launcher;
    FakeDirs dirs;

    BuildServices services(const std::string& appPath, const std::string& stateFolder) {
        return BuildServices{clock, launcher, dirs, appPath, stateFolder};
    }
};

// The path of the temporary in the destination that a finishing script copies onto: the
// second quoted path of its copy line. Empty when it names none.
std::string copyTemporaryIn(const std::string& finishScript);

// The bytes of a small package that the package reader finds sound, as a builder would
// write it: what a stand-in builder puts in temp.sis.
const std::string& soundPackage();
// Another one, with a UID of its own.
const std::string& otherSoundPackage();

} // namespace bw::testsupport
