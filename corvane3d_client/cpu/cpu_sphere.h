// Directions and distances on the planet's surface as a computer opponent reckons them, and how far
// a car drives and turns in one tick.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game_constants.h"
#include "vector3.h"

namespace cpu {

// Arc driven per tick at speed 1 (half a degree), in world units; turning per tick at speed 1.
constexpr double kUnitsPerTick = 0.5 * game::kPi / 180.0 * game::kPlanetRadius;
constexpr double kTurnDegreesPerTick = 4.0 / 3.0;
// The turn input that turns a car counter-clockwise seen from above (to the driver's left).
constexpr int32_t kTurnLeft = -4;

// An angle in radians as degrees.
inline double degreesOf(double radians) {
    return radians * 180.0 / game::kPi;
}

// The direction at p (unit) towards q, tangent to the sphere.
inline Vector3 towards(const Vector3& p, const Vector3& q) {
    return unit(q - p * p.dot(q));
}

// The distance over the surface between the directions a and b, in world units.
inline double arcUnits(const Vector3& a, const Vector3& b) {
    double c = std::max(-1.0, std::min(1.0, unit(a).dot(unit(b))));
    return std::acos(c) * game::kPlanetRadius;
}

// Signed angle (radians) from f to d about the axis p, counter-clockwise seen from outside.
inline double signedAngle(const Vector3& f, const Vector3& d, const Vector3& p) {
    return std::atan2(p.dot(f.cross(d)), f.dot(d));
}

// The angle in degrees between two lines of travel (a car drives both ways): 0 to 90.
inline double lineAngle(const Vector3& a, const Vector3& b) {
    double c = std::fabs(a.dot(b)) / std::max(1e-12, a.length() * b.length());
    return degreesOf(std::acos(std::min(1.0, c)));
}

// The way a car at the unit position with heading drives forward.
inline Vector3 forwardOf(const Vector3& position, const Vector3& heading) {
    return unit(position.cross(heading));
}

// The unit point the share s of the way from a to b.
inline Vector3 between(const Vector3& a, const Vector3& b, double s) {
    return unit(a + (b - a) * s);
}

} // namespace cpu
