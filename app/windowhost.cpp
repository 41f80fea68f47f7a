// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windowhost.h"

#include "app/frmdebug.h"
#include "app/qtservices/qtext.h"

#include <QListWidget>

namespace bw {

// Carries out the build run's requests on widgets and services held by reference, which must
// outlive this object. Text passes through toQt on its way into the two lists. Disabling the main
// window also starts the busy cursor, which ends on enabling, on a message or at the run's end.
WindowHost::WindowHost(QWidget& mainWindow, QListWidget& fileList, frmDebug& progress,
                       MessageBoxes& messages, EventPump& pump, Timer& timer)
    : m_main(mainWindow), m_fileList(fileList), m_progress(progress), m_messages(messages),
      m_pump(pump), m_timer(timer), m_busy(mainWindow) {}

void WindowHost::showProgress() {
    // Clears the minimised bit alone, so a maximised window comes back maximised.
    if (m_progress.isMinimized())
        m_progress.setWindowState(m_progress.windowState() & ~Qt::WindowMinimized);
    m_progress.show();
}

void WindowHost::focusProgress() {
    m_progress.focusList();
}

void WindowHost::addProgressLine(const std::string& line) {
    m_progress.List1->addItem(qt::toQt(line));
}

void WindowHost::hideProgress() {
    m_progress.hide();
}

void WindowHost::setMainEnabled(bool enabled) {
    m_main.setEnabled(enabled);
    m_busy.setBusy(!enabled);
    // A window that was not minimised is neither raised nor activated.
    if (enabled && m_main.isMinimized()) {
        m_main.setWindowState(m_main.windowState() & ~Qt::WindowMinimized);
        m_main.raise();
        m_main.activateWindow();
    }
}

void WindowHost::setFileList(const std::vector<std::string>& entries) {
    // Rows then match the positions in `entries`, which selectFileEntry relies on.
    m_fileList.clear();
    for (const std::string& entry : entries)
        m_fileList.addItem(qt::toQt(entry));
}

void WindowHost::selectFileEntry(std::size_t index) {
    // With three rows, index 3 is ignored and the selection stays.
    if (index < static_cast<std::size_t>(m_fileList.count()))
        m_fileList.setCurrentRow(static_cast<int>(index));
}

void WindowHost::message(const std::string& text, MessageIcon icon, const std::string& title) {
    m_busy.setBusy(false);
    m_messages.show(text, icon, title);
}

void WindowHost::checkFailedAt(checks::Box box) {
    // Calling an empty std::function would throw.
    if (m_checkFailed)
        m_checkFailed(box);
}

void WindowHost::pause() {
    m_pump.pause();
}

void WindowHost::setTimerEnabled(bool enabled) {
    m_timer.setEnabled(enabled);
}

} // namespace bw
