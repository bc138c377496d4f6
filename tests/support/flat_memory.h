// Flat 64 KB RAM for tests: install it as the processor's memory hooks, fill
// it, run code, look at it. Optionally every access through the hooks is
// logged in order, so a test can check exactly what an instruction read and
// wrote.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

struct MemoryAccess {
    bool write = false;  // false: a read through mem_read; true: a write through mem_write
    uint16_t address = 0;
    uint8_t value = 0;   // the byte read or written

    bool operator==(const MemoryAccess&) const = default;
};

// Shorthands for expected logs: logged_read(0x1000, 0x86), logged_write(0x2000, 0x12).
inline MemoryAccess logged_read(uint16_t address, uint8_t value) { return {false, address, value}; }
inline MemoryAccess logged_write(uint16_t address, uint8_t value) { return {true, address, value}; }

std::ostream& operator<<(std::ostream& out, const MemoryAccess& access);

extern std::array<uint8_t, 0x10000> flat_memory;
extern std::vector<MemoryAccess> flat_memory_log;
extern bool flat_memory_logging;  // while true, every hook call is appended to flat_memory_log

// The hooks themselves.
uint8_t flat_memory_read(uint16_t address);
void flat_memory_write(uint16_t address, uint8_t value);

// Fills the memory with fill, empties the log, sets flat_memory_logging and
// installs the two hooks as mem_read/mem_write.
void flat_memory_install(bool logging = false, uint8_t fill = 0);

// Copies bytes into memory from address on (wrapping after $FFFF); not logged.
void flat_memory_load(uint16_t address, std::initializer_list<uint8_t> bytes);
void flat_memory_load(uint16_t address, const std::vector<uint8_t>& bytes);

// Big-endian word access that is not logged.
uint16_t flat_memory_word(uint16_t address);
void flat_memory_set_word(uint16_t address, uint16_t value);
