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
// audio buffer, 46 ms), and a reader may leave the keyboard unread for a
// while (the firmware's interrupt masked during a tape or disk transfer).
// A press that comes while a code waits unread in $E7DF waits here, in
// order, and is offered once the code before it has been read, so that no
// typed key is lost however fast it comes; only a press that finds the
// queue full is dropped. A program typing with no delay sends a hundred
// keys while the machine waits for its next audio buffer.
constexpr int key_queue_size = 256;
std::array<uint8_t, key_queue_size> queued_codes{};
int queue_first = 0;
int queue_count = 0;

// Host time is counted in the audio samples the machine has run (the
// sound card's clock, whatever the processor speed): a held key repeats
// after about half a second, then about 12 times a second, in host time.
constexpr uint64_t repeat_delay_samples = audio_sample_rate / 2;
constexpr uint64_t repeat_interval_samples = audio_sample_rate / 12;
constexpr uint64_t no_event = UINT64_MAX;
int repeat_key = key_none;  // the last code key pressed, while held
uint8_t repeat_code = 0;
uint64_t repeat_at = no_event;

// A press and its release can come in the same burst, before any program
// has looked. Such a press is kept for the reader: the next read of the
// register shows it held, once, if it comes within unseen_press_life of
// host time.
constexpr uint64_t unseen_press_life = audio_sample_rate;
bool held_flag_unseen = false;  // a code key was pressed since the last read of $E7C8
uint64_t held_flag_pressed_at = 0;

bool fresh(uint64_t pressed_at) { return samples_run - pressed_at <= unseen_press_life; }

void schedule_next_event() { keyboard_next_event = repeat_at; }

void offer_code(uint8_t code)
{
    key_waiting() = 1;
    key_code_register() = code;
}

bool nothing_waits() { return key_waiting() == 0 && queue_count == 0; }

void queue_or_offer(uint8_t code)
{
    if (nothing_waits()) {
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

uint64_t samples_run = 0;
std::atomic<bool> key_repeat_suspended{false};
uint64_t keyboard_next_event = no_event;

void key_event(int k)
{
    if (k < 0 || k >= emulated_key_count)
        return;
    if (!held(k)) {
        if (k == repeat_key) {
            repeat_key = key_none;
            repeat_at = no_event;
        }
        if (!any_code_key_held())
            key_flag() = 0;
        schedule_next_event();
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
    held_flag_unseen = true;
    held_flag_pressed_at = samples_run;
    queue_or_offer(code);
    repeat_key = k;
    repeat_code = code;
    repeat_at = samples_run + repeat_delay_samples;
    schedule_next_event();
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

uint8_t key_held_flag_peek() { return held_flag_unseen && fresh(held_flag_pressed_at) ? 1 : key_flag(); }

uint8_t key_held_flag_read()
{
    const uint8_t flag = key_held_flag_peek();
    held_flag_unseen = false;
    return flag;
}

int key_codes_waiting() { return (key_waiting() != 0 ? 1 : 0) + queue_count; }

int key_queue_room() { return key_waiting() == 0 && queue_count == 0 ? key_queue_size + 1 : key_queue_size - queue_count; }

void keyboard_timer_due()
{
    if (samples_run >= repeat_at) {
        // A repeat is offered only when nothing waits, so that a program
        // busy elsewhere does not find a run of them once the key is up.
        if (repeat_key != key_none && held(repeat_key) && nothing_waits() && !key_repeat_suspended.load())
            offer_code(repeat_code);
        repeat_at = repeat_key != key_none ? samples_run + repeat_interval_samples : no_event;
    }
    schedule_next_event();
}

void key_queue_clear()
{
    queue_first = 0;
    queue_count = 0;
    repeat_key = key_none;
    repeat_at = no_event;
    held_flag_unseen = false;
    schedule_next_event();
}

namespace {

// Bit f: joystick function f held by that source.
std::array<uint16_t, joystick_source_count> joystick_holds{};
// Bit f: function f was pressed and no read of its port has seen it since,
// at unseen_since[f]; the next read shows it pressed, once (a press and its
// release may both come between two reads).
uint16_t unseen_presses = 0;
std::array<uint64_t, joystick_function_none> unseen_since{};
constexpr uint16_t direction_functions = 0x00FF;
constexpr uint16_t fire_functions = 0x0300;

bool held_by_any_source(int f)
{
    for (uint16_t holds : joystick_holds)
        if (holds & (1u << f))
            return true;
    return false;
}

uint8_t& line_byte(int f) { return f < 8 ? joystick_directions : joystick_buttons; }

// Functions 0..7 are direction lines 0..7; the fire buttons 8 and 9 are bits 6 and 7.
uint8_t line_bit(int f) { return static_cast<uint8_t>(1u << (f < 8 ? f : f - 2)); }

// The lines as a read of the port shows them: `lines` with the unseen
// presses of `functions` held.
uint8_t port_peek(uint8_t lines, uint16_t functions)
{
    for (int f = 0; f < joystick_function_none; ++f) {
        const uint16_t function = static_cast<uint16_t>(1u << f);
        if ((functions & unseen_presses & function) && fresh(unseen_since[static_cast<std::size_t>(f)]))
            lines = static_cast<uint8_t>(lines & ~line_bit(f));
    }
    return lines;
}

// The same, and those presses are seen from now on.
uint8_t port_read(uint8_t lines, uint16_t functions)
{
    lines = port_peek(lines, functions);
    unseen_presses = static_cast<uint16_t>(unseen_presses & ~functions);
    return lines;
}

}  // namespace

uint8_t joystick_directions_read() { return port_read(joystick_directions, direction_functions); }

uint8_t joystick_buttons_read() { return port_read(joystick_buttons, fire_functions); }

uint8_t joystick_directions_peek() { return port_peek(joystick_directions, direction_functions); }

uint8_t joystick_buttons_peek() { return port_peek(joystick_buttons, fire_functions); }

void joystick_source_event(int source, int f, int state)
{
    if (source < 0 || source >= joystick_source_count || f < 0 || f >= joystick_function_none)
        return;
    uint8_t& byte = line_byte(f);
    const uint8_t bit = line_bit(f);
    const uint16_t function = static_cast<uint16_t>(1u << f);
    uint16_t& holds = joystick_holds[static_cast<std::size_t>(source)];
    if (state == key_held) {
        if (f < 8) {
            // Up/down and left/right are pairs of neighbouring bits; a line moves
            // only while the other one of its pair is released, and a press of
            // the other one that no read has seen is forgotten.
            const int opposite = f ^ 1;
            if (!(byte & line_bit(opposite)))
                return;
            unseen_presses = static_cast<uint16_t>(unseen_presses & ~(1u << opposite));
        }
        holds = static_cast<uint16_t>(holds | function);
        byte = static_cast<uint8_t>(byte & ~bit);
        unseen_presses = static_cast<uint16_t>(unseen_presses | function);
        unseen_since[static_cast<std::size_t>(f)] = samples_run;
    } else {
        holds = static_cast<uint16_t>(holds & ~function);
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
    unseen_presses = 0;
}

void release_keys_and_joysticks()
{
    for (int k = 0; k < emulated_key_count; ++k) {
        if (!held(k))
            continue;
        key_state[k] = key_released;
        key_event(k);
    }
    for (int source = 0; source < joystick_source_count; ++source)
        for (int f = 0; f < joystick_function_none; ++f)
            if (joystick_holds[static_cast<std::size_t>(source)] & (1u << f))
                joystick_source_event(source, f, key_released);
}

// The section holds the count of waiting presses in 16 bits.
static_assert(key_queue_size <= 0xFFFF);

void save_keyboard_state(SnapshotWriter& out)
{
    for (int32_t state : key_state)
        out.u8(static_cast<uint8_t>(state));
    out.u8(static_cast<uint8_t>(caps_lock));
    out.u16(static_cast<uint16_t>(queue_count));
    for (int i = 0; i < queue_count; ++i)
        out.u8(queued_codes[static_cast<std::size_t>((queue_first + i) % key_queue_size)]);
    out.u64(samples_run);
    out.u8(static_cast<uint8_t>(repeat_key));
    out.u8(repeat_code);
    out.u64(repeat_at);
    out.u8(held_flag_unseen ? 1 : 0);
    out.u64(held_flag_pressed_at);
    for (uint16_t holds : joystick_holds)
        out.u16(holds);
    out.u16(unseen_presses);
    for (uint64_t since : unseen_since)
        out.u64(since);
}

bool load_keyboard_state(SnapshotReader& in)
{
    std::array<int32_t, emulated_key_count> keys{};
    for (int32_t& state : keys) {
        state = in.u8();
        if (state != key_held && state != key_released)
            in.fail();
    }
    const int caps = in.u8_in(0, 1);
    const int count = static_cast<int>(in.in_range(in.u16(), 0, key_queue_size));
    std::array<uint8_t, key_queue_size> codes{};
    in.bytes(codes.data(), static_cast<std::size_t>(count));
    const uint64_t samples = in.u64();
    const int repeating = in.u8_in(0, key_none);
    const uint8_t repeating_code = in.u8();
    const uint64_t repeat_due = in.u64();
    const bool unseen = in.u8_in(0, 1) != 0;
    const uint64_t pressed_at = in.u64();
    constexpr int all_functions = (1 << joystick_function_none) - 1;
    std::array<uint16_t, joystick_source_count> holds{};
    for (uint16_t& h : holds)
        h = static_cast<uint16_t>(in.in_range(in.u16(), 0, all_functions));
    const uint16_t unseen_functions = static_cast<uint16_t>(in.in_range(in.u16(), 0, all_functions));
    std::array<uint64_t, joystick_function_none> since{};
    for (uint64_t& s : since)
        s = in.u64();
    if (!in.ok())
        return false;
    key_state = keys;
    caps_lock = caps;
    queued_codes = codes;
    queue_first = 0;
    queue_count = count;
    samples_run = samples;
    repeat_key = repeating;
    repeat_code = repeating_code;
    repeat_at = repeat_due;
    held_flag_unseen = unseen;
    held_flag_pressed_at = pressed_at;
    joystick_holds = holds;
    unseen_presses = unseen_functions;
    unseen_since = since;
    schedule_next_event();
    return true;
}
