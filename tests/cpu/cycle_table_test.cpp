// The executor's cycle counts against the processor's own description, the
// opcode table, for every opcode of the three pages: each instruction is
// run once over flat memory with operands that add no cycles (indexed ,X;
// an empty register list), and takes the table's count (either of the two
// for a packed entry: a long branch taken or not, RTI with or without the
// whole register set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu6809/cpu.h"
#include "cpu6809/opcode_table.h"
#include "support/flat_memory.h"

namespace {

constexpr uint16_t code_address = 0x1000;
constexpr uint8_t indexed_x_no_offset = 0x84;  // ,X: no extra cycle
constexpr uint8_t transfer_a_to_b = 0x89;
constexpr uint8_t page_prefixes[3] = {0, 0x10, 0x11};
// Above this, an entry packs two counts as tens and units.
constexpr int packed_above = 50;

// The operand bytes after the opcode for mode `mode`.
std::vector<uint8_t> operand_bytes(uint8_t mode)
{
    switch (mode) {
    case MODE_DIRECT:
    case MODE_IMMEDIATE8:
    case MODE_RELATIVE8: return {0x00};
    case MODE_IMMEDIATE16:
    case MODE_RELATIVE16:
    case MODE_EXTENDED: return {0x20, 0x00};
    case MODE_INDEXED: return {indexed_x_no_offset};
    case MODE_REGISTER_PAIR: return {transfer_a_to_b};
    case MODE_PSHS:
    case MODE_PULS:
    case MODE_PSHU:
    case MODE_PULU: return {0x00};
    default: return {};
    }
}

// The cycles the executor takes for one run of the instruction, with
// condition codes `cc`.
int executed_cycles(int page, int opcode, uint8_t mode, uint8_t cc)
{
    flat_memory_install(false, 0);
    std::vector<uint8_t> bytes;
    if (page != 0)
        bytes.push_back(page_prefixes[page]);
    bytes.push_back(static_cast<uint8_t>(opcode));
    for (uint8_t b : operand_bytes(mode))
        bytes.push_back(b);
    flat_memory_load(code_address, bytes);
    cpu_init();
    cpu.PC = code_address;
    cpu.S = 0x8000;
    cpu.U = 0x9000;
    cpu.X = 0x2000;
    cpu.Y = 0x3000;
    cpu.CC = cc;
    return cpu_step();
}

TEST(CycleTable, EveryOpcodeTakesTheCyclesOfTheTable)
{
    int checked = 0;
    for (int page = 0; page < 3; ++page) {
        for (int opcode = 0; opcode < 256; ++opcode) {
            const OpcodeEntry& entry = opcode_table[page * 256 + opcode];
            if (entry.mnemonic == 0)
                continue;
            const std::string name = mnemonic_table[entry.mnemonic];
            SCOPED_TRACE("page " + std::to_string(page) + " opcode " + std::to_string(opcode) + " " + name);
            const int first = entry.cycles > packed_above ? entry.cycles / 10 : entry.cycles;
            const int second = entry.cycles > packed_above ? entry.cycles % 10 : entry.cycles;
            // With all flags clear and all set, so that a conditional long
            // branch is both taken and not taken.
            for (uint8_t cc : {uint8_t{0x00}, uint8_t{0xAF}}) {
                const int cycles = executed_cycles(page, opcode, entry.mode, cc);
                EXPECT_TRUE(cycles == first || cycles == second)
                    << "CC " << int(cc) << ": the executor takes " << cycles << ", the table says " << int(entry.cycles);
            }
            ++checked;
        }
    }
    // Every defined entry of the three pages (34 of page 0 are undefined).
    EXPECT_EQ(checked, 222 + 38 + 9);
}

}  // namespace
