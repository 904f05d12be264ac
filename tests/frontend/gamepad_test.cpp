// Game pads through SDL's virtual joystick: a pad present at the start, its stick, d-pad and
// buttons, pulled out and plugged in again while playing, and the sound left running throughout.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>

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
        if (!joystick) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        for (int d = 0; d < SDL_NumJoysticks(); ++d)
            if (SDL_JoystickGetDeviceInstanceID(d) == id) SDL_JoystickDetachVirtual(d);
    }
    void axis(SDL_GameControllerAxis a, int16_t v) { SDL_JoystickSetVirtualAxis(joystick, a, v); }
    void button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
    }
};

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
        ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();
        ASSERT_TRUE(pads.start());
        EXPECT_EQ(pads.count(), 1);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -6000); // resting a thumb: inside the dead zone
        GamepadFrame f = pads.poll();
        EXPECT_EQ(f.move, 0);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -30000);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 25000);
        f = pads.poll();
        EXPECT_EQ(f.move, -1);
        EXPECT_EQ(f.turn, 1);
        EXPECT_TRUE(f.up);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
        pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
        pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
        pad.button(SDL_CONTROLLER_BUTTON_A, true);
        f = pads.poll();
        EXPECT_EQ(f.move, 1);
        EXPECT_EQ(f.turn, -1);
        EXPECT_TRUE(f.down && f.bomb && f.choose);
        EXPECT_FALSE(f.remote || f.back || f.start);
        f = pads.poll(); // still held: no second bomb, the driving goes on
        EXPECT_FALSE(f.bomb || f.down);
        EXPECT_EQ(f.move, 1);
        pad.button(SDL_CONTROLLER_BUTTON_X, true);
        pad.button(SDL_CONTROLLER_BUTTON_START, true);
        f = pads.poll();
        EXPECT_TRUE(f.remote && f.start);
        pad.button(SDL_CONTROLLER_BUTTON_BACK, true);
        EXPECT_TRUE(pads.poll().back);

        pad.unplug(); // pulled out with the d-pad held
        f = pads.poll();
        EXPECT_EQ(f.unplugged, 1);
        EXPECT_EQ(pads.count(), 0);
        EXPECT_EQ(f.move, 0);
        EXPECT_EQ(f.turn, 0);
    }
    VirtualPad again; // plugged in again while playing
    again.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    again.button(SDL_CONTROLLER_BUTTON_B, true);
    GamepadFrame f = pads.poll();
    EXPECT_EQ(f.plugged, 1);
    EXPECT_EQ(f.move, -1);
    EXPECT_TRUE(f.remote && f.back);

    pads.stop();
    again.unplug();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    EXPECT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1); // the sound still plays
    EXPECT_TRUE(sound.isInitialised());
    sound.shutdown();
}
