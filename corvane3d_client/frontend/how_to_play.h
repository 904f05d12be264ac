// The HOW TO PLAY card: what a newcomer needs before the first game (hits, where the flames go,
// keeping clear, the remote control, the camera and handling choices), in the menu font.
#pragma once

class BitmapFont;
class KeyMap;

constexpr int kHowToPlayColumns = 38;
constexpr int kHowToPlayCapacity = 32;

// The card's lines for the keys of keys, title first and the dismiss line last, each at most
// kHowToPlayColumns characters of the font; an empty line separates paragraphs. Returns the
// count written (at most capacity; 0 below 2).
int howToPlayLines(const KeyMap& keys, char lines[][kHowToPlayColumns + 1], int capacity);
// Draws the card over a window of width x height pixels: a dark panel with the lines sized to fit
// inside it, the title and the dismiss line ("PRESS ENTER TO PLAY") brighter. The font must be
// loaded. Leaves the matrices and the GL state as it found them.
void drawHowToPlay(const BitmapFont& font, const KeyMap& keys, int width, int height);
