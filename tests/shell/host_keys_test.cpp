// Host key events on the emulated keyboard and joysticks (scancodes as
// SDL reports them without an X display: set 1).
#include <algorithm>

#include <SDL.h>
#include <SDL_ttf.h>

#include <gtest/gtest.h>

#include "data/resources.h"
#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "shell/app.h"
#include "shell/host_keys.h"
#include "shell/settings.h"
#include "ui/images.h"
#include "ui/joystick_page.h"
#include "ui/keyboard_page.h"
#include "ui/panel.h"

namespace {

class HostKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (settings_file) {
            std::fclose(settings_file);
            settings_file = nullptr;
        }
        reset_settings();
        init_input_maps();
        key_state.fill(key_released);
        joystick_directions = 0xFF;
        joystick_buttons = 0xC0;
        caps_lock = 0;
        for (uint16_t r : {0xE7C8, 0xE7DE, 0xE7DF})
            io_registers[io_index(r)] = 0;
        key_queue_clear();  // presses an earlier case left waiting behind $E7DF
        release_joystick_sources();
        emulation_paused = 0;
        ui_mode = ui_none;
        last_key_sym = 0;
        last_key_code = 0;
    }

    static uint8_t io(uint16_t address) { return io_registers[io_index(address)]; }
    void TearDown() override
    {
        ui_mode = ui_none;
        emulation_paused = 0;
        key_state.fill(key_released);
    }

    // Lists every held key in rising order, so comparing with an expected list also proves that no
    // other key is down.
    static std::vector<int> held_keys()
    {
        std::vector<int> held;
        for (int k = 0; k < emulated_key_count; ++k)
            if (key_state[k] == key_held)
                held.push_back(k);
        return held;
    }
};

TEST_F(HostKeys, StandardLayoutsGiveEachMappedKeyItsHostCode)
{
    for (int k = 0; k < emulated_key_count; ++k) {
        if (default_key_codes[k] == 255)
            continue;
        // key_map goes from host code to key, the reverse of default_key_codes. Two keys given the
        // same code would fail here, as one entry can hold only one of them.
        EXPECT_EQ(key_map[default_key_codes[k]], k) << "key " << k;
    }
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ(joystick_map[default_joystick_codes[j]], j) << "function " << j;
    // Code 0 (no key) carries the saved layouts' markers.
    EXPECT_EQ(key_map[0], 84);
    EXPECT_EQ(joystick_map[0], 10);
    // 255 marks "no standard host key", not a host code.
    for (int k : {56, 64, 72})
        EXPECT_EQ(std::count(key_map.begin(), key_map.end(), k), 0) << "key " << k;
    // 84 and 10 are one past the last key and the last joystick function, and stand for "none" in
    // the two maps.
    EXPECT_EQ(key_map[255], 84);
    // 76 is keypad 5's scancode without the keypad symbol: nothing.
    EXPECT_EQ(key_map[76], 84);
    EXPECT_EQ(joystick_map[76], 10);
}

TEST_F(HostKeys, LabelsAreTheKeyLegends)
{
    EXPECT_STREQ(key_labels[25], " \" 3");
    // Accented legends are single bytes, not UTF-8 sequences. The space after the escape also ends
    // it: without it, the 7 would be read as another hexadecimal digit.
    EXPECT_STREQ(key_labels[49], " \xE8 7");
    EXPECT_STREQ(key_labels[68], "  - \\");
    EXPECT_STREQ(key_labels[77], " ^ \xA8");
    EXPECT_STREQ(key_labels[56], "?????");
    EXPECT_STREQ(joystick_labels[9], "[1] action");
}

// One row of the table: the event, the priority setting (0 joystick, 1 keyboard) and the one
// target it must reach. A row names a key or a joystick function, or neither, but not both.
struct PriorityCase {
    const char* key;
    int sym;
    int scancode;
    int priority;
    int pressed_key;        // 84: no emulated key
    int joystick_function;  // 10: none
};

// The joystick lines as a press of function f leaves them (both bytes).
std::pair<uint8_t, uint8_t> joystick_lines_pressed(int f)
{
    if (f == 10)
        return {0xFF, 0xC0};
    // A held line is a 0 bit: function 0 gives 0xFE, function 5 gives 0xDF.
    if (f < 8)
        return {static_cast<uint8_t>(0xFF & ~(1 << f)), 0xC0};
    // Function 8 clears bit 6 and leaves 0x80; function 9 clears bit 7 and leaves 0x40.
    return {0xFF, static_cast<uint8_t>(0xC0 & ~(f == 8 ? 0x40 : 0x80))};
}

class KeyPriority : public HostKeys, public ::testing::WithParamInterface<PriorityCase> {};

// Runs once for each row of the table below. Key and joystick state are both compared every time,
// so an event that reached its target and also leaked to the other side would fail.
TEST_P(KeyPriority, PressAndReleaseActOnOneTarget)
{
    const PriorityCase c = GetParam();
    settings.joystick_priority = c.priority;
    on_key_down(c.sym, c.scancode);
    const std::vector<int> expected = c.pressed_key == 84 ? std::vector<int>{} : std::vector<int>{c.pressed_key};
    EXPECT_EQ(held_keys(), expected) << c.key;
    // A key below 80 puts its code in $E7DF and raises the two flags. The other value in the
    // table, 84, is no key, so $E7DE must stay as SetUp left it.
    if (c.pressed_key < 80) {
        EXPECT_EQ(io(0xE7DF), key_codes[c.pressed_key]) << c.key;
        EXPECT_EQ(io(0xE7C8), 1) << c.key;
        EXPECT_EQ(io(0xE7DE), 1) << c.key;
    } else {
        EXPECT_EQ(io(0xE7DE), 0) << c.key;
    }
    EXPECT_EQ(std::make_pair(joystick_directions, joystick_buttons), joystick_lines_pressed(c.joystick_function))
        << c.key;

    // Priority is unchanged between press and release, so the release finds the same target and
    // must put everything back to idle.
    on_key_up(c.sym, c.scancode);
    EXPECT_TRUE(held_keys().empty()) << c.key;
    EXPECT_EQ(io(0xE7C8), 0) << c.key;
    EXPECT_EQ(joystick_directions, 0xFF) << c.key;
    EXPECT_EQ(joystick_buttons, 0xC0) << c.key;
}

// The symbol matters as well as the scancode: 72 is both the up arrow, which presses key 4, and
// keypad 8, which drives joystick function 5. Keys with a role on both sides appear with both
// priorities; keypad divide has no keyboard role and stays with the joystick either way.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyPriority,
    ::testing::Values(
        // keypad 5: joystick 0 up with joystick priority, TO9+ keypad 5 with keyboard priority
        PriorityCase{"keypad 5", SDLK_KP5, 76, 0, 84, 0}, PriorityCase{"keypad 5", SDLK_KP5, 76, 1, 45, 10},
        // keypad divide is only a joystick key
        PriorityCase{"keypad divide", SDLK_KP_DIVIDE, 53, 0, 84, 4},
        PriorityCase{"keypad divide", SDLK_KP_DIVIDE, 53, 1, 84, 4},
        PriorityCase{"keypad plus", SDLK_KP_PLUS, 78, 1, 84, 9},
        PriorityCase{"keypad Enter", SDLK_KP_ENTER, 28, 0, 84, 8},
        PriorityCase{"keypad Enter", SDLK_KP_ENTER, 28, 1, 54, 10},
        PriorityCase{"Return", SDLK_RETURN, 28, 0, 70, 10}, PriorityCase{"Return", SDLK_RETURN, 28, 1, 70, 10},
        PriorityCase{"up arrow", SDLK_UP, 72, 0, 4, 10}, PriorityCase{"keypad 8", SDLK_KP8, 72, 0, 84, 5},
        PriorityCase{"keypad 8", SDLK_KP8, 72, 1, 36, 10}, PriorityCase{"keypad 0", SDLK_KP0, 82, 0, 30, 10},
        PriorityCase{"keypad 3", SDLK_KP3, 81, 0, 84, 3}, PriorityCase{"keypad 7", SDLK_KP7, 71, 0, 84, 6},
        PriorityCase{"Insert", SDLK_INSERT, 82, 0, 14, 10}, PriorityCase{"Q position", 'a', 16, 0, 42, 10},
        PriorityCase{"Q position", 'a', 16, 1, 42, 10}, PriorityCase{"Num Lock", SDLK_NUMLOCK, 69, 0, 84, 10},
        PriorityCase{"F12", SDLK_F12, 88, 1, 84, 10}, PriorityCase{"no scancode", 0, 0, 1, 84, 10}));

TEST_F(HostKeys, LastKeyIsTheUnreducedCodeOfTheLastPress)
{
    on_key_down(SDLK_KP5, 76);
    EXPECT_EQ(last_key_sym, SDLK_KP5);
    // Keypad symbols add 64 to the scancode, 76 + 64 = 140, which keeps them apart from the other
    // keys with the same scancode.
    EXPECT_EQ(last_key_code, 140);
    on_key_up(SDLK_KP5, 76);
    // Releases, even of a key that was never pressed, do not replace the last key.
    on_key_up(SDLK_UP, 72);
    EXPECT_EQ(last_key_sym, SDLK_KP5);
    EXPECT_EQ(last_key_code, 140);

    on_key_down(SDLK_NUMLOCK, 69);
    // Num Lock is moved up like the keypad: 69 + 64 = 133.
    EXPECT_EQ(last_key_code, 133);
    // Codes past 255 are kept whole; the maps are indexed with the low byte.
    on_key_down(SDLK_KP1, 200);
    // 200 + 64 = 264, whose low byte is 8, the code mapped to key 49.
    EXPECT_EQ(last_key_code, 264);
    EXPECT_EQ(held_keys(), std::vector<int>{49});
}

TEST_F(HostKeys, AltReleasesWhatCtrlDrivesThenPressesAcc)
{
    on_key_down(SDLK_LCTRL, 29);
    EXPECT_EQ(held_keys(), std::vector<int>{83});
    // Ctrl has had no release event, yet its key 83 must be let go, leaving key 20 alone.
    on_key_down(SDLK_LALT, 56);
    EXPECT_EQ(held_keys(), std::vector<int>{20});
    EXPECT_EQ(last_key_code, 56);
    EXPECT_EQ(last_key_sym, SDLK_LALT);

    // The same with Ctrl driving another key.
    on_key_up(SDLK_LALT, 56);
    // What Alt releases is looked up through Ctrl's scancode, so it follows the map instead of
    // being fixed to key 83.
    key_map[29] = 42;
    on_key_down(SDLK_LCTRL, 29);
    EXPECT_EQ(held_keys(), std::vector<int>{42});
    // SDLK_MODE, the AltGr key, counts as Alt too.
    on_key_down(SDLK_MODE, 56);
    EXPECT_EQ(held_keys(), std::vector<int>{20});
}

TEST_F(HostKeys, AltLetsGoOfCntBeforeItsOwnKeyIsPressed)
{
    // With Alt on the A key, a CNT still held would turn $61 into $01.
    key_map[56] = 42;
    on_key_down(SDLK_LCTRL, 29);
    on_key_down(SDLK_RALT, 56);
    EXPECT_EQ(io(0xE7DF), 0x61);
    EXPECT_EQ(held_keys(), std::vector<int>{42});
}

TEST_F(HostKeys, AltReleasesAJoystickFunctionOnCtrl)
{
    joystick_map[29] = 8;
    on_key_down(SDLK_LCTRL, 29);
    // Function 8 is held, so bit 6 of the idle 0xC0 is cleared.
    EXPECT_EQ(joystick_buttons, 0x80);
    on_key_down(SDLK_LALT, 56);
    EXPECT_EQ(joystick_buttons, 0xC0);
}

TEST_F(HostKeys, ShiftAndCtrlEventsModifyTheNextKey)
{
    on_key_down(SDLK_LSHIFT, 42);
    on_key_down('a', 16);
    EXPECT_EQ(machine_read(0xE7DF), 0x41);
    on_key_up('a', 16);
    on_key_up(SDLK_LSHIFT, 42);
    on_key_down(SDLK_RCTRL, 29);
    on_key_down('a', 16);
    EXPECT_EQ(machine_read(0xE7DF), 0x01);
    on_key_up('a', 16);
    on_key_up(SDLK_RCTRL, 29);
    on_key_down('a', 16);
    EXPECT_EQ(machine_read(0xE7DF), 0x61);
}

TEST_F(HostKeys, AltAloneOnlyPressesAcc)
{
    key_state[83] = key_released;
    on_key_down(SDLK_RALT, 56);
    EXPECT_EQ(held_keys(), std::vector<int>{20});
}

TEST_F(HostKeys, EscapeResetsResumesAndReachesNoEmulatedKey)
{
    key_map[1] = 42;  // even when Escape's code is mapped
    joystick_map[1] = 8;
    on_key_down(SDLK_KP5, 76);  // joystick 0 up held
    on_key_down('a', 16);
    ASSERT_EQ(joystick_directions, 0xFE);
    // Bank 2, the pause and the held key and joystick line are all set up so that the reset has
    // something visible to undo.
    rom_bank = 2;
    // The press of 'a' had set this flag; cleared here, it could become 1 again only through a key
    // press made by Escape.
    io_registers[io_index(0xE7DE)] = 0;
    emulation_paused = 1;

    on_key_down(SDLK_ESCAPE, 1);
    EXPECT_EQ(emulation_paused, 0);
    // The reset releases every key and joystick line and selects ROM bank 0.
    EXPECT_TRUE(held_keys().empty());
    EXPECT_EQ(joystick_directions, 0xFF);
    EXPECT_EQ(joystick_buttons, 0xC0);
    EXPECT_EQ(rom_bank, 0);
    EXPECT_EQ(io(0xE7DE), 0);
    // Never the key a mapping page assigns: the last key stays the one before.
    EXPECT_EQ(last_key_code, 16);
    EXPECT_EQ(last_key_sym, 'a');
}

// While a mapping page is open a host key only shows itself there: no
// emulated key, joystick line, caps lock, reset or pause; a key held
// before the page opened is still let go.
TEST_F(HostKeys, OnAMappingPageKeysReachNothingButThePage)
{
    on_key_down('a', 16);
    for (int page : {ui_keyboard_page, ui_joystick_page}) {
        SCOPED_TRACE(page);
        ui_mode = page;
        io_registers[io_index(0xE7DE)] = 0;
        rom_bank = 2;
        emulation_paused = 1;
        for (const auto& [sym, scancode] : std::vector<std::pair<int, int>>{
                 {'l', 38}, {SDLK_CAPSLOCK, 58}, {SDLK_TAB, 15}, {SDLK_HOME, 71}, {SDLK_KP_ENTER, 28},
                 {SDLK_KP5, 76}, {SDLK_ESCAPE, 1}, {SDLK_PAUSE, 0}}) {
            on_key_down(sym, scancode);
            on_key_up(sym, scancode);
        }
        EXPECT_EQ(last_key_code, 140);  // keypad 5, the last key the page could assign
        EXPECT_EQ(io(0xE7DE), 0);
        EXPECT_EQ(caps_lock, 0);
        EXPECT_EQ(joystick_directions, 0xFF);
        EXPECT_EQ(joystick_buttons, 0xC0);
        EXPECT_EQ(rom_bank, 2);
        EXPECT_EQ(emulation_paused, 1);
        on_key_up('a', 16);
        EXPECT_TRUE(held_keys().empty());
    }
}

TEST_F(HostKeys, PauseStopsAndTheNextKeyResumesAndIsDelivered)
{
    // With Pause's scancode mapped, a press passed on to the emulated keyboard would show as key
    // 42.
    key_map[69] = 42;
    on_key_down(SDLK_PAUSE, 69);
    EXPECT_EQ(emulation_paused, 1);
    EXPECT_TRUE(held_keys().empty());
    EXPECT_EQ(io(0xE7DE), 0);
    EXPECT_NE(last_key_sym, SDLK_PAUSE);  // never the key a mapping page assigns

    on_key_down(SDLK_SPACE, 57);
    EXPECT_EQ(emulation_paused, 0);
    EXPECT_EQ(held_keys(), std::vector<int>{52});
    EXPECT_EQ(io(0xE7DF), 0x20);
    EXPECT_EQ(io(0xE7DE), 1);
}

// Pause is not a toggle: a second press neither resumes nor counts as the "next key" that does.
TEST_F(HostKeys, PauseTwiceStaysPaused)
{
    on_key_down(SDLK_PAUSE, 69);
    on_key_up(SDLK_PAUSE, 69);
    on_key_down(SDLK_PAUSE, 69);
    EXPECT_EQ(emulation_paused, 1);
}

TEST_F(HostKeys, EveryOtherKeyResumesEvenWhenUnmapped)
{
    emulation_paused = 1;
    // F12 has no emulated key and no joystick function, so resuming cannot depend on finding a
    // target.
    on_key_down(SDLK_F12, 88);
    EXPECT_EQ(emulation_paused, 0);
}

TEST_F(HostKeys, KeyRepeatPressesAgain)
{
    on_key_down('a', 16);
    key_state[42] = key_released;  // as if released by something else
    // A second press without a release between them, as key repeat delivers it; it must act on
    // key_state again rather than be dropped as already down.
    on_key_down('a', 16);
    EXPECT_EQ(held_keys(), std::vector<int>{42});
}

TEST_F(HostKeys, ShiftPollFollowsTheHostShiftKeys)
{
    // Clear what earlier tests may have left in the poll.
    on_key_up(SDLK_LSHIFT, 42);
    on_key_up(SDLK_RSHIFT, 54);
    poll_shift_keys();
    key_state.fill(key_released);

    on_key_down(SDLK_LSHIFT, 42);
    EXPECT_EQ(held_keys(), std::vector<int>{81});
    // A press the emulation lost is pressed again by the next poll, once.
    key_state[81] = key_released;
    last_key_code = 0;
    poll_shift_keys();
    EXPECT_EQ(held_keys(), std::vector<int>{81});
    EXPECT_EQ(last_key_code, 42);
    EXPECT_EQ(last_key_sym, SDLK_LSHIFT);
    // The single repeat is used up: with no new Shift event, this second loss is left alone.
    key_state[81] = key_released;
    poll_shift_keys();
    EXPECT_TRUE(held_keys().empty());

    // Left Shift is still down on the host, but its repeat is spent, so just the right one, key
    // 82, comes up as held.
    on_key_down(SDLK_RSHIFT, 54);
    poll_shift_keys();
    EXPECT_EQ(held_keys(), std::vector<int>{82});
    on_key_up(SDLK_LSHIFT, 42);
    on_key_up(SDLK_RSHIFT, 54);
    // Releases the emulation missed are caught too.
    key_state[81] = key_held;
    key_state[82] = key_held;
    poll_shift_keys();
    EXPECT_TRUE(held_keys().empty());
}

// A solid 8 x 8 surface for the highlight checks.
SDL_Surface* solid(uint32_t colour)
{
    // The masks put red in bits 16 to 23 and blue in the lowest byte, with no alpha, so a colour
    // such as 0xFF0000 is stored unchanged and can be compared directly with what pixel returns.
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_FillRect(s, nullptr, colour);
    return s;
}

uint32_t pixel(SDL_Surface* s, int x, int y)
{
    // pitch is in bytes and may include padding; divided by 4 it gives the row step in pixels,
    // which holds for 32-bit surfaces alone.
    return static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x];
}

// Swaps the interface's panel, pictures, hot spots and font for small ones of its own, so the
// drawing done by key events can be read back pixel by pixel. TearDown puts the saved globals
// back.
class Highlight : public HostKeys {
protected:
    void SetUp() override
    {
        HostKeys::SetUp();
        saved_panel_ = panel_surface;
        saved_images_ = ui_images;
        saved_keys_ = key_hotspots;
        saved_joysticks_ = joystick_hotspots;
        panel_surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 64, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        SDL_FillRect(panel_surface, nullptr, background);
        // The pages also write their information lines (outside this small
        // panel) in the interface font.
        TTF_Init();
        saved_font_ = font_sans_11;
        // The 1 hands the memory stream over to SDL_ttf, which frees it with the font.
        font_sans_11 = TTF_OpenFontRW(SDL_RWFromConstMem(font_vera_sans, static_cast<int>(font_vera_sans_size)), 1, 11);
    }
    void TearDown() override
    {
        // These are the two picture pairs the tests fill with solid(). They are freed while
        // ui_images still refers to them, before the saved array is copied back.
        for (ImagePair* pair : {&ui_images[52], &ui_images[88]}) {
            SDL_FreeSurface(pair->normal);
            SDL_FreeSurface(pair->pressed);
        }
        SDL_FreeSurface(panel_surface);
        panel_surface = saved_panel_;
        ui_images = saved_images_;
        key_hotspots = saved_keys_;
        joystick_hotspots = saved_joysticks_;
        // The font has to be closed before TTF_Quit shuts the library down.
        TTF_CloseFont(font_sans_11);
        font_sans_11 = saved_font_;
        TTF_Quit();
        HostKeys::TearDown();
    }

    static constexpr uint32_t background = 0x000000;
    static constexpr uint32_t normal = 0x0000FF;
    static constexpr uint32_t pressed = 0xFF0000;

private:
    SDL_Surface* saved_panel_ = nullptr;
    TTF_Font* saved_font_ = nullptr;
    std::array<ImagePair, ui_image_count> saved_images_{};
    std::array<HotSpot, 84> saved_keys_{};
    std::array<HotSpot, 10> saved_joysticks_{};
};

TEST_F(Highlight, KeyboardPageLightsTheEmulatedKeyWhileHeld)
{
    ui_images[52] = {solid(normal), solid(pressed)};
    // The 8 x 8 picture at (10, 20) covers x 10 to 17 and y 20 to 27, so the checks below take
    // both opposite corners and a point just outside.
    key_hotspots[52] = {"ESPACE", 10, 20, 8, 8, 52};
    ui_mode = ui_keyboard_page;
    on_key_down(SDLK_SPACE, 57);
    EXPECT_EQ(pixel(panel_surface, 10, 20), pressed);
    EXPECT_EQ(pixel(panel_surface, 17, 27), pressed);
    EXPECT_EQ(pixel(panel_surface, 9, 20), background);
    on_key_up(SDLK_SPACE, 57);
    // A release draws the normal picture over the pressed one; it does not bring the background
    // back.
    EXPECT_EQ(pixel(panel_surface, 10, 20), normal);

    // Not on the other pages.
    SDL_FillRect(panel_surface, nullptr, background);
    ui_mode = ui_joystick_page;
    on_key_down(SDLK_SPACE, 57);
    EXPECT_EQ(pixel(panel_surface, 10, 20), background);
    on_key_up(SDLK_SPACE, 57);
}

TEST_F(Highlight, JoystickPageLightsTheFunctionWhileHeld)
{
    ui_images[88] = {solid(normal), solid(pressed)};
    // The hot spot has no width or height, yet its corner must light up: the highlight does not
    // depend on that size.
    joystick_hotspots[8] = {"[0] action", 30, 40, 0, 0, 88};
    ui_mode = ui_joystick_page;
    on_key_down(SDLK_KP_ENTER, 28);
    EXPECT_EQ(pixel(panel_surface, 30, 40), pressed);
    EXPECT_TRUE(held_keys().empty());
    on_key_up(SDLK_KP_ENTER, 28);
    EXPECT_EQ(pixel(panel_surface, 30, 40), normal);

    // With keyboard priority the key goes to the TO9+ keypad: no light.
    SDL_FillRect(panel_surface, nullptr, background);
    // Keypad Enter now presses key 54 instead of function 8, so the joystick page has nothing to
    // show.
    settings.joystick_priority = 1;
    on_key_down(SDLK_KP_ENTER, 28);
    EXPECT_EQ(pixel(panel_surface, 30, 40), background);
    on_key_up(SDLK_KP_ENTER, 28);
}

TEST_F(Highlight, NoPanelNoPicturesNoCrash)
{
    SDL_FreeSurface(panel_surface);
    // Cleared because TearDown frees panel_surface again, which does nothing on null but would
    // free the same surface twice otherwise.
    panel_surface = nullptr;
    ui_mode = ui_keyboard_page;
    on_key_down(SDLK_SPACE, 57);
    on_key_up(SDLK_SPACE, 57);
    ui_mode = ui_joystick_page;
    on_key_down(SDLK_KP_ENTER, 28);
    on_key_up(SDLK_KP_ENTER, 28);
    // With nothing to draw on, the events must still do their real work, including the releases.
    EXPECT_TRUE(held_keys().empty());
}

}  // namespace
