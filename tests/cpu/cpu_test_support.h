// Helpers shared by the processor tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "cpu6809/cpu.h"
#include "support/flat_memory.h"

// Program-start processor state over a zeroed flat memory, access log on.
void fresh_cpu(bool logging = true);

// Gives every register a distinct non-zero value (CC is left alone).
void fill_registers();

// Loads bytes at address, points PC there, empties the access log and runs
// one step; returns what cpu_step returned.
int step_at(uint16_t address, std::initializer_list<uint8_t> bytes);
int step_at(uint16_t address, const std::vector<uint8_t>& bytes);

// One line with every register, for failure messages.
std::string registers_text(const CpuState& state);

// Compares every architectural register (PC X Y U S D DP CC).
bool same_registers(const CpuState& a, const CpuState& b);

// Only the writes of the log, in order.
std::vector<MemoryAccess> logged_writes();

// a followed by b.
std::vector<uint8_t> joined(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Assembles 6809 source and copies every byte it wrote into flat_memory.
// Assembly errors are reported as test failures; returns false then.
bool assemble_into_memory(const std::string& source);
