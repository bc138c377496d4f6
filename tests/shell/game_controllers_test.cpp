// Host game controllers on the emulated joystick lines: events go through
// SDL's own queue (pushed, then polled) into the controller handler.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>

#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/reset.h"
#include "shell/game_controllers.h"

namespace {

// Joystick line bits of $E7CC (0 = held): up, down, left, right of
// joystick 0 in bits 0-3, of joystick 1 in bits 4-7; fire in $E7CD bits 6, 7.
constexpr uint8_t up0 = 0x01, down0 = 0x02, left0 = 0x04, right0 = 0x08;
constexpr uint8_t up1 = 0x10, right1 = 0x80;
constexpr uint8_t fire0 = 0x40, fire1 = 0x80;

constexpr int device_a = 3;  // SDL device indexes the two slots follow
constexpr int device_b = 5;

class GameControllers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(64, 64, 32, SDL_SWSURFACE), nullptr);
        machine_reset();
        bind_game_controller(0, device_a);
        bind_game_controller(1, device_b);
    }
    void TearDown() override
    {
        close_game_controllers();
        machine_reset();
        SDL_Quit();
    }

    // Pushes the event into SDL's queue and hands what comes out to the handler.
    static void deliver(SDL_Event event)
    {
        ASSERT_EQ(SDL_PushEvent(&event), 0);
        SDL_Event out;
        int handled = 0;
        while (SDL_PollEvent(&out))
            if (on_game_controller_event(out))
                ++handled;
        EXPECT_EQ(handled, 1);
    }
    static void axis(int device, int axis_number, int value)
    {
        SDL_Event e{};
        e.type = SDL_JOYAXISMOTION;
        e.jaxis.which = static_cast<Uint8>(device);
        e.jaxis.axis = static_cast<Uint8>(axis_number);
        e.jaxis.value = static_cast<Sint16>(value);
        deliver(e);
    }
    static void hat(int device, int value)
    {
        SDL_Event e{};
        e.type = SDL_JOYHATMOTION;
        e.jhat.which = static_cast<Uint8>(device);
        e.jhat.value = static_cast<Uint8>(value);
        deliver(e);
    }
    static void button(int device, int number, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        e.jbutton.which = static_cast<Uint8>(device);
        e.jbutton.button = static_cast<Uint8>(number);
        e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        deliver(e);
    }
    // The lines held, as 1 bits.
    static uint8_t held() { return static_cast<uint8_t>(~joystick_directions); }
    static uint8_t fire() { return static_cast<uint8_t>(~joystick_buttons & 0xC0); }
};

TEST_F(GameControllers, StickDirectionsAndDiagonalsBeyondTheDeadZone)
{
    struct Case {
        int x, y;
        uint8_t lines;
    };
    const Case cases[] = {
        {0, -32768, up0},           {0, 32767, down0},           {-32768, 0, left0},
        {32767, 0, right0},         {32767, -32768, up0 | right0}, {-32768, 32767, down0 | left0},
        {-20000, -20000, up0 | left0}, {20000, 20000, down0 | right0},
        // inside the dead zone (a third of the range) nothing is held
        {10000, -10000, 0},         {-10922, 10922, 0},          {0, 0, 0},
        {10924, 0, right0},
    };
    for (const Case& c : cases) {
        axis(device_a, 0, c.x);
        axis(device_a, 1, c.y);
        EXPECT_EQ(held(), c.lines) << c.x << "," << c.y;
    }
    // other axes (triggers, a second stick) change nothing
    axis(device_a, 2, 32767);
    axis(device_a, 3, -32768);
    EXPECT_EQ(held(), right0);
}

TEST_F(GameControllers, HatAndButtonsOnTheSecondController)
{
    hat(device_b, SDL_HAT_RIGHTUP);
    EXPECT_EQ(held(), up1 | right1);
    hat(device_b, SDL_HAT_CENTERED);
    EXPECT_EQ(held(), 0);
    // any button fires; fire stays held until the last button is let go
    button(device_b, 0, true);
    button(device_b, 7, true);
    EXPECT_EQ(fire(), fire1);
    button(device_b, 0, false);
    EXPECT_EQ(fire(), fire1);
    button(device_b, 7, false);
    EXPECT_EQ(fire(), 0);
    button(device_a, 2, true);
    EXPECT_EQ(fire(), fire0);
    button(device_a, 2, false);
    // events of a device that is not bound are taken but change nothing
    axis(9, 0, 32767);
    hat(9, SDL_HAT_UP);
    EXPECT_EQ(held(), 0);
    EXPECT_EQ(fire(), 0);
}

TEST_F(GameControllers, StickAndHatOfOneControllerAddUp)
{
    axis(device_a, 0, -32768);
    hat(device_a, SDL_HAT_UP);
    EXPECT_EQ(held(), up0 | left0);
    axis(device_a, 0, 0);
    EXPECT_EQ(held(), up0);
    hat(device_a, SDL_HAT_CENTERED);
    EXPECT_EQ(held(), 0);
}

TEST_F(GameControllers, KeypadAndControllerHoldingTheSameLine)
{
    joystick_event(0, key_held);  // the keypad holds up
    axis(device_a, 1, -32768);    // so does the stick
    EXPECT_EQ(held(), up0);
    joystick_event(0, key_released);
    EXPECT_EQ(held(), up0) << "the stick still holds it";
    axis(device_a, 1, 0);
    EXPECT_EQ(held(), 0);
    // the other way round
    axis(device_a, 1, -32768);
    joystick_event(0, key_held);
    axis(device_a, 1, 0);
    EXPECT_EQ(held(), up0) << "the keypad still holds it";
    joystick_event(0, key_released);
    EXPECT_EQ(held(), 0);
    // fire from both
    joystick_event(8, key_held);
    button(device_a, 1, true);
    joystick_event(8, key_released);
    EXPECT_EQ(fire(), fire0);
    button(device_a, 1, false);
    EXPECT_EQ(fire(), 0);
}

TEST_F(GameControllers, OppositeLinesAreNeverBothHeld)
{
    joystick_event(0, key_held);  // keypad up
    axis(device_a, 1, 32767);     // stick down: refused
    EXPECT_EQ(held(), up0);
    joystick_event(0, key_released);
    EXPECT_EQ(held(), 0) << "a refused press is not remembered";
    axis(device_a, 1, 32000);     // the stick's next report brings it in
    EXPECT_EQ(held(), down0);
    // straight from down to up on the same stick
    axis(device_a, 1, -32768);
    EXPECT_EQ(held(), up0);
    hat(device_a, SDL_HAT_DOWN);  // the hat of the same controller cannot add the opposite
    EXPECT_EQ(held() & (up0 | down0), up0);
}

TEST_F(GameControllers, AResetLetsGoAndTheNextReportHoldsAgain)
{
    axis(device_a, 0, 32767);
    EXPECT_EQ(held(), right0);
    machine_reset();
    EXPECT_EQ(held(), 0);
    axis(device_a, 1, 0);
    EXPECT_EQ(held(), right0);
}

TEST_F(GameControllers, NoControllerSaysNone)
{
    close_game_controllers();
    EXPECT_NE(game_controller_text().find(':'), std::string::npos);
    EXPECT_EQ(game_controller_name(0), "");
    EXPECT_EQ(game_controller_name(1), "");
    open_game_controllers();  // the dummy driver has none: nothing changes
    EXPECT_EQ(game_controller_name(0), "");
    axis(device_a, 0, 32767);
    EXPECT_EQ(held(), 0);
}

}  // namespace
