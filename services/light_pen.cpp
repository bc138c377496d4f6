/*
 * Answers the light pen traps from the host pointer and its button, handing results back in the
 * emulated CPU's registers and flags.
 */
#include "services/light_pen.h"

#include "cpu6809/cpu.h"
#include "machine/memory_map.h"
#include "machine/pointer.h"

void light_pen_position(bool store)
{
    // One load of each: the main thread may move the pointer meanwhile.
    const unsigned pen_x = static_cast<unsigned>(light_pen_x.load());
    const unsigned pen_y = static_cast<unsigned>(light_pen_y.load());
    // A negative coordinate becomes a huge unsigned one, so the upper bounds also catch positions
    // left of or above the picture.
    if (pen_x > 639 || pen_y > 199) {
        cpu.CC |= CC_C;
        return;
    }
    const uint8_t display_mode = io_registers[io_index(0xE7DC)];
    // The pointer is kept in 640 columns whatever the mode: 639 becomes 319 in the others.
    const uint16_t x = static_cast<uint16_t>(display_mode == display_mode_640 ? pen_x : pen_x / 2);
    const uint16_t y = static_cast<uint16_t>(pen_y);
    if (store) {
        mem_write(light_pen_x_address, hi_byte(x));
        mem_write(light_pen_x_address + 1, lo_byte(x));
        mem_write(light_pen_y_address, hi_byte(y));
        mem_write(light_pen_y_address + 1, lo_byte(y));
    }
    cpu.CC &= static_cast<uint8_t>(~CC_C);
    cpu.X = x;
    cpu.Y = y;
}

void light_pen_button()
{
    cpu.set_A(3);
    if (pen_button_read()) {
        cpu.set_A(0);
        cpu.CC |= CC_Z | CC_C;
    }
}
