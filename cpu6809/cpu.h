// The 6809 processor: register set, memory hooks, one-instruction steps,
// interrupt entries. One processor per process.
#pragma once

#include <cstdint>

// Condition code bits, bit 7 to bit 0.
enum : uint8_t {
    CC_E = 0x80,
    CC_F = 0x40,
    CC_H = 0x20,
    CC_I = 0x10,
    CC_N = 0x08,
    CC_Z = 0x04,
    CC_V = 0x02,
    CC_C = 0x01,
};

// High/low byte views of a 16-bit register.
constexpr uint8_t hi_byte(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
constexpr uint8_t lo_byte(uint16_t r) { return static_cast<uint8_t>(r); }
constexpr void set_hi_byte(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0x00FF) | (v << 8)); }
constexpr void set_lo_byte(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0xFF00) | v); }

struct CpuState {
    uint16_t PC = 0;
    uint16_t X = 0;
    uint16_t Y = 0;
    uint16_t U = 0;
    uint16_t S = 0;
    uint16_t D = 0;               // A is the high byte, B the low byte
    uint16_t direct_address = 0;  // DP is the high byte; the low byte is scratch
    uint16_t effective_address = 0;
    uint8_t CC = CC_I;
    int extra_cycles = 0;

    // The byte views. A/B share storage with D, DP with direct_address.
    constexpr uint8_t A() const { return hi_byte(D); }
    constexpr uint8_t B() const { return lo_byte(D); }
    constexpr uint8_t DP() const { return hi_byte(direct_address); }
    constexpr void set_A(uint8_t v) { set_hi_byte(D, v); }
    constexpr void set_B(uint8_t v) { set_lo_byte(D, v); }
    constexpr void set_DP(uint8_t v) { set_hi_byte(direct_address, v); }
};

extern CpuState cpu;

using MemReadHook = uint8_t (*)(uint16_t address);
using MemWriteHook = void (*)(uint16_t address, uint8_t value);

// Installed by the machine's reset; every access of the processor goes through them.
extern MemReadHook mem_read;
extern MemWriteHook mem_write;

// Big-endian word access through the hooks; the address after $FFFF is $0000.
uint16_t mem_read16(uint16_t address);
void mem_write16(uint16_t address, uint16_t value);

// Binds the register byte views (they are accessors here, so this only puts
// the state in its program-start values: CC = $10, every other field 0).
void cpu_init();

// Executes one instruction. Returns its cycle count (>= 2), or for an
// opcode that is not implemented minus the opcode value including its page
// ($1000 or $1100 added after the prefixes $10 or $11), with PC just past
// the opcode byte and nothing else changed.
int cpu_step();

// Interrupt entries. A request while the mask bit is set is lost.
void cpu_irq();
void cpu_firq();
