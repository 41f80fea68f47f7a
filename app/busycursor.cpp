// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/busycursor.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace bw {

// Follows the pointer through an event filter on the window and joins that with the busy flag:
// update() shows the override cursor while both hold.
BusyCursor::BusyCursor(QWidget& window) : m_window(window), m_over(window.underMouse()) {
    m_window.installEventFilter(this);
}

BusyCursor::~BusyCursor() {
    // With the flag cleared, update() takes down a cursor still showing, which would otherwise
    // outlast this object.
    m_busy = false;
    update();
}

void BusyCursor::setBusy(bool busy) {
    // An Enter missed while a modal dialog held the pointer still shows here.
    if (busy && !m_busy)
        m_over = m_over || m_window.underMouse();
    m_busy = busy;
    update();
}

bool BusyCursor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window) {
        if (event->type() == QEvent::Enter) {
            m_over = true;
            update();
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide) {
            m_over = false;
            update();
        }
    }
    return QObject::eventFilter(watched, event);
}

void BusyCursor::update() {
    const bool wanted = m_busy && m_over;
    // Qt stacks override cursors, so one set needs exactly one restore; a repeated Enter must not
    // push a second.
    if (wanted == m_shown)
        return;
    m_shown = wanted;
    if (wanted)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

} // namespace bw
