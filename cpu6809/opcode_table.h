// The 6809 opcode map as data: for each of the three opcode pages (no
// prefix, prefix $10, prefix $11) the base cycle count, the addressing mode
// and the mnemonic of every opcode. The disassembler and the assembler both
// read it.
#pragma once

#include <array>
#include <cstdint>

// Addressing mode codes of opcode_table entries.
enum : uint8_t {
    MODE_UNDEFINED = 0,
    MODE_INHERENT = 1,
    MODE_DIRECT = 2,
    MODE_IMMEDIATE8 = 3,
    MODE_IMMEDIATE16 = 4,
    MODE_RELATIVE8 = 5,
    MODE_RELATIVE16 = 6,
    MODE_INDEXED = 7,
    MODE_EXTENDED = 8,
    MODE_REGISTER_PAIR = 10,  // TFR, EXG
    MODE_PSHS = 11,
    MODE_PULS = 12,
    MODE_PSHU = 13,
    MODE_PULU = 14,
};

struct OpcodeEntry {
    uint8_t cycles;    // base count; above 50 it packs two counts as tens/units
    uint8_t mode;      // MODE_...
    uint8_t mnemonic;  // index into mnemonic_table; 0 is "???"
};

constexpr int mnemonic_count = 133;

// Index = page * 256 + opcode byte; page 1 follows $10, page 2 follows $11.
extern const std::array<OpcodeEntry, 768> opcode_table;
extern const std::array<const char*, mnemonic_count> mnemonic_table;

// Register names of the TFR/EXG post-byte nibbles, each with a trailing comma.
extern const std::array<const char*, 16> transfer_register_names;

// Register names of the PSHS/PULS and PSHU/PULU post-bytes, bit 7 first,
// each with a trailing comma.
extern const std::array<const char*, 8> s_stack_register_names;
extern const std::array<const char*, 8> u_stack_register_names;

// Cycle entry of RTI: 16 when the whole register set is pulled (E set),
// 7 when only CC and PC are, shown by the packing rule as "16/7".
constexpr uint8_t rti_cycles = 167;
