// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QListWidget;
class QPushButton;

namespace bw {

// The progress window: a fixed tool window without title text and outside the task bar, with
// the list of progress lines and "Close all". Its close box is refused.
class frmDebug final : public QWidget {
    Q_OBJECT

public:
    frmDebug();

    QListWidget* List1 = nullptr;
    QPushButton* Command1 = nullptr;

    // Activates the window with the keyboard focus on the progress list. "Close all" keeps its
    // first place in the tab order, but does not take the focus: a key meant for the main
    // window's last button must not end the program.
    void focusList();

    // Closes the window for good, as the end of the program does.
    void closeForEnd();

signals:
    // "Close all" was clicked: the program is to end.
    void closeAllClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_ending = false;
    bool m_placed = false;
};

} // namespace bw
