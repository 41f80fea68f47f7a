// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>

// The dialogs and event-loop services that the windows use. The Qt implementations live in
// app/qtservices/; tests answer them with fakes.
namespace bw {

enum class MessageIcon { Critical, Information };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A modal box with one OK button; returns when it is dismissed.
    virtual void show(const std::string& text, MessageIcon icon, const std::string& title) = 0;
};

class InputBox {
public:
    virtual ~InputBox() = default;
    // A modal prompt with OK and Cancel. Returns the field's text on OK, an empty text on Cancel.
    virtual std::string ask(const std::string& prompt, const std::string& title,
                            const std::string& prefilled) = 0;
};

class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // A modal folder-only dialog from which the whole file system can be reached, opened at
    // `startFolder` (at the nearest folder above it that exists; at the user's home folder when
    // it is empty). Returns the chosen folder's path without a trailing separator (a root keeps
    // its own), or nothing when the user cancels.
    virtual std::optional<std::string> pickFolder(const std::string& startFolder) = 0;
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // A modal open-file dialog, opened at `startFolder` (empty: the platform's choice). Returns
    // the chosen file's full path, or nothing on cancel.
    virtual std::optional<std::string> openFile(const std::string& title, const std::string& filter,
                                                const std::string& startFolder) = 0;
};

class EventPump {
public:
    virtual ~EventPump() = default;
    // Processes all pending events, then returns.
    virtual void pause() = 0;
};

class Timer {
public:
    virtual ~Timer() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // Called on each tick while enabled.
    virtual void setHandler(std::function<void()> handler) = 0;
};

} // namespace bw
