// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dialogs.h"
#include "platform/ui.h"

#include <QTimer>

class QWidget;

// The Qt implementations of the dialogs and event-loop services of platform/ui.h.
namespace bw::qt {

// QCoreApplication::processEvents.
class QtEventPump final : public EventPump {
public:
    void pause() override;
};

// QMessageBox with the critical or information icon and one OK button, belonging to `owner`'s
// window and centred over it. Not a child of it: the box must be answerable while a build
// keeps that window disabled, and a child would be disabled with it. A CR LF in the text is
// shown as a line break.
class QtMessageBoxes final : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* owner = nullptr) : m_owner(owner) {}
    void show(const std::string& text, MessageIcon icon, const std::string& title) override;

private:
    QWidget* m_owner;
};

// QInputDialog over `owner`; Cancel gives an empty answer.
class QtInputBox final : public InputBox {
public:
    explicit QtInputBox(QWidget* owner) : m_owner(owner) {}
    std::string ask(const std::string& prompt, const std::string& title,
                    const std::string& prefilled) override;

private:
    QWidget* m_owner;
};

// A modal folder-only QFileDialog over `owner`; every folder of the file system can be
// reached from it. Where the system has an open dialog of its own, that one.
class QtFolderPicker final : public FolderPicker {
public:
    explicit QtFolderPicker(QWidget* owner) : m_owner(owner) {}
    std::optional<std::string> pickFolder(const std::string& startFolder) override;

private:
    QWidget* m_owner;
};

// The name filters of a file picker's `filter` as the system's dialog takes them: "*.sis"
// named "*.sis", "All files (*)" named so with the patterns "*", several patterns joined by ';'.
std::vector<platform::DialogFilter> nameFilters(const std::string& filter);

// A modal open-file QFileDialog over `owner`; `filter` holds name filters such as "*.sis",
// several of them separated by ";;", the first one chosen. Where the system has an open dialog
// of its own (platform/dialogs.h), that one, as for the folder picker.
class QtFilePicker final : public FilePicker {
public:
    explicit QtFilePicker(QWidget* owner) : m_owner(owner) {}
    std::optional<std::string> openFile(const std::string& title, const std::string& filter,
                                        const std::string& startFolder) override;

private:
    QWidget* m_owner;
};

// A QTimer named "Timer1" with the given interval, off at the start.
class QtTimer final : public Timer {
public:
    explicit QtTimer(int intervalMs);
    void setEnabled(bool enabled) override;
    bool isEnabled() const override;
    void setHandler(std::function<void()> handler) override;
    // The timer itself, for those that need to see its interval.
    const QTimer& timer() const { return m_timer; }

private:
    QTimer m_timer;
    std::function<void()> m_handler;
};

// The native form of a path that a Qt dialog returns, without a trailing separator unless it
// is a root. Empty stays empty.
std::string nativeFolderPath(const QString& path);

} // namespace bw::qt
