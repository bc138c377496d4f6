/*
 * Routes a trap code to its device service; the tape and printer services called here take and
 * return their bytes through the emulated registers and memory.
 */
#include "services/traps.h"

#include "cpu6809/cpu.h"
#include "services/disk.h"
#include "services/light_pen.h"
#include "services/printer.h"
#include "services/tape.h"

void trap_dispatch(int opcode)
{
    switch (opcode) {
    case trap_disk_read: disk_read_sector(); break;
    case trap_disk_write: disk_write_sector(); break;
    case trap_disk_format: disk_format_face(); break;
    case trap_tape_read: tape_read_byte(); break;
    case trap_tape_write: tape_write_byte(); break;
    case trap_light_pen: light_pen_position(false); break;
    case trap_light_pen_stored: light_pen_position(true); break;
    case trap_printer: print_byte(); break;
    case trap_light_pen_button: light_pen_button(); break;
    default: break;
    }
}

void service_error(int number)
{
    mem_write(disk_status_address, static_cast<uint8_t>(number - 1));
    // Number 1 stores 0 above, so a zero status byte alone does not rule out an error; the other
    // flags are kept.
    cpu.CC |= CC_C;
}
