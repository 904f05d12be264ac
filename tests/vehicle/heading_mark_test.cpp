// The arrow on the ground ahead of a car, seen from the camera's height: it lies where forward
// drives the car, whatever the heading, and a hidden car has none.
#include <gtest/gtest.h>

#include <cmath>

#include "driving.h"
#include "heading_mark.h"
#include "support/gl_context.h"
#include "vehicle.h"

namespace {

const int kWidth = 640;
const int kHeight = 480;

// Draws car's arrow alone on black; returns the count of lit pixels and their centre.
int drawAlone(const Vehicle& car, double* cx, double* cy) {
    testgl::ensureContext(kWidth, kHeight);
    testgl::lookFromAbove(80.0, 1.3);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    drawHeadingMark(car);
    const std::vector<testgl::Pixel> px = testgl::readPixels(kWidth, kHeight);
    int lit = 0;
    *cx = *cy = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (testgl::pixelAt(px, kWidth, x, y).r > 60) {
                ++lit;
                *cx += x;
                *cy += y;
            }
    if (lit > 0) *cx /= lit, *cy /= lit;
    return lit;
}

} // namespace

TEST(HeadingMark, LiesWhereForwardDrivesForTwoHeadingsAndNotForAHiddenCar) {
    Vehicle car;
    car.setPosition(Vector3(0, 0, 1));
    for (Vector3 heading : {Vector3(0, 1, 0), unit(Vector3(1, -1, 0))}) {
        car.setHeading(heading);
        car.updateOrientation();
        double cx, cy;
        const int lit = drawAlone(car, &cx, &cy);
        ASSERT_GT(lit, 200) << "no arrow drawn";
        // Straight above the car, the screen's x and y run along the world's.
        const Vector3 a = drivenPosition(car, -1) - car.position();
        const double dx = cx - kWidth / 2.0, dy = cy - kHeight / 2.0, n = std::hypot(a.x, a.y);
        const double along = (dx * a.x + dy * a.y) / n, across = (dx * a.y - dy * a.x) / n;
        EXPECT_GT(along, 20.0) << "the arrow is not ahead of the car";
        EXPECT_LT(std::fabs(across), 3.0) << "the arrow is off to a side";
    }
    car.setCloak(1);
    double cx, cy;
    EXPECT_EQ(drawAlone(car, &cx, &cy), 0);
}
