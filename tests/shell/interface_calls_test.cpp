// The shell without the interface: every call it makes into the interface
// does nothing, except that a message box still reaches the user, on stderr.
#include <gtest/gtest.h>

#include <SDL.h>

#include "machine/keyboard.h"
#include "machine/machine_settings.h"
#include "shell/host_keys.h"
#include "shell/interface.h"
#include "shell/messages.h"

namespace {

class WithoutInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        installed = interface_calls;
        interface_calls = interface_calls_doing_nothing();
        settings = Settings{};
        ui_mode = ui_none;
    }
    void TearDown() override { interface_calls = installed; }
    InterfaceCalls installed{};
};

TEST_F(WithoutInterface, MessageBoxesGoToStandardError)
{
    struct Case {
        void (*show)();
        const char* expected;
    };
    const Case cases[] = {
        {[] { show_error_message(11); }, "Erreur: 11 Pas de cassette dans le lecteur\n"},
        {[] {
             SDL_SetError("no such mode");
             show_sdl_error(sdl_error_video_mode);
         },
         "Erreur SDL: 37 no such mode\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        c.show();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
        EXPECT_EQ(ui_mode, ui_none);  // no box opened
    }
}

TEST_F(WithoutInterface, HostKeysStillDriveTheMachine)
{
    reset_key_map();
    reset_joystick_map();
    key_state.fill(key_released);
    const int key = key_map[host_key_code(SDLK_KP5, 76) & 0xFF];
    ASSERT_LT(key, emulated_key_count);
    settings.joystick_priority = 1;  // keypad 5 is the TO9+ keypad 5
    ui_mode = ui_settings_page;      // a page open, with no interface to draw it
    on_key_down(SDLK_KP5, 76);
    EXPECT_EQ(key_state[key], key_held);
    on_key_up(SDLK_KP5, 76);
    EXPECT_EQ(key_state[key], key_released);
    ui_mode = ui_none;
}

}  // namespace
