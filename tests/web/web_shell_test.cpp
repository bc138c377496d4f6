// The web shell's machine side: the browser's key positions reach the
// same TO9+ keys and joystick functions as the desktop's, through the
// shared layouts; text typed through the shared path.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "machine/keyboard.h"
#include "machine/machine_settings.h"
#include "services/cartridge.h"
#include "services/disk.h"
#include "services/formats/cartridge.h"
#include "shell/common/key_layout.h"
#include "shell/common/text_typing.h"
#include "web/browser_keys.h"
#include "support/scratch_directory.h"
#include "web/web_machine.h"

namespace {

// Every position a PC keyboard reports to a browser.
const std::array<const char*, 104> browser_positions = {
    "Escape", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9",
    "Digit0", "Minus", "Equal", "Backspace", "Tab", "KeyQ", "KeyW", "KeyE", "KeyR", "KeyT", "KeyY", "KeyU",
    "KeyI", "KeyO", "KeyP", "BracketLeft", "BracketRight", "Enter", "ControlLeft", "KeyA", "KeyS", "KeyD",
    "KeyF", "KeyG", "KeyH", "KeyJ", "KeyK", "KeyL", "Semicolon", "Quote", "Backquote", "ShiftLeft",
    "Backslash", "KeyZ", "KeyX", "KeyC", "KeyV", "KeyB", "KeyN", "KeyM", "Comma", "Period", "Slash",
    "ShiftRight", "NumpadMultiply", "AltLeft", "Space", "CapsLock", "F1", "F2", "F3", "F4", "F5", "F6",
    "F7", "F8", "F9", "F10", "NumLock", "ScrollLock", "Numpad7", "Numpad8", "Numpad9", "NumpadSubtract",
    "Numpad4", "Numpad5", "Numpad6", "NumpadAdd", "Numpad1", "Numpad2", "Numpad3", "Numpad0",
    "NumpadDecimal", "IntlBackslash", "F11", "F12", "NumpadEnter", "ControlRight", "NumpadDivide",
    "PrintScreen", "AltRight", "Pause", "Home", "ArrowUp", "PageUp", "ArrowLeft", "ArrowRight", "End",
    "ArrowDown", "PageDown", "Insert", "Delete", "MetaLeft", "ContextMenu",
};

// Searches from the code back to a position by trying each entry of the table. It tells whether a
// user with a browser keyboard can produce this code at all.
bool reachable(int code)
{
    for (const char* position : browser_positions)
        if (browser_key_code(position) == code)
            return true;
    return false;
}

class WebShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Defaults are restored before power-on, so that a joystick priority changed by one test
        // does not reach the next.
        settings = Settings{};
        web_power_on(0, 1800000000);
    }
};

}  // namespace

TEST(BrowserKeys, EveryStandardKeyAndJoystickFunctionHasABrowserPosition)
{
    for (std::size_t k = 0; k < default_key_codes.size(); ++k) {
        // 255 marks a TO9+ key without a default code, which no position needs to reach.
        if (default_key_codes[k] != 255) {
            EXPECT_TRUE(reachable(default_key_codes[k])) << "TO9+ key " << k;
        }
    }
    for (std::size_t j = 0; j < default_joystick_codes.size(); ++j)
        EXPECT_TRUE(reachable(default_joystick_codes[j])) << "joystick function " << j;
}

// A keypad or extended key has the code of its twin plus 64: ArrowUp is 72 and Numpad8 136, Enter
// 28 and NumpadEnter 92, Slash 53 and NumpadDivide 117. Names without a code give -1, the empty
// one included.
TEST(BrowserKeys, TheKeypadIsToldFromTheArrowsAndTheEditingKeys)
{
    struct Case {
        const char* position;
        int code;
    };
    for (const Case& c : {Case{"KeyQ", 16}, Case{"ArrowUp", 72}, Case{"Numpad8", 136}, Case{"Home", 71},
                          Case{"Numpad7", 135}, Case{"NumpadEnter", 92}, Case{"Enter", 28}, Case{"NumpadDivide", 117},
                          Case{"Slash", 53}, Case{"NumLock", 133}, Case{"IntlBackslash", 86}, Case{"MetaRight", -1},
                          Case{"", -1}, Case{"Lang1", -1}})
        EXPECT_EQ(browser_key_code(c.position), c.code) << c.position;
}

// With the default priority keypad 5 pushes joystick 0 up and leaves TO9+ key 45 alone; with
// priority 1 it is the other way round. Direction bits are active low, so bit 0 reads 0 while up
// is held.
TEST_F(WebShellTest, JoystickPriorityDecidesWhatTheKeypadDrives)
{
    const int keypad_5 = browser_key_code("Numpad5");
    web_key(keypad_5, true);
    EXPECT_EQ(key_state[45], key_released);
    EXPECT_EQ(joystick_directions_read() & 0x01, 0) << "joystick 0 up held";
    // Let go under the same priority as it was pressed, so that the joystick direction is free
    // before the setting changes.
    web_key(keypad_5, false);
    settings.joystick_priority = 1;
    web_key(keypad_5, true);
    EXPECT_EQ(key_state[45], key_held);
    EXPECT_EQ(joystick_directions_read() & 0x01, 0x01);
    web_key(keypad_5, false);
    EXPECT_EQ(key_state[45], key_released);
}

// AltGr can arrive as ControlLeft followed by AltRight. The first press holds CNT, key 83, so the
// second has to release it as well as hold ACC, key 20.
TEST_F(WebShellTest, AltGrSentWithCtrlGivesAccWithoutCnt)
{
    web_key(browser_key_code("ControlLeft"), true);
    EXPECT_EQ(key_state[83], key_held);
    web_key(browser_key_code("AltRight"), true);
    EXPECT_EQ(key_state[83], key_released);
    EXPECT_EQ(key_state[20], key_held);
}

TEST_F(WebShellTest, AKeyEndsAPauseAndLosingTheFocusLetsGoOfEverything)
{
    web_pause();
    EXPECT_TRUE(web_paused());
    // KeyQ both ends the pause and goes down as TO9+ key 42, the one that types "a". It is still
    // held when web_release_all is called.
    web_key(browser_key_code("KeyQ"), true);
    EXPECT_FALSE(web_paused());
    web_key(browser_key_code("ShiftLeft"), true);
    web_controller(1, 8, true);
    joystick_buttons_read();  // the press is seen
    web_release_all();
    EXPECT_EQ(key_state[42], key_released);
    EXPECT_EQ(key_state[81], key_released);
    // Button bits are active low too: 0x40 set means that fire is up.
    EXPECT_EQ(joystick_buttons_read() & 0x40, 0x40) << "fire of joystick 0 let go";
}

TEST(TextTyping, EachCharacterHasItsKeyAndTheOthersAreSaidSkipped)
{
    struct Case {
        char32_t ch;
        int key;
        bool shifted;
    };
    // Digits are typed on the keypad (the main block's need SHIFT on the
    // TO9+); the accented letters are keys of their own.
    for (const Case& c : {Case{'1', 21, false}, Case{'*', 41, false}, Case{'"', 25, false}, Case{'+', 12, true},
                          Case{'a', 42, false}, Case{'\n', 70, false}, Case{'\r', 70, false},
                          Case{U'\u00E9', 33, false}, Case{U'\u00E0', 73, false}}) {
        const auto key = typing_key_for(c.ch);
        // Stops here when a character has no key, since the lines below read through the result.
        ASSERT_TRUE(key) << static_cast<uint32_t>(c.ch);
        EXPECT_EQ(key->key, c.key) << static_cast<uint32_t>(c.ch);
        EXPECT_EQ(key->shifted, c.shifted) << static_cast<uint32_t>(c.ch);
    }
    // Every character a BASIC listing holds can be typed.
    for (char32_t ch = 0x20; ch < 0x7F; ++ch) {
        if (ch != '|' && ch != '~' && ch != '`') {
            EXPECT_TRUE(typing_key_for(ch)) << static_cast<char>(ch);
        }
    }
    // These tests have no fixture, so the machine is powered on here before text is queued.
    web_power_on(0, 1800000000);
    // The queue call returns the characters it skipped, each once and in order of first
    // appearance. The second | is not repeated, and the three bytes E2 82 AC are decoded as UTF-8
    // into the single character U+20AC.
    EXPECT_EQ(text_typing_queue("PRINT 1|2~`|\xe2\x82\xac\r\n"), U"|~`\u20AC");
    text_typing_clear();
}

TEST_F(WebShellTest, TypedTextReachesTheFirmwareAndEndsWithItsKeysReleased)
{
    web_run_samples(nullptr, 22050);  // the start screen
    text_typing_queue("0");
    std::array<uint8_t, 1024> samples{};
    // Keys are typed while the machine runs, so samples are produced until the queue is done. The
    // limit of 200 rounds, 204800 samples, turns typing that never ends into a failure below
    // instead of a hang.
    for (int n = 0; n < 200 && text_typing_active(); ++n)
        web_run_samples(samples.data(), static_cast<int>(samples.size()));
    EXPECT_FALSE(text_typing_active());
    for (int k = 0; k < emulated_key_count; ++k)
        EXPECT_EQ(key_state[static_cast<std::size_t>(k)], key_released) << k;
}

// A file chosen in the page that cannot be a medium of its drive is
// refused as the desktop refuses it: the drive keeps what it held, and the
// message that says why waits for the page.
TEST_F(WebShellTest, AFileThatCannotBeOfItsKindIsRefusedAndTheDriveKeepsWhatItHeld)
{
    // Comes first because the paths below are relative: the software folder and its files are made
    // inside the scratch directory.
    ScratchDirectory scratch("web-media");
    std::filesystem::create_directory("software");
    const auto write = [](const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream(std::string("software/") + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    std::vector<uint8_t> cartridge(cartridge_bank_size, 0x12);
    std::string problem;
    ASSERT_TRUE(write_cartridge_header(cartridge, "GOOD", 0x0000, problem)) << problem;
    write("good.fd", std::vector<uint8_t>(327680, 0));
    write("short.fd", std::vector<uint8_t>(1000, 7));
    write("good.rom", cartridge);
    // Same size and same fill as good.rom but without the header, so the header alone decides
    // which of the two is accepted.
    write("junk.rom", std::vector<uint8_t>(cartridge_bank_size, 0x12));
    // Discards a message left from before, so that -1 below means that opening the disk reported
    // nothing.
    web_take_message();

    EXPECT_EQ(std::string(web_open(1, "good.fd")), "good.fd");
    EXPECT_EQ(web_take_message(), -1);
    // web_open returns the name of what the drive holds afterwards, not of what was asked for. The
    // refused 1000-byte file therefore gives good.fd, and the reason is fetched separately with
    // web_take_message.
    EXPECT_EQ(std::string(web_open(1, "short.fd")), "good.fd");
    EXPECT_EQ(web_take_message(), message_not_a_disk);
    // Refused while the drive is empty, then again below with good.rom in it: in both cases the
    // drive stays as it was.
    EXPECT_EQ(std::string(web_open(2, "junk.rom")), "");
    EXPECT_EQ(web_take_message(), message_not_a_cartridge);
    EXPECT_EQ(std::string(web_open(2, "good.rom")), "good.rom");
    EXPECT_EQ(std::string(web_open(2, "junk.rom")), "good.rom");
    EXPECT_EQ(web_take_message(), message_not_a_cartridge);
    // Any file may be a tape.
    EXPECT_EQ(std::string(web_open(0, "short.fd")), "short.fd");
    EXPECT_EQ(web_take_message(), -1);
    web_open(0, "");
    web_open(1, "");
    web_open(2, "");
}
