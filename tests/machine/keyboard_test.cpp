#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/run_loop.h"
#include "machine_state.h"

namespace {

constexpr int key_lock = 80;
constexpr int key_shift = 81;
constexpr int key_shift_right = 82;
constexpr int key_control = 83;

uint8_t key_flag() { return io_registers[io_index(0xE7C8)]; }
// Reads the array, not the bus: a machine_read of $E7DE would count as a poll and change how later
// presses are treated.
uint8_t key_waiting() { return io_registers[io_index(0xE7DE)]; }
uint8_t key_code() { return io_registers[io_index(0xE7DF)]; }

// key_event is given only the key number, so the held or released state has to be in key_state
// before the call.
void press(int k)
{
    key_state[k] = key_held;
    key_event(k);
}

void release(int k)
{
    key_state[k] = key_released;
    key_event(k);
}

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_map_state();
        caps_lock = 0;
    }
};

// Control reduces codes from 0x40 to 0x7F to their low five bits, so 0x61 becomes 0x01 and 0x7F
// becomes 0x1F; codes outside that range, such as 0x23, 0x20 or 0x80, stay. Caps lock raises
// letters only and does not cancel shift.
struct KeyCase {
    const char* what;
    int caps;
    std::initializer_list<int> modifiers;  // held before the key
    int key;
    uint8_t expected;
};

const KeyCase key_cases[] = {
    {"A", 0, {}, 42, 0x61},
    {"SHIFT A", 0, {key_shift}, 42, 0x41},
    {"right SHIFT A", 0, {key_shift_right}, 42, 0x41},
    {"caps A", 1, {}, 42, 0x41},
    {"caps SHIFT A", 1, {key_shift}, 42, 0x41},
    {"* 1", 0, {}, 41, 0x2A},
    {"SHIFT * 1", 0, {key_shift}, 41, 0x31},
    {"caps * 1", 1, {}, 41, 0x2A},
    {"caps SHIFT * 1", 1, {key_shift}, 41, 0x31},
    {"CNT A", 0, {key_control}, 42, 0x01},
    {"SHIFT CNT A", 0, {key_shift, key_control}, 42, 0x01},
    {"caps CNT Z", 1, {key_control}, 34, 0x1A},
    {"CNT hash", 0, {key_control}, 40, 0x23},
    {"SHIFT CNT at sign", 0, {key_shift, key_control}, 40, 0x00},
    {"CNT [ ", 0, {key_control}, 44, 0x1B},
    {"SHIFT CNT {", 0, {key_shift, key_control}, 44, 0x1B},
    {"CNT ^ ", 0, {key_control}, 77, 0x1E},
    {"CNT backslash", 0, {key_shift, key_control}, 68, 0x1C},
    {"CNT e acute stays", 0, {key_control}, 33, 0x80},
    {"CNT F1 stays", 0, {key_control}, 32, 0x90},
    {"CNT EFF shifted ($7F)", 0, {key_shift, key_control}, 22, 0x1F},
    {"CNT space stays", 0, {key_control}, 52, 0x20},
    {"SHIFT RAZ", 0, {key_shift}, 6, 0x0C},
    {"key 64 shifted", 0, {key_shift}, 64, 0xB8},
    {"caps leaves accents", 1, {}, 73, 0x83},
    {"last key", 0, {key_shift}, 79, 0x3C},
};

TEST_F(Keyboard, CodesFollowShiftCapsLockAndControl)
{
    for (const KeyCase& c : key_cases) {
        // Rows leave their keys held. If shift stayed down after "caps SHIFT A", the "* 1" row
        // would give 0x31 instead of 0x2A.
        SetUp();
        caps_lock = c.caps;
        for (int m : c.modifiers)
            press(m);
        press(c.key);
        EXPECT_EQ(key_code(), c.expected) << c.what;
        EXPECT_EQ(key_flag(), 1) << c.what;
        EXPECT_EQ(key_waiting(), 1) << c.what;
    }
}

TEST_F(Keyboard, EveryKeyGivesItsTableCode)
{
    for (int k = 0; k < 80; ++k) {
        SetUp();
        press(k);
        EXPECT_EQ(machine_read(0xE7DF), key_codes[k]) << k;
        release(k);
        press(key_shift);
        press(k);
        EXPECT_EQ(machine_read(0xE7DF), key_codes[80 + k]) << k;
    }
}

TEST_F(Keyboard, CapsLockTogglesAndModifiersAloneChangeNoRegister)
{
    // A marker that shows whether a modifier wrote a code.
    io_registers[io_index(0xE7DF)] = 0x55;
    // Caps lock is pressed twice, so it ends where it began; the toggle comes on the press, not on
    // the release.
    for (int k : {key_shift, key_shift_right, key_control, key_lock, key_lock}) {
        press(k);
        release(k);
    }
    EXPECT_EQ(caps_lock, 0);
    EXPECT_EQ(key_code(), 0x55);
    EXPECT_EQ(key_flag(), 0);
    EXPECT_EQ(key_waiting(), 0);
    press(key_lock);
    EXPECT_EQ(caps_lock, 1);
    release(key_lock);
    EXPECT_EQ(caps_lock, 1);
}

TEST_F(Keyboard, KeyFlagFallsWhenTheLastCodeKeyIsReleased)
{
    press(2);
    machine_read(0xE7DF);
    press(3);
    EXPECT_EQ(key_code(), 0x68);
    release(3);
    EXPECT_EQ(key_flag(), 1);
    press(key_shift);
    release(2);
    EXPECT_EQ(key_flag(), 0);  // a held modifier does not count
    EXPECT_EQ(key_code(), 0x68);
}

// However long the reader stays away (a transfer with its interrupt
// masked), a press that finds a code unread waits behind it.
TEST_F(Keyboard, PressesWaitForTheReaderHoweverLongItTakes)
{
    press(42);
    press(43);
    EXPECT_EQ(key_code(), 0x61);
    frames_run += 1000;
    samples_run += 10 * audio_sample_rate;
    EXPECT_EQ(machine_read(0xE7DF), 0x61);
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(machine_read(0xE7DF), 0x71);
    EXPECT_EQ(key_waiting(), 0);
}

// Presses that come before the firmware has read the waiting code (host
// events arrive in bursts) are offered one by one as each code is read.
TEST_F(Keyboard, PressesWhileACodeWaitsAreOfferedInOrderAsItIsRead)
{
    caps_lock = 1;
    machine_read(0xE7DE);  // the firmware polls
    const int keys[] = {75, 52, 28, 73, 73, 73};  // M, space, 7 pad, then SHIFT a-grave three times: 0
    for (int k : keys) {
        if (k == 73)
            press(key_shift);
        // The code is settled at the press. Shift is up again long before the reader gets to these
        // codes, yet they must read as '0'.
        press(k);
        release(k);
        if (k == 73)
            release(key_shift);
    }
    // This flag follows held keys and is already 0 while codes are still waiting.
    EXPECT_EQ(key_flag(), 0);
    std::string read;
    while (machine_read(0xE7DE) == 1)
        read += static_cast<char>(machine_read(0xE7DF));
    EXPECT_EQ(read, "M 7000");
    EXPECT_EQ(machine_read(0xE7DF), '0');  // the last code stays
    EXPECT_EQ(key_waiting(), 0);
}

// Up to 256 presses wait (a program typing with no delay sends a hundred
// while the machine waits for its next audio buffer); more are dropped.
TEST_F(Keyboard, AtMost256PressesWaitAndAResetForgetsThem)
{
    press(42);  // offered at once
    for (int i = 0; i < 300; ++i)
        press(i % 2 ? 42 : 43);
    int codes = 0;
    while (machine_read(0xE7DE) == 1 && codes < 400) {
        const uint8_t code = machine_read(0xE7DF);
        EXPECT_EQ(code, codes == 0 || codes % 2 == 0 ? 0x61 : 0x71) << codes;
        ++codes;
    }
    EXPECT_EQ(codes, 1 + 256);

    press(42);
    press(43);
    press(34);
    key_queue_clear();  // the code in the registers stays, what waited behind it goes
    EXPECT_EQ(machine_read(0xE7DF), 0x61);
    EXPECT_EQ(key_waiting(), 0);
}

// A press and its release in one burst of host events, before any read:
// the next read of $E7C8 still shows the key held, once; a press that a
// read has seen held falls at its release. The code waits in $E7DF as
// usual.
TEST_F(Keyboard, AShortPressIsSeenHeldByOneRead)
{
    press(52);
    release(52);
    EXPECT_EQ(key_flag(), 0);
    EXPECT_EQ(machine_read(0xE7C8), 1);
    EXPECT_EQ(machine_read(0xE7C8), 0);
    EXPECT_EQ(machine_read(0xE7DF), 0x20);

    press(52);
    EXPECT_EQ(machine_read(0xE7C8), 1);
    release(52);
    EXPECT_EQ(machine_read(0xE7C8), 0);

    // A press no read saw for a second of host time is forgotten.
    press(52);
    release(52);
    samples_run += audio_sample_rate + 1;
    EXPECT_EQ(machine_read(0xE7C8), 0);
}

// The samples the machine runs: host time, whatever the processor speed.
void run_samples(int n)
{
    for (int i = 0; i < n; ++i)
        keyboard_sample();
}

constexpr int repeat_delay = audio_sample_rate / 2;
constexpr int repeat_interval = audio_sample_rate / 12;

// A held key comes again after half a second of host time, then 12 times
// a second, as long as it is held and nothing waits to be read; a key let
// go before the delay never repeats.
TEST_F(Keyboard, AHeldKeyRepeatsInHostTime)
{
    press(42);
    EXPECT_EQ(machine_read(0xE7DF), 0x61);
    run_samples(repeat_delay - 1);
    EXPECT_EQ(key_waiting(), 0);
    run_samples(1);
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(machine_read(0xE7DF), 0x61);
    int repeats = 0;
    for (int i = 0; i < audio_sample_rate; ++i) {  // one more second
        keyboard_sample();
        if (key_waiting()) {
            ++repeats;
            machine_read(0xE7DF);
        }
    }
    EXPECT_EQ(repeats, 12);

    // Unread, a repeat is not added behind it.
    run_samples(3 * repeat_interval);
    EXPECT_EQ(machine_read(0xE7DF), 0x61);
    EXPECT_EQ(key_waiting(), 0);

    // The repeat follows the key pressed last, while it is held.
    press(43);
    machine_read(0xE7DF);
    release(43);
    run_samples(2 * repeat_delay);
    EXPECT_EQ(key_waiting(), 0);
    release(42);

    press(42);
    machine_read(0xE7DF);
    run_samples(repeat_delay - 100);
    release(42);
    run_samples(2 * repeat_delay);
    EXPECT_EQ(key_waiting(), 0);
}

TEST_F(Keyboard, KeyNumbersOutOfRangeAreIgnored)
{
    // A copy of the whole register array, so a stray write to any register is noticed.
    const auto before = io_registers;
    key_event(-1);
    key_event(key_none);
    key_event(1000);
    EXPECT_EQ(io_registers, before);
}

// Function n drives bit n, and functions pair up as 0 and 1, 2 and 3, and so on. A held line reads
// 0, so holding function 2 alone gives 0xFB.
struct DirectionCase {
    int function;
    int opposite;
    uint8_t bit;
};

const DirectionCase direction_cases[] = {
    {0, 1, 0x01}, {1, 0, 0x02}, {2, 3, 0x04}, {3, 2, 0x08},
    {4, 5, 0x10}, {5, 4, 0x20}, {6, 7, 0x40}, {7, 6, 0x80},
};

TEST(Joystick, DirectionLineMovesOnlyWhileItsOppositeIsReleased)
{
    for (const DirectionCase& c : direction_cases) {
        reset_map_state();
        joystick_event(c.function, key_held);
        EXPECT_EQ(joystick_directions, 0xFF & ~c.bit) << c.function;
        joystick_event(c.opposite, key_held);  // refused
        EXPECT_EQ(joystick_directions, 0xFF & ~c.bit) << c.function;
        joystick_event(c.function, key_released);
        EXPECT_EQ(joystick_directions, 0xFF) << c.function;
        joystick_event(c.opposite, key_held);
        joystick_event(c.function, key_held);  // refused now
        // Releasing a direction whose press was refused must leave the held opposite line alone.
        joystick_event(c.function, key_released);
        EXPECT_EQ(joystick_directions, 0xFF & ~(1u << c.opposite)) << c.function;
        EXPECT_EQ(joystick_buttons, 0xC0);
    }
}

TEST(Joystick, UpDownThenReleaseUpLeavesBothReleased)
{
    reset_map_state();
    joystick_event(0, key_held);
    joystick_event(1, key_held);
    joystick_event(0, key_released);
    // The refused press of 1 is not remembered: letting go of 0 does not make it take effect.
    EXPECT_EQ(joystick_directions & 0x03, 0x03);
}

TEST(Joystick, LinesOfDifferentPairsCombine)
{
    reset_map_state();
    joystick_event(0, key_held);
    joystick_event(3, key_held);
    joystick_event(5, key_held);
    joystick_event(6, key_held);
    // One direction from each pair: 0xFF without 0x69 leaves 0x96.
    EXPECT_EQ(joystick_directions, 0xFF & ~0x01 & ~0x08 & ~0x20 & ~0x40);
}

TEST(Joystick, FireButtons)
{
    reset_map_state();
    joystick_event(8, key_held);
    // Function 8 pulls bit 6 low and function 9 bit 7, so both together give 0x00.
    EXPECT_EQ(joystick_buttons, 0x80);
    joystick_event(9, key_held);
    EXPECT_EQ(joystick_buttons, 0x00);
    joystick_event(8, key_released);
    EXPECT_EQ(joystick_buttons, 0x40);
    joystick_event(9, key_released);
    EXPECT_EQ(joystick_buttons, 0xC0);
    EXPECT_EQ(joystick_directions, 0xFF);
}

// A press and its release between two reads of the port: the next read
// shows the line pressed, once. A direction tapped and its opposite then
// pressed show only the opposite.
TEST(Joystick, AShortPressIsSeenByOneReadOfItsPort)
{
    reset_map_state();
    machine_write(0xE7CE, 0x04);
    machine_write(0xE7CF, 0x04);
    joystick_event(8, key_held);
    joystick_event(8, key_released);
    joystick_event(4, key_held);
    joystick_event(4, key_released);
    EXPECT_EQ(joystick_buttons, 0xC0);
    EXPECT_EQ(machine_read(0xE7CC), 0xEF);
    EXPECT_EQ(machine_read(0xE7CC), 0xFF);
    EXPECT_EQ(machine_read(0xE7CD) & 0xC0, 0x80);
    EXPECT_EQ(machine_read(0xE7CD) & 0xC0, 0xC0);

    joystick_event(0, key_held);
    joystick_event(0, key_released);
    joystick_event(1, key_held);
    EXPECT_EQ(machine_read(0xE7CC), 0xFD);
    reset_map_state();
}

TEST(Joystick, OtherFunctionsDoNothing)
{
    reset_map_state();
    for (int f : {-1, joystick_function_none, 11, 255}) {
        joystick_event(f, key_held);
        EXPECT_EQ(joystick_directions, 0xFF);
        EXPECT_EQ(joystick_buttons, 0xC0);
    }
}

TEST(Joystick, PortsShowTheLines)
{
    reset_map_state();
    // Bit 2 of each control register must be set first, or the ports would return their stored
    // bytes instead of the lines.
    machine_write(0xE7CE, 0x04);
    machine_write(0xE7CF, 0x04);
    joystick_event(2, key_held);
    joystick_event(9, key_held);
    EXPECT_EQ(machine_read(0xE7CC), 0xFB);
    // The mask leaves out the low six bits, which belong to the sound level.
    EXPECT_EQ(machine_read(0xE7CD) & 0xC0, 0x40);
}

}  // namespace
