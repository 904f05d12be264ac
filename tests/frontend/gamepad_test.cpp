// Game pads through SDL's virtual joystick: a pad present at the start, its stick, d-pad and
// buttons, pulled out and plugged in again while playing, and the sound left running throughout.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gamepad_sdl.h"
#include "sound.h"

namespace {

// A virtual pad laid out as a game controller, and the test's own handle to move its controls.
struct VirtualPad {
    int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                           SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    SDL_Joystick* joystick = SDL_JoystickOpen(device);
    ~VirtualPad() { unplug(); }
    void unplug() {
        const SDL_JoystickID id = joystick ? SDL_JoystickInstanceID(joystick) : -1;
        for (int d = 0; joystick && d < SDL_NumJoysticks(); ++d)
            if (SDL_JoystickGetDeviceInstanceID(d) == id) SDL_JoystickDetachVirtual(d);
        if (joystick) SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
    void axis(SDL_GameControllerAxis a, int16_t v) { SDL_JoystickSetVirtualAxis(joystick, a, v); }
    void button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
    }
};

// What a frame asks for, as words: driving, then the buttons pressed.
std::string seen(const GamepadFrame& f) {
    std::string out = f.plugged ? "plugged " : f.unplugged ? "unplugged " : "";
    out += "move " + std::to_string(f.move) + " turn " + std::to_string(f.turn);
    const bool pressed[] = {f.bomb, f.remote, f.up, f.down, f.choose, f.back, f.start};
    const char* names[] = {" bomb", " remote", " up", " down", " choose", " back", " start"};
    for (int i = 0; i < 7; ++i)
        if (pressed[i]) out += names[i];
    return out;
}

} // namespace

TEST(Gamepads, AVirtualPadDrivesPressesAndComesBackAfterBeingPulledOut) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Sound sound;
    sound.init();
    ASSERT_TRUE(sound.isInitialised());
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    Gamepads pads;
    {
        VirtualPad pad; // plugged in before the game starts
        ASSERT_TRUE(pads.start());
        EXPECT_EQ(pads.count(), 1);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -6000); // a resting thumb, inside the dead zone
        for (auto b : {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                       SDL_CONTROLLER_BUTTON_A})
            pad.button(b, true);
        EXPECT_EQ(seen(pads.poll()), "move 1 turn -1 bomb down choose");
        EXPECT_EQ(seen(pads.poll()), "move 1 turn -1"); // held: one bomb per press
        for (auto b :
             {SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START})
            pad.button(b, true);
        EXPECT_EQ(seen(pads.poll()), "move 1 turn -1 remote back start");
        pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
        pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -30000);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 25000);
        EXPECT_EQ(seen(pads.poll()), "move -1 turn 1 up");
        pad.unplug(); // pulled out with the stick held
        EXPECT_EQ(seen(pads.poll()), "unplugged move 0 turn 0");
    }
    VirtualPad again; // plugged in again while playing
    again.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    again.button(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_EQ(seen(pads.poll()), "plugged move -1 turn 0 remote up back");

    pads.stop();
    again.unplug();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    EXPECT_EQ(Mix_QuerySpec(nullptr, nullptr, nullptr), 1); // the sound still plays
    sound.shutdown();
}
