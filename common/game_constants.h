// The numbers of the game that both programs and every part of the client agree on: the planet,
// the tick, bombs and flames, a car's limits and how colours are drawn. Change one here and the
// whole game follows.
#pragma once

#include <cstdint>

namespace game {

constexpr double kPi = 3.141592653589793;
// Degrees to radians and back.
constexpr double kRadiansPerDegree = kPi / 180.0;
constexpr double kDegreesPerRadian = 180.0 / kPi;

constexpr double kPlanetRadius = 100.0; // world units; car positions are unit vectors
constexpr double kBombRadius = 102.0;   // a bomb lies this far from the centre
constexpr double kEyeHeight = 170.0;    // the camera's distance from the centre

constexpr int64_t kTickMs = 40;         // one step of the game, 25 a second
constexpr int64_t kFirstTickMs = 50;    // the first step after a game starts
constexpr int64_t kFuseMs = 3000;       // a bomb goes off this long after its drop
constexpr int64_t kFlameMs = 2000;      // its flames burn this long
constexpr int32_t kMaxFlameRange = 8;   // flame quads per strip at most
constexpr int32_t kMaxLiveBombs = 10;   // live bombs of one player
constexpr int32_t kMaxBombNumber = 100; // bomb numbers run 1..100 and wrap

constexpr int32_t kMaxEnergy = 5;
constexpr int32_t kMaxBombCapacity = 10;
constexpr int32_t kMaxSpeed = 5;
constexpr int32_t kMinSpeed = 1;
constexpr int32_t kStartBombs = 3;
constexpr int32_t kStartFlameRange = 3;
constexpr int32_t kStartSpeed = 3;

constexpr int32_t kMaxPlayers = 7; // players in one lobby or game

// A random draw 0..32767 divided by this is a colour component 0..2/3 (also the labyrinth's
// choice weight).
constexpr double kColourDivisor = 49150.5;

} // namespace game
