// A light arrow on the ground just ahead of a car's nose, pointing the way the car drives forward,
// so that the front of every car reads at a glance from any camera.
#pragma once

#include "list.h"

class Vehicle;

// Draws the arrow of car over the ground in its current orientation, blended, unlit, hidden behind
// walls but not hiding them; a cloaked car that is not drawn gets no arrow either. Leaves the GL
// state as it found it.
void drawHeadingMark(const Vehicle& car);
// Draws the arrows of the local car (while it has energy) and of every opponent, as the frame
// draws the cars themselves.
void drawHeadingMarks(const Vehicle& local, List<Vehicle>& opponents);
