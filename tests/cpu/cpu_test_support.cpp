/*
 * Prepares, steps and inspects the one global processor and flat memory that the processor tests
 * share. A test starts with fresh_cpu, which resets both, then sets registers and memory, and then
 * calls step_at, whose accesses can be read back from the log. Register values set before
 * fresh_cpu would be lost.
 */
#include "cpu_test_support.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "tools/asm/assembler.h"

void fresh_cpu(bool logging) {
    cpu_init();
    flat_memory_install(logging);
}

void fill_registers() {
    cpu.X = 0x1111;
    cpu.Y = 0x2222;
    cpu.U = 0x3333;
    cpu.S = 0x4444;
    cpu.D = 0x5566;
    cpu.set_DP(0x77);
}

int step_at(uint16_t address, std::initializer_list<uint8_t> bytes) {
    flat_memory_load(address, bytes);
    cpu.PC = address;
    // Cleared just before the step, so the log holds no accesses from earlier steps.
    flat_memory_log.clear();
    return cpu_step();
}

int step_at(uint16_t address, const std::vector<uint8_t>& bytes) {
    flat_memory_load(address, bytes);
    cpu.PC = address;
    flat_memory_log.clear();
    return cpu_step();
}

std::string registers_text(const CpuState& s) {
    char text[128];
    std::snprintf(text, sizeof text, "PC=%04X X=%04X Y=%04X U=%04X S=%04X D=%04X DP=%02X CC=%02X", s.PC,
                  s.X, s.Y, s.U, s.S, s.D, s.DP(), s.CC);
    return text;
}

bool same_registers(const CpuState& a, const CpuState& b) {
    return a.PC == b.PC && a.X == b.X && a.Y == b.Y && a.U == b.U && a.S == b.S && a.D == b.D &&
           a.DP() == b.DP() && a.CC == b.CC;
}

std::vector<MemoryAccess> logged_writes() {
    std::vector<MemoryAccess> writes;
    for (const MemoryAccess& a : flat_memory_log)
        if (a.write) writes.push_back(a);
    return writes;
}

std::vector<uint8_t> joined(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<uint8_t> out(a);
    out.resize(a.size() + b.size());
    std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(a.size()));
    return out;
}

bool assemble_into_memory(const std::string& source) {
    auto result = std::make_unique<AsmResult>();
    assemble_text(*result, source, "<test>");
    for (const std::string& e : result->errors) ADD_FAILURE() << e;
    // On errors flat_memory is left untouched.
    if (!result->ok()) return false;
    // The counter must be wider than 16 bits, or it would wrap to 0 and the loop would never end.
    // Bytes the source did not write keep their earlier contents.
    for (unsigned a = 0; a < 0x10000; ++a)
        if (result->written[a]) flat_memory[a] = result->memory[a];
    return true;
}
