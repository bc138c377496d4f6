// One-line 6809 disassembly of the emulated address space, read through the
// processor's side-effect-free peek (mem_peek).
#pragma once

#include <cstdint>

// Address of the next byte the line being built reads.
extern uint16_t disasm_cursor;

// Writes the line for the instruction at `address` into `line` (room for at
// least 64 characters): address and bytes, mnemonic at column 16, operand at
// column 23, cycles at column 43. Returns the address of the next
// instruction (modulo $10000).
uint16_t disassemble_instruction(uint16_t address, char* line);
