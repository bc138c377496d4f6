#include "machine/keyboard.h"

#include "machine/io_registers.h"
#include "machine/memory_map.h"
#include "machine/run_loop.h"

std::array<int32_t, emulated_key_count> key_state = [] {
    std::array<int32_t, emulated_key_count> all{};
    all.fill(key_released);
    return all;
}();

int caps_lock = 1;

// Entry k: key k unshifted; entry 80 + k: key k with SHIFT.
const std::array<uint8_t, 160> key_codes = {
    // unshifted, keys 0..79
    0x91, 0x5F, 0x79, 0x68, 0x0B, 0x09, 0x1E, 0x6E,
    0x92, 0x28, 0x74, 0x67, 0x3D, 0x08, 0x1C, 0x62,
    0x93, 0x27, 0x72, 0x66, 0x16, 0x31, 0x1D, 0x76,
    0x94, 0x22, 0x65, 0x64, 0x37, 0x34, 0x30, 0x63,
    0x90, 0x80, 0x7A, 0x73, 0x38, 0x32, 0x2E, 0x78,
    0x23, 0x2A, 0x61, 0x71, 0x5B, 0x35, 0x36, 0x77,
    0x02, 0x81, 0x75, 0x6A, 0x20, 0x39, 0x0D, 0x2C,
    0xB0, 0x21, 0x69, 0x6B, 0x24, 0x0A, 0x5D, 0x3B,
    0xB7, 0x82, 0x6F, 0x6C, 0x2D, 0x84, 0x0D, 0x3A,
    0xB3, 0x83, 0x70, 0x6D, 0x29, 0x5E, 0x33, 0x3E,
    // shifted, keys 0..79
    0x96, 0x36, 0x59, 0x48, 0x0B, 0x09, 0x0C, 0x4E,
    0x97, 0x35, 0x54, 0x47, 0x2B, 0x08, 0x1C, 0x42,
    0x98, 0x34, 0x52, 0x46, 0x16, 0x31, 0x7F, 0x56,
    0x99, 0x33, 0x45, 0x44, 0x37, 0x34, 0x30, 0x43,
    0x95, 0x32, 0x5A, 0x53, 0x38, 0x32, 0x2E, 0x58,
    0x40, 0x31, 0x41, 0x51, 0x7B, 0x35, 0x36, 0x57,
    0x03, 0x37, 0x55, 0x4A, 0x20, 0x39, 0x0D, 0x3F,
    0xB0, 0x38, 0x49, 0x4B, 0x26, 0x0A, 0x7D, 0x2E,
    0xB8, 0x39, 0x4F, 0x4C, 0x5C, 0x25, 0x0D, 0x2F,
    0xB3, 0x30, 0x50, 0x4D, 0x86, 0x85, 0x33, 0x3C,
};

namespace {

constexpr int first_modifier_key = 80;
constexpr int caps_lock_key = 80;
constexpr int shift_key_1 = 81;
constexpr int shift_key_2 = 82;
constexpr int control_key = 83;

// The 26 keys whose code caps lock turns into the capital.
constexpr std::array<bool, first_modifier_key> letter_keys = [] {
    std::array<bool, first_modifier_key> letters{};
    for (int k : {2, 3, 7, 10, 11, 15, 18, 19, 23, 26, 27, 31, 34, 35, 39, 42, 43, 47, 50, 51, 58, 59, 66, 67, 74, 75})
        letters[k] = true;
    return letters;
}();

uint8_t& key_flag() { return io_registers[io_index(0xE7C8)]; }
uint8_t& key_waiting() { return io_registers[io_index(0xE7DE)]; }
uint8_t& key_code_register() { return io_registers[io_index(0xE7DF)]; }

bool held(int k) { return key_state[k] == key_held; }

// Host key events come in bursts, between two runs of the emulation (one
// audio buffer, 46 ms): several presses can arrive while the firmware has
// not yet read the first one. When a reader follows the keyboard (it has
// polled $E7DE and been offered the waiting code within the last
// reader_patience_frames), such presses wait here, in order, and each one
// is offered in $E7DF once the code before it has been read, so that fast
// typing loses nothing. For any other reader (a game that only looks at
// $E7C8, a program busy elsewhere) a press overwrites the code, as the
// keyboard alone would do, and whatever waited is dropped.
constexpr int key_queue_size = 64;
constexpr uint32_t reader_patience_frames = 5;
std::array<uint8_t, key_queue_size> queued_codes{};
int queue_first = 0;
int queue_count = 0;
uint32_t code_offered_frame = 0;
bool reader_seen = false;
uint32_t last_poll_frame = 0;

void offer_code(uint8_t code)
{
    key_waiting() = 1;
    key_code_register() = code;
    code_offered_frame = frames_run;
}

void queue_or_offer(uint8_t code)
{
    const bool reader_follows = key_waiting() != 0 && reader_seen &&
                                frames_run - last_poll_frame <= reader_patience_frames &&
                                frames_run - code_offered_frame <= reader_patience_frames;
    if (!reader_follows) {
        queue_count = 0;
        offer_code(code);
        return;
    }
    if (queue_count < key_queue_size) {
        queued_codes[static_cast<std::size_t>((queue_first + queue_count) % key_queue_size)] = code;
        ++queue_count;
    }
}

bool any_code_key_held()
{
    for (int k = 0; k < first_modifier_key; ++k)
        if (held(k))
            return true;
    return false;
}

}  // namespace

void key_event(int k)
{
    if (k < 0 || k >= emulated_key_count)
        return;
    if (!held(k)) {
        if (!any_code_key_held())
            key_flag() = 0;
        return;
    }
    if (k == caps_lock_key) {
        caps_lock = 1 - caps_lock;
        return;
    }
    if (k >= first_modifier_key)
        return;

    const bool shifted = (caps_lock == 1 && letter_keys[k]) || held(shift_key_1) || held(shift_key_2);
    uint8_t code = key_codes[shifted ? k + first_modifier_key : k];
    if (held(control_key)) {
        if (code >= 0x40 && code <= 0x5F)
            code = static_cast<uint8_t>(code - 0x40);
        else if (code >= 0x61 && code <= 0x7F)
            code = static_cast<uint8_t>(code - 0x60);
    }
    key_flag() = 1;
    queue_or_offer(code);
}

void key_code_taken()
{
    if (queue_count == 0)
        return;
    const uint8_t code = queued_codes[static_cast<std::size_t>(queue_first)];
    queue_first = (queue_first + 1) % key_queue_size;
    --queue_count;
    offer_code(code);
}

void key_ready_polled()
{
    reader_seen = true;
    last_poll_frame = frames_run;
}

void key_queue_clear()
{
    queue_first = 0;
    queue_count = 0;
    reader_seen = false;
}

namespace {

// Bit f: joystick function f held by that source.
std::array<uint16_t, joystick_source_count> joystick_holds{};

bool held_by_any_source(int f)
{
    for (uint16_t holds : joystick_holds)
        if (holds & (1u << f))
            return true;
    return false;
}

}  // namespace

void joystick_source_event(int source, int f, int state)
{
    if (source < 0 || source >= joystick_source_count || f < 0 || f >= joystick_function_none)
        return;
    // Functions 0..7 are direction lines 0..7; the fire buttons 8 and 9 are bits 6 and 7.
    uint8_t& byte = f < 8 ? joystick_directions : joystick_buttons;
    const uint8_t bit = static_cast<uint8_t>(1u << (f < 8 ? f : f - 2));
    uint16_t& holds = joystick_holds[static_cast<std::size_t>(source)];
    if (state == key_held) {
        if (f < 8) {
            // Up/down and left/right are pairs of neighbouring bits; a line moves
            // only while the other one of its pair is released.
            const uint8_t opposite = static_cast<uint8_t>(1u << (f ^ 1));
            if (!(byte & opposite))
                return;
        }
        holds = static_cast<uint16_t>(holds | (1u << f));
        byte = static_cast<uint8_t>(byte & ~bit);
    } else {
        holds = static_cast<uint16_t>(holds & ~(1u << f));
        if (!held_by_any_source(f))
            byte = static_cast<uint8_t>(byte | bit);
    }
}

void joystick_event(int f, int state)
{
    joystick_source_event(joystick_source_keys, f, state);
}

void release_joystick_sources()
{
    joystick_holds.fill(0);
}
