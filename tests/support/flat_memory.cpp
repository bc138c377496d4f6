/*
 * Backs the processor's memory hooks with one 64 KB array. The hook functions log their accesses
 * while logging is on; the load and word helpers go to the array directly. The state is global, so
 * flat_memory_install() has to run first to clear what an earlier test left.
 */
#include "support/flat_memory.h"

#include <iomanip>

#include "cpu6809/cpu.h"

std::array<uint8_t, 0x10000> flat_memory;
std::vector<MemoryAccess> flat_memory_log;
bool flat_memory_logging = false;

std::ostream& operator<<(std::ostream& out, const MemoryAccess& access) {
    std::ios_base::fmtflags flags = out.flags();
    char fill = out.fill();
    // The value is converted because a uint8_t would print as a character.
    out << (access.write ? "write $" : "read $") << std::hex << std::uppercase << std::setfill('0')
        << std::setw(4) << access.address << " = $" << std::setw(2) << unsigned(access.value);
    // Without this, hex and the zero fill would stick to the caller's stream.
    out.flags(flags);
    out.fill(fill);
    return out;
}

uint8_t flat_memory_read(uint16_t address) {
    uint8_t value = flat_memory[address];
    if (flat_memory_logging) flat_memory_log.push_back(logged_read(address, value));
    return value;
}

void flat_memory_write(uint16_t address, uint8_t value) {
    flat_memory[address] = value;
    if (flat_memory_logging) flat_memory_log.push_back(logged_write(address, value));
}

void flat_memory_install(bool logging, uint8_t fill) {
    flat_memory.fill(fill);
    flat_memory_log.clear();
    flat_memory_logging = logging;
    mem_read = flat_memory_read;
    mem_write = flat_memory_write;
}

void flat_memory_load(uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) flat_memory[address++] = b;
}

void flat_memory_load(uint16_t address, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) flat_memory[address++] = b;
}

uint16_t flat_memory_word(uint16_t address) {
    // The cast wraps the address, so a word at $FFFF takes its low byte from $0000.
    return static_cast<uint16_t>(flat_memory[address] << 8 | flat_memory[static_cast<uint16_t>(address + 1)]);
}

void flat_memory_set_word(uint16_t address, uint16_t value) {
    flat_memory[address] = static_cast<uint8_t>(value >> 8);
    flat_memory[static_cast<uint16_t>(address + 1)] = static_cast<uint8_t>(value);
}
