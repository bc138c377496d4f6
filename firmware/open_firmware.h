// The project's own firmware images, assembled at build time and embedded
// into the program.
#pragma once

#include <cstddef>

extern const unsigned char open_firmware_internal[];  // 65,536 bytes: four 16 KB banks
extern const std::size_t open_firmware_internal_size;
extern const unsigned char open_firmware_monitor[];   // 16,384 bytes: two 8 KB banks
extern const std::size_t open_firmware_monitor_size;
// The symbol table of monitor bank 0 as text ("name EQU $XXXX" lines).
extern const unsigned char open_firmware_monitor0_symbols[];
extern const std::size_t open_firmware_monitor0_symbols_size;
