// SPDX-License-Identifier: GPL-3.0-or-later
// Where windows open: over their owner or in the middle of the screen, always inside the
// screen's available area, whatever the scale makes of their size.
#include "app/qtservices/windowplace.h"
#include "wizard.h"

#include <QSize>

namespace bw::testsupport {
namespace {

struct PlaceCase {
    const char* name;
    QSize size;
    QRect over;
    QRect area; // the screen's available geometry, task bar left out
    QPoint topLeft;
};

class PlacementTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(PlacementTest, CentresInsideTheAvailableArea) {
    const PlaceCase& c = GetParam();
    EXPECT_EQ(qt::centredOver(c.size, c.over, c.area), c.topLeft);
}

// 1024x600 with a 40-pixel task bar; the main window at a scale of 1.5 is taller than that.
const QRect kSmall(0, 0, 1024, 560);
// A second screen right of a first one, its task bar on top.
const QRect kRight(1920, 30, 1280, 994);

INSTANTIATE_TEST_SUITE_P(
    Screens, PlacementTest,
    testing::Values(
        PlaceCase{"Fits", {400, 300}, kSmall, kSmall, {312, 130}},
        PlaceCase{"TallerThanTheScreen", {990, 960}, kSmall, kSmall, {17, 0}},
        PlaceCase{"LargerThanTheScreen", {1500, 960}, kSmall, kSmall, {0, 0}},
        PlaceCase{"SecondScreen", {600, 400}, kRight, kRight, {2260, 327}},
        PlaceCase{"SecondScreenTaller", {600, 1200}, kRight, kRight, {2260, 30}},
        PlaceCase{"OverAWindow", {200, 100}, {100, 100, 400, 300}, kSmall, {200, 200}},
        PlaceCase{"OverAWindowAtTheRightEdge", {300, 100}, {900, 0, 124, 80}, kSmall, {724, 0}},
        PlaceCase{"OverAWindowBelowTheBottom", {300, 200}, {0, 500, 300, 100}, kSmall, {0, 360}}),
    CaseName());

} // namespace
} // namespace bw::testsupport
