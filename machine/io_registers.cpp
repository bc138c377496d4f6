#include "machine/io_registers.h"

#include <algorithm>

#include "cpu6809/cpu.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "machine/pointer.h"

uint16_t timer_latch = 0xFFFF;
// Counts in eighths of a latch unit: a latch of 1000 reloads 8000.
int timer_count = 0xFFFF;
int dac_level = 0;
std::array<uint8_t, 32> palette_bytes{};
uint8_t joystick_directions = 0xFF;
uint8_t joystick_buttons = 0xC0;
std::atomic<int> light_pen_x{0};
std::atomic<int> light_pen_y{0};
std::atomic<int> mouse_button_down{0};

namespace {

// A press of the pen button that no read has seen, and when (host time, in
// samples): a read more than a second later no longer sees it.
std::atomic<bool> pen_press_unseen{false};
std::atomic<uint64_t> pen_pressed_at{0};
constexpr uint64_t unseen_pen_press_life = audio_sample_rate;

}  // namespace

void pen_button_pressed()
{
    pen_pressed_at = samples_run;
    pen_press_unseen = true;
}

bool pen_button_read()
{
    const bool unseen = pen_press_unseen.exchange(false) && samples_run - pen_pressed_at <= unseen_pen_press_life;
    return unseen || mouse_button_down.load(std::memory_order_relaxed) == 1;
}

void pen_button_forget() { pen_press_unseen = false; }

namespace {

uint8_t& stored(uint16_t address) { return io_registers[io_index(address)]; }

constexpr uint8_t timer_flag = 0x01;
constexpr uint8_t port_direct_bit = 0x04;  // bit 2 of $E7CE/$E7CF: the data lines, not the direction register

// Bits 7 and 5 of $E7E7: the beam inside the 200 picture lines, and inside
// the 40 picture columns of a line.
uint8_t beam_bits()
{
    uint8_t bits = 0;
    const bool in_picture = (beam_line >= 57 && beam_line <= 254) || (beam_line == 56 && beam_cycle >= 12) ||
                            (beam_line == 255 && beam_cycle <= 50);
    if (in_picture)
        bits |= 0x80;
    if (beam_cycle >= 11 && beam_cycle <= 51)
        bits |= 0x20;
    return bits;
}

// $E7C8 (the held flag), $E7CC and $E7CD (the joystick ports, or the
// registers behind them): when `seen`, the presses kept for a reader are
// seen by this read; else it only looks.
uint8_t keyboard_port(uint16_t address, bool seen)
{
    switch (address) {
    case 0xE7C8:
        return seen ? key_held_flag_read() : key_held_flag_peek();
    case 0xE7CC:
        if (!(stored(0xE7CE) & port_direct_bit))
            return stored(address);
        return seen ? joystick_directions_read() : joystick_directions_peek();
    default:
        if (!(stored(0xE7CF) & port_direct_bit))
            return stored(address);
        return static_cast<uint8_t>(dac_level | (seen ? joystick_buttons_read() : joystick_buttons_peek()));
    }
}

}  // namespace

uint8_t io_read(uint16_t address)
{
    machine_catch_up();
    switch (address) {
    case 0xE7C8:
    case 0xE7CC:
    case 0xE7CD:
        return keyboard_port(address, true);
    case 0xE7DA: {
        const uint8_t value = io_peek(address);
        // The index register counts on in 8 bits; only its low 5 bits address.
        uint8_t& index = stored(0xE7DB);
        index = static_cast<uint8_t>(index + 1);
        return value;
    }
    case 0xE7DF: {
        const uint8_t code = stored(address);
        stored(0xE7DE) = 0;
        key_code_taken();
        return code;
    }
    default:
        return io_peek(address);
    }
}

uint8_t io_peek(uint16_t address)
{
    switch (address) {
    case 0xE7C0: {
        const uint8_t flags = stored(address);
        return flags == 0 ? 0 : static_cast<uint8_t>(flags | 0x80);
    }
    case 0xE7C3:
        return static_cast<uint8_t>(0x80 | (pen_button_read() ? 0x02 : 0) | stored(address));
    case 0xE7C6:
        return static_cast<uint8_t>(timer_count >> 11);
    case 0xE7C7:
        return static_cast<uint8_t>(timer_count >> 3);
    case 0xE7CA:
        return beam_line >= 200 ? 2 : 0;
    case 0xE7C8:
    case 0xE7CC:
    case 0xE7CD:
        return keyboard_port(address, false);
    case 0xE7CE:
        return 4;
    case 0xE7DA:
        return palette_bytes[stored(0xE7DB) & 0x1F];
    case 0xE7E4:
        return stored(0xE7DD) & 0xF0;
    case 0xE7E5:
        return stored(address) & 0x1F;
    case 0xE7E6:
        return stored(address) & 0x7F;
    case 0xE7E7:
        return static_cast<uint8_t>((stored(0xE7E4) & 1) | beam_bits());
    default:
        if (address >= 0xE7C0 && address <= 0xE7FF)
            return stored(address);
        return 0;
    }
}

void io_write(uint16_t address, uint8_t value)
{
    // The write may change the picture from the beam on, or the timer's
    // next event: the processor stops after this instruction.
    machine_catch_up();
    cpu_end_run();
    switch (address) {
    case 0xE7C1:
    case 0xE7CC:
    case 0xE7CE:
    case 0xE7CF:
    case 0xE7DB:
    case 0xE7E4:
        stored(address) = value;
        return;
    case 0xE7C3:
        stored(address) = value & 0x3D;
        remap_video_window();
        remap_cartridge_window();
        return;
    case 0xE7C5:
        stored(address) = value;
        if (value & 0x01)
            timer_count = timer_latch * 8;
        return;
    case 0xE7C6:
        timer_latch = static_cast<uint16_t>((timer_latch & 0x00FF) | (value << 8));
        return;
    case 0xE7C7:
        timer_latch = static_cast<uint16_t>((timer_latch & 0xFF00) | value);
        return;
    case 0xE7C9:
    case 0xE7E5:
    case 0xE7E7:
        stored(address) = value;
        remap_data_window();
        return;
    case 0xE7CD:
        if (stored(0xE7CF) & port_direct_bit)
            dac_level = value & 0x3F;
        else
            stored(address) = value;
        return;
    case 0xE7DA:
        write_palette(value);
        return;
    case 0xE7DC:
        stored(address) = value;
        select_renderer(value);
        return;
    case 0xE7DD:
        stored(address) = value;
        if (display_page != value >> 6 || border_colour != (value & 0x0F))
            touch_picture();
        if (display_page != value >> 6) {
            display_page = value >> 6;
            map_all_memory_pages();  // writes to the shown page tell the picture
        }
        border_colour = value & 0x0F;
        return;
    case 0xE7E6:
        stored(address) = value;
        remap_cartridge_window();
        return;
    default:
        // $E7C2, $E7C4, $E7C8, $E7CA, $E7CB, $E7D0-$E7D9, $E7DE, $E7DF and
        // $E7E0-$E7E3 are read-only.
        return;
    }
}

int timer_cycles_to_event()
{
    const uint8_t control = stored(0xE7C5);
    const int threshold = timer_latch * 8 - 256;
    if (timer_count <= 5)
        return 1;  // runs out at the next step
    if (control & 0x01)
        return no_timer_event;  // held
    const int rate = (control & 0x04) ? 1 : 8;
    int cycles = (timer_count - 5 + rate - 1) / rate;
    // The flag is cleared at the step after the count went below the
    // threshold: the run stops where it goes below, so that the next step
    // starts below it.
    if ((stored(0xE7C0) & timer_flag) && timer_count >= threshold)
        cycles = std::min(cycles, (timer_count - threshold) / rate + 1);
    return cycles;
}

void timer_step(int cycles)
{
    uint8_t& flags = stored(0xE7C0);
    const uint8_t control = stored(0xE7C5);
    // The flag drops once the count is more than 256 below its reload value: with latch 1000,
    // below 7744.
    if (timer_count < timer_latch * 8 - 256)
        flags &= static_cast<uint8_t>(~timer_flag);
    if (!(control & 0x01))
        timer_count -= (control & 0x04) ? cycles : cycles * 8;
    if (timer_count <= 5) {
        flags |= timer_flag;
        cpu_irq();
        // The reload starts from the full latch value; cycles beyond the end of the period are not
        // carried over.
        timer_count = timer_latch * 8;
    }
}

void write_palette(uint8_t value)
{
    uint8_t& index_register = stored(0xE7DB);
    const int i = index_register & 0x1F;
    palette_bytes[i] = value;
    index_register = static_cast<uint8_t>((i + 1) & 0x1F);
    // A colour takes two bytes and is set only on the odd one. Writing $5A at index 2 and $03 at
    // index 3 sets colour 1 with the components $A, 5 and 3.
    if (i & 1) {
        const uint8_t green_red = palette_bytes[i - 1];
        set_palette_colour(i / 2, green_red & 0x0F, green_red >> 4, value & 0x0F);
    }
}

void save_io_state(SnapshotWriter& out)
{
    out.u16(timer_latch);
    out.i32(timer_count);
    out.u8(static_cast<uint8_t>(dac_level));
    out.bytes(palette_bytes);
    out.u8(joystick_directions);
    out.u8(joystick_buttons);
    out.i32(light_pen_x.load());
    out.i32(light_pen_y.load());
    out.u8(static_cast<uint8_t>(mouse_button_down.load() != 0));
    out.u8(static_cast<uint8_t>(pen_press_unseen.load()));
    out.u64(pen_pressed_at.load());
}

bool load_io_state(SnapshotReader& in)
{
    const uint16_t latch = in.u16();
    // The count never rises above the latch's (in eighths).
    const int count = in.i32_in(-0x10000, 0xFFFF * 8);
    const int level = in.u8_in(0, 63);
    std::array<uint8_t, 32> palette{};
    in.bytes(palette);
    const uint8_t directions = in.u8();
    const uint8_t buttons = in.u8();
    const int pen_x = in.i32();
    const int pen_y = in.i32();
    const int button = in.u8_in(0, 1);
    const bool press_unseen = in.u8_in(0, 1) != 0;
    const uint64_t pressed_at = in.u64();
    if (!in.ok())
        return false;
    timer_latch = latch;
    timer_count = count;
    dac_level = level;
    palette_bytes = palette;
    joystick_directions = directions;
    joystick_buttons = buttons;
    light_pen_x = pen_x;
    light_pen_y = pen_y;
    mouse_button_down = button;
    pen_press_unseen = press_unseen;
    pen_pressed_at = pressed_at;
    return true;
}
