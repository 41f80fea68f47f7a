// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window: its shape, its refused close box and "Close all".
#include "app/caption.h"
#include "app/frmdebug.h"
#include "app/placement.h"
#include "wizard.h"

#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace bw::testsupport {
namespace {

using ProgressWindowTest = WizardTest;

// Scales each number on its own by the widget's dpiScale and rounds it, so a match to the pixel
// needs the window to round the same way. At a factor of 1.5, the values 136, 136, 49, 17 become
// 204, 204, 74, 26.
QRect at96(const QWidget& w, int x, int y, int width, int height) {
    const double s = app::dpiScale(w);
    return QRect(qRound(x * s), qRound(y * s), qRound(width * s), qRound(height * s));
}

TEST_F(ProgressWindowTest, IsAFixedToolWindowWithoutTitle) {
    makeForm();
    frmDebug& d = m_form->progressWindow();
    EXPECT_TRUE(d.windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(d.windowTitle().isEmpty());
    EXPECT_EQ(d.parentWidget(), nullptr) << "a child would be disabled with the main window";
    // Equal minimum and maximum sizes are what stop the user from resizing the window.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_EQ(QRect(QPoint(0, 0), d.minimumSize()), at96(d, 0, 0, 314, 160));
    EXPECT_EQ(d.List1->geometry(), at96(d, 8, 8, 297, 121));
    EXPECT_EQ(app::plainCaption(d.Command1->text()), QStringLiteral("Close all"));
    // The button widens about its centre when its caption needs more room.
    const QRect place = at96(d, 136, 136, 49, 17);
    const QRect button = d.Command1->geometry();
    EXPECT_EQ(button.top(), place.top());
    EXPECT_EQ(button.height(), place.height());
    // QRect::center() works in whole pixels, so widening by an odd amount can move the centre by
    // one.
    EXPECT_LE(std::abs(button.center().x() - place.center().x()), 1);
    EXPECT_GE(button.width(), place.width());
    EXPECT_GT(button.width(), d.Command1->fontMetrics().horizontalAdvance(d.Command1->text()));
}

TEST_F(ProgressWindowTest, RefusesToClose) {
    BW_NEEDS_WINDOW_SYSTEM();
    makeForm();
    frmDebug& d = m_form->progressWindow();
    d.show();
    d.List1->addItem(QStringLiteral("Creating Package file..."));
    // close() returns false when the close event was ignored; the checks after it make sure that
    // the refusal leaves the window, its list and the program as they were.
    EXPECT_FALSE(d.close());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.List1->count(), 1);
    EXPECT_EQ(m_quits, 0);
    EXPECT_FALSE(m_form->isEnding());
}

TEST_F(ProgressWindowTest, CloseAllEndsTheProgram) {
    BW_NEEDS_WINDOW_SYSTEM();
    makeForm();
    frmDebug& d = m_form->progressWindow();
    m_form->setEnabled(false); // as during a build
    d.show();
    // The click has to work although the main form is disabled, which relies on this window having
    // no parent.
    QTest::mouseClick(d.Command1, Qt::LeftButton);
    EXPECT_EQ(m_quits, 1);
    EXPECT_TRUE(m_form->isEnding());
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(m_form->isVisible());
}

} // namespace
} // namespace bw::testsupport
