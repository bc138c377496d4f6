// The executor takes every opcode's addressing mode from the opcode table,
// as it takes its cycles (cycle_table_test): each opcode of the three pages
// is run once over flat memory with the operand bytes of its table mode,
// and it consumes exactly those bytes and reaches memory at the address
// that mode forms (or jumps there).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu6809/cpu.h"
#include "cpu6809/opcode_table.h"
#include "support/flat_memory.h"

namespace {

constexpr uint16_t code_address = 0x1000;
constexpr uint8_t page_prefixes[3] = {0, 0x10, 0x11};
constexpr uint8_t direct_page = 0x24;
constexpr uint8_t direct_offset = 0x56;
constexpr uint16_t extended_address = 0x3456;
constexpr uint16_t index_x = 0x5678;
constexpr uint8_t indexed_x_no_offset = 0x84;  // ,X

struct Operand {
    std::vector<uint8_t> bytes;
    int effective_address;  // -1: the mode forms none
};

Operand operand_of(uint8_t mode)
{
    switch (mode) {
    case MODE_DIRECT: return {{direct_offset}, direct_page << 8 | direct_offset};
    case MODE_EXTENDED: return {{extended_address >> 8, extended_address & 0xFF}, extended_address};
    case MODE_INDEXED: return {{indexed_x_no_offset}, index_x};
    case MODE_IMMEDIATE8:
    case MODE_RELATIVE8: return {{0x00}, -1};  // a branch of 0 lands on the next instruction
    case MODE_IMMEDIATE16:
    case MODE_RELATIVE16: return {{0x00, 0x00}, -1};
    case MODE_REGISTER_PAIR: return {{0x89}, -1};  // A,B
    case MODE_PSHS:
    case MODE_PULS:
    case MODE_PSHU:
    case MODE_PULU: return {{0x00}, -1};  // no register
    default: return {{}, -1};
    }
}

// Instructions that leave PC elsewhere than after their bytes.
bool jumps(uint8_t mnemonic)
{
    switch (mnemonic) {
    case MN_JMP:
    case MN_JSR:
    case MN_RTS:
    case MN_RTI:
    case MN_SWI:
    case MN_SWI2:
    case MN_SWI3: return true;
    default: return false;
    }
}

TEST(TableModes, EveryOpcodeTakesTheOperandsOfItsTableMode)
{
    int checked = 0;
    for (int page = 0; page < 3; ++page) {
        for (int opcode = 0; opcode < 256; ++opcode) {
            const OpcodeEntry& entry = opcode_table[page * 256 + opcode];
            if (entry.mnemonic == MN_UNDEFINED)
                continue;
            SCOPED_TRACE("page " + std::to_string(page) + " opcode " + std::to_string(opcode) + " " +
                         mnemonic_table[entry.mnemonic]);
            flat_memory_install(true, 0);
            std::vector<uint8_t> bytes;
            if (page != 0)
                bytes.push_back(page_prefixes[page]);
            bytes.push_back(static_cast<uint8_t>(opcode));
            const Operand operand = operand_of(entry.mode);
            bytes.insert(bytes.end(), operand.bytes.begin(), operand.bytes.end());
            flat_memory_load(code_address, bytes);
            cpu_init();
            cpu.PC = code_address;
            cpu.S = 0x8000;
            cpu.U = 0x9000;
            cpu.X = index_x;
            cpu.Y = 0x7000;
            cpu.set_DP(direct_page);
            flat_memory_log.clear();
            ASSERT_GT(cpu_step(), 0);

            const uint16_t after = static_cast<uint16_t>(code_address + bytes.size());
            // The bytes of the instruction are read in order, first of all
            // (a branch not taken skips its offset without reading it).
            for (std::size_t i = 0; i < flat_memory_log.size() && i < bytes.size(); ++i) {
                const MemoryAccess& access = flat_memory_log[i];
                if (access.address < code_address || access.address >= after)
                    break;
                EXPECT_FALSE(access.write);
                EXPECT_EQ(access.address, code_address + i);
            }
            if (!jumps(entry.mnemonic)) {
                EXPECT_EQ(cpu.PC, after) << "the instruction is as long as its mode says";
            }
            if (operand.effective_address >= 0) {
                bool reached = cpu.PC == operand.effective_address;
                for (const MemoryAccess& access : flat_memory_log)
                    reached = reached || access.address == operand.effective_address;
                const bool load_effective = entry.mnemonic == MN_LEAX || entry.mnemonic == MN_LEAY ||
                                            entry.mnemonic == MN_LEAS || entry.mnemonic == MN_LEAU;
                if (load_effective)
                    reached = cpu.effective_address == operand.effective_address;
                EXPECT_TRUE(reached) << "the address its mode forms is " << operand.effective_address;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 222 + 38 + 9);
}

}  // namespace
