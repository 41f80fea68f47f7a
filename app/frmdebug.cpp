// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmdebug.h"

#include "app/caption.h"
#include "app/placement.h"
#include "app/qtservices/windowtitle.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QPushButton>

namespace bw {

namespace {

// The window's geometry in pixels at 96 dots per inch.
constexpr QSize kClientSize(314, 160);
constexpr QRect kListRect(8, 8, 297, 121);
constexpr QRect kCloseAllRect(136, 136, 49, 17);

QRect scaled(const QRect& r, double s) {
    return QRect(qRound(r.x() * s), qRound(r.y() * s), qRound(r.width() * s),
                 qRound(r.height() * s));
}

} // namespace

frmDebug::frmDebug()
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmDebug"));
    setWindowTitle(QString());
    setAccessibleName(QStringLiteral("Progress"));

    const double s = app::dpiScale(*this);
    setFixedSize(qRound(kClientSize.width() * s), qRound(kClientSize.height() * s));

    Command1 = new QPushButton(QStringLiteral("&Close all"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAccessibleName(app::plainCaption(Command1->text()));
    // Enter and keypad Enter press it when it has the focus, as in the main window.
    Command1->setAutoDefault(true);
    // The caption must fit whatever the font: a wider button keeps its place's centre.
    QRect closeAll = scaled(kCloseAllRect, s);
    const QFontMetrics fm = Command1->fontMetrics();
    const int needed = fm.horizontalAdvance(Command1->text()) + 2 * fm.averageCharWidth();
    if (needed > closeAll.width()) {
        const int centre = closeAll.center().x();
        closeAll.setWidth(needed);
        closeAll.moveLeft(centre - needed / 2);
    }
    Command1->setGeometry(closeAll);

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setAccessibleName(QStringLiteral("Progress lines"));
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setGeometry(scaled(kListRect, s));

    setTabOrder(Command1, List1);
    connect(Command1, &QPushButton::clicked, this, &frmDebug::closeAllClicked);
}

void frmDebug::focusList() {
    raise();
    activateWindow();
    List1->setFocus(Qt::OtherFocusReason);
}

void frmDebug::closeForEnd() {
    m_ending = true;
    close();
}

void frmDebug::closeEvent(QCloseEvent* event) {
    if (m_ending)
        event->accept();
    else
        event->ignore();
}

void frmDebug::showEvent(QShowEvent* event) {
    if (!m_placed) {
        m_placed = true;
        app::centreOnScreen(*this);
    }
    QWidget::showEvent(event);
    // Qt puts the application's name into an empty title bar; the window is created by now.
    qt::clearSystemTitle(*this);
}

} // namespace bw
