// Game pads through SDL's game-controller interface: the pads plugged in, found and forgotten
// while the game runs, and what their sticks and buttons ask for in a game and in the menu.
#pragma once

#include <cstdint>

// What the pads ask for in one frame: driving held now (any pad), and buttons pressed since the
// previous poll (edges: a button held down reports once).
struct GamepadFrame {
    int32_t move = 0;      // -1 forward, +1 backward, 0 none: left stick or d-pad up and down
    int32_t turn = 0;      // -1 left, +1 right, 0 none: left stick or d-pad left and right
    bool bomb = false;     // A
    bool remote = false;   // B or X
    bool up = false;       // d-pad or left stick up, for the menu's highlight
    bool down = false;     // d-pad or left stick down
    bool choose = false;   // A, the menu's Enter
    bool back = false;     // B or Back, the menu's Escape
    bool start = false;    // Start
    int32_t plugged = 0;   // pads opened by this poll
    int32_t unplugged = 0; // pads forgotten by this poll
};

class Gamepads {
  public:
    static constexpr int kCapacity = 8;
    // A stick deflected less than this (of 32767) along an axis asks for nothing on that axis.
    static constexpr int32_t kDeadZone = 11000;

    Gamepads() = default;
    // Closes the pads and stops what start began.
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // Starts SDL's game-controller subsystem and opens the pads present. Sound keeps running and
    // no signal handler is installed. False (with the reason on standard error) when SDL cannot:
    // every poll then reports nothing.
    bool start();
    // Closes the pads and stops the subsystem if start began it; the sound is left alone.
    void stop();
    // Called once a frame: forgets pads unplugged, opens pads plugged in (up to kCapacity), and
    // reports what the open pads ask for. Nothing held and no edges before start.
    GamepadFrame poll();
    // Pads open now.
    int32_t count() const { return count_; }

  private:
    enum Held { kBomb, kRemote, kUp, kDown, kChoose, kBack, kStart, kHeldCount };
    int32_t forgetUnplugged();
    int32_t openPlugged();
    bool isOpen(int32_t instance) const;

    bool started_ = false;
    int32_t instances_[kCapacity] = {};
    int32_t count_ = 0;
    bool held_[kHeldCount] = {};
};
