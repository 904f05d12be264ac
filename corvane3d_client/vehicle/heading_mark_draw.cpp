#include <GL/gl.h>

#include "game_constants.h"
#include "heading_mark.h"
#include "vehicle.h"

namespace {

// Lifted a little off the ground, under the bombs' flame outlines.
constexpr double kMarkRadius = game::kPlanetRadius + 0.6;

// The arrow in world units: ahead of the car's centre (its nose is about 6.5 ahead) and to its
// sides.
constexpr double kTipAhead = 15.0;
constexpr double kWingAhead = 8.0;
constexpr double kNotchAhead = 10.5;
constexpr double kWingSide = 5.0;

constexpr float kFill[4] = {1.0f, 0.9f, 0.25f, 0.6f};
constexpr float kEdge[4] = {1.0f, 0.95f, 0.5f, 0.9f};

struct Frame {
    Vector3 up;      // unit, from the planet centre through the car
    Vector3 forward; // unit, the way the car drives forward
    Vector3 side;    // unit, along the car's axles
};

void vertex(const Frame& f, double ahead, double side) {
    Vector3 p = f.up * game::kPlanetRadius + f.forward * ahead + f.side * side;
    p.normalize();
    p *= kMarkRadius;
    glVertex3d(p.x, p.y, p.z);
}

} // namespace

void drawHeadingMark(const Vehicle& car) {
    if (car.cloak() == 1 && car.drawnWhileCloaked() == 0) return;
    Frame f;
    f.up = car.position();
    f.side = car.heading();
    f.forward = f.up.cross(f.side);
    if (f.up.length() == 0.0 || f.forward.length() == 0.0) return;
    f.up.normalize();
    f.side.normalize();
    f.forward.normalize();

    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glColor4fv(kFill);
    glBegin(GL_TRIANGLES);
    vertex(f, kTipAhead, 0);
    vertex(f, kWingAhead, kWingSide);
    vertex(f, kNotchAhead, 0);
    vertex(f, kTipAhead, 0);
    vertex(f, kNotchAhead, 0);
    vertex(f, kWingAhead, -kWingSide);
    glEnd();
    glLineWidth(1.5f);
    glColor4fv(kEdge);
    glBegin(GL_LINE_LOOP);
    vertex(f, kTipAhead, 0);
    vertex(f, kWingAhead, kWingSide);
    vertex(f, kNotchAhead, 0);
    vertex(f, kWingAhead, -kWingSide);
    glEnd();
    glPopAttrib();
}

void drawHeadingMarks(const Vehicle& local, List<Vehicle>& opponents) {
    if (local.energy() > 0) drawHeadingMark(local);
    for (Vehicle* v = opponents.first(); v; v = opponents.next()) {
        drawHeadingMark(*v);
        if (opponents.atEnd()) break;
    }
}
