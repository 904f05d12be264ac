/*
 * Reads SDL game controllers and merges every open pad into one frame per poll: a stick or button
 * on any pad counts. instances_[0..count_) holds the open pads' instance IDs packed at the front.
 * start opens those present, and each poll drops detached pads, opens new ones, then samples them.
 * held_ remembers last poll's buttons so presses are reported only on the poll they begin.
 */
#include "gamepad_sdl.h"

#include <SDL.h>

#include <cstdio>

namespace {

bool button(SDL_GameController* c, SDL_GameControllerButton b) {
    return SDL_GameControllerGetButton(c, b) != 0;
}

// -1, 0 or +1 for the axis beyond the dead zone.
int32_t stick(SDL_GameController* c, SDL_GameControllerAxis axis) {
    const int32_t v = SDL_GameControllerGetAxis(c, axis);
    // The dead zone is inclusive of its edge: -11000 gives -1, while 10999 gives 0.
    return v <= -Gamepads::kDeadZone ? -1 : v >= Gamepads::kDeadZone ? 1 : 0;
}

} // namespace

Gamepads::~Gamepads() {
    stop();
}

bool Gamepads::start() {
    // A repeated start does nothing more.
    if (started_) return true;
    // Ctrl-C and kill end the client as they end any console program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window is not SDL's, so SDL never sees it focused: read the pads all the same.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "Problem starting game controllers: %s\n", SDL_GetError());
        return false;
    }
    started_ = true;
    SDL_GameControllerUpdate();
    openPlugged();
    return true;
}

void Gamepads::stop() {
    if (!started_) return;
    // Pads are closed through their instance IDs; an ID SDL no longer knows is simply dropped.
    for (int32_t i = 0; i < count_; ++i)
        if (SDL_GameController* c = SDL_GameControllerFromInstanceID(instances_[i]))
            SDL_GameControllerClose(c);
    count_ = 0;
    for (bool& h : held_)
        h = false;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started_ = false;
}

bool Gamepads::isOpen(int32_t instance) const {
    for (int32_t i = 0; i < count_; ++i)
        if (instances_[i] == instance) return true;
    return false;
}

int32_t Gamepads::forgetUnplugged() {
    int32_t forgotten = 0;
    // Walks backwards so the swap with the last entry never skips one: the entry moved in was
    // already checked.
    for (int32_t i = count_ - 1; i >= 0; --i) {
        SDL_GameController* c = SDL_GameControllerFromInstanceID(instances_[i]);
        if (c && SDL_GameControllerGetAttached(c)) continue;
        if (c) SDL_GameControllerClose(c);
        instances_[i] = instances_[--count_];
        ++forgotten;
    }
    return forgotten;
}

int32_t Gamepads::openPlugged() {
    int32_t opened = 0;
    const int devices = SDL_NumJoysticks();
    // Stops at kCapacity. Pads left over, or whose open failed, are tried again on later polls.
    for (int d = 0; d < devices && count_ < kCapacity; ++d) {
        // Pads already open are skipped by their instance ID.
        if (!SDL_IsGameController(d) || isOpen(SDL_JoystickGetDeviceInstanceID(d))) continue;
        SDL_GameController* c = SDL_GameControllerOpen(d);
        if (!c) continue;
        instances_[count_++] = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        ++opened;
    }
    return opened;
}

GamepadFrame Gamepads::poll() {
    GamepadFrame f;
    if (!started_) return f;
    SDL_GameControllerUpdate();
    f.unplugged = forgetUnplugged();
    f.plugged = openPlugged();
    // A pad opened just now reads its sticks and buttons from the next update on.
    if (f.plugged > 0) SDL_GameControllerUpdate();
    // Nobody reads SDL's event queue: drop the pad events the updates queued.
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_FINGERDOWN - 1);

    // Each entry is true when any open pad asks for it.
    bool now[kHeldCount] = {};
    bool up = false, down = false, left = false, right = false;
    for (int32_t i = 0; i < count_; ++i) {
        SDL_GameController* c = SDL_GameControllerFromInstanceID(instances_[i]);
        if (!c) continue;
        const int32_t x = stick(c, SDL_CONTROLLER_AXIS_LEFTX);
        const int32_t y = stick(c, SDL_CONTROLLER_AXIS_LEFTY);
        up = up || y < 0 || button(c, SDL_CONTROLLER_BUTTON_DPAD_UP);
        down = down || y > 0 || button(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        left = left || x < 0 || button(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        right = right || x > 0 || button(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        const bool a = button(c, SDL_CONTROLLER_BUTTON_A);
        const bool b = button(c, SDL_CONTROLLER_BUTTON_B);
        now[kBomb] = now[kBomb] || a;
        // A serves as both bomb and choose, and B as both remote and back, leaving the caller to
        // use whichever fits its screen.
        now[kChoose] = now[kChoose] || a;
        now[kRemote] = now[kRemote] || b || button(c, SDL_CONTROLLER_BUTTON_X);
        now[kBack] = now[kBack] || b || button(c, SDL_CONTROLLER_BUTTON_BACK);
        now[kStart] = now[kStart] || button(c, SDL_CONTROLLER_BUTTON_START);
    }
    now[kUp] = up;
    now[kDown] = down;
    // Up and down together cancel to 0; up alone gives -1, forward.
    f.move = up == down ? 0 : up ? -1 : 1;
    f.turn = left == right ? 0 : left ? -1 : 1;

    bool pressed[kHeldCount];
    // A button reports a press only on the poll where it goes from released to held.
    for (int k = 0; k < kHeldCount; ++k) {
        pressed[k] = now[k] && !held_[k];
        held_[k] = now[k];
    }
    f.bomb = pressed[kBomb];
    f.remote = pressed[kRemote];
    f.up = pressed[kUp];
    f.down = pressed[kDown];
    f.choose = pressed[kChoose];
    f.back = pressed[kBack];
    f.start = pressed[kStart];
    return f;
}
