// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QWidget;

namespace bw {

// The busy cursor over one window while work runs. The window is disabled meanwhile, and Qt
// shows no cursor of a disabled window's own, so the cursor is the application's override
// cursor, set only while the pointer is over the window: the other windows keep theirs.
class BusyCursor final : public QObject {
public:
    explicit BusyCursor(QWidget& window);
    ~BusyCursor() override;
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    QWidget& m_window;
    bool m_busy = false;
    bool m_over;
    bool m_shown = false;
};

} // namespace bw
