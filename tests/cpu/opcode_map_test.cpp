// The opcode map: which opcode values are implemented, their base cycle
// counts and lengths, the trap contract and the prefix rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "cpu_test_support.h"

namespace {

constexpr int T = 0;   // trap
constexpr int P = -1;  // prefix byte

// Base cycle counts of page 0, row by row (indexed forms with post-byte $84,
// which adds nothing; stack transfers with an empty mask).
constexpr std::array<std::array<int, 16>, 16> page0_cycles = {{
    {6, 3, T, 6, 6, T, 6, 6, 6, 6, 6, T, 6, 6, 3, 6},            // $0x direct
    {P, P, 2, 4, T, T, 5, 9, T, 2, 3, T, 3, 2, 8, 6},            // $1x
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},            // $2x
    {4, 4, 4, 4, 5, 5, 5, 5, T, 5, 3, 7, 20, 11, T, 19},         // $3x
    {2, T, T, 2, 2, T, 2, 2, 2, 2, 2, T, 2, 2, T, 2},            // $4x
    {2, T, T, 2, 2, T, 2, 2, 2, 2, 2, T, 2, 2, T, 2},            // $5x
    {6, T, T, 6, 6, T, 6, 6, 6, 6, 6, T, 6, 6, 3, 6},            // $6x indexed
    {7, T, T, 7, 7, T, 7, 7, 7, 7, 7, T, 7, 7, 4, 7},            // $7x extended
    {2, 2, 2, 4, 2, 2, 2, T, 2, 2, 2, 2, 4, 7, 3, T},            // $8x immediate
    {4, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 6, 7, 5, 5},            // $9x direct
    {4, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 4, 7, 5, 5},            // $Ax indexed
    {5, 5, 5, 7, 5, 5, 5, 5, 5, 5, 5, 5, 7, 8, 6, 6},            // $Bx extended
    {2, 2, 2, 4, 2, 2, 2, T, 2, 2, 2, 2, 3, T, 3, T},            // $Cx immediate
    {4, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5},            // $Dx direct
    {4, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5},            // $Ex indexed
    {5, 5, 5, 7, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6},            // $Fx extended
}};

constexpr int J = -2;  // changes PC by itself (jump, call, return, interrupt)

// Instruction lengths of page 0 with zero operands (a branch with offset 0
// ends after its offset byte whether it branches or not).
constexpr std::array<std::array<int, 16>, 16> page0_lengths = {{
    {2, 2, T, 2, 2, T, 2, 2, 2, 2, 2, T, 2, 2, J, 2},
    {P, P, 1, 1, T, T, 3, 3, T, 1, 2, T, 2, 1, 2, 2},
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 2, 2, 2, 2, 2, 2, 2, T, J, 1, J, 2, 1, T, J},
    {1, T, T, 1, 1, T, 1, 1, 1, 1, 1, T, 1, 1, T, 1},
    {1, T, T, 1, 1, T, 1, 1, 1, 1, 1, T, 1, 1, T, 1},
    {2, T, T, 2, 2, T, 2, 2, 2, 2, 2, T, 2, 2, J, 2},
    {3, T, T, 3, 3, T, 3, 3, 3, 3, 3, T, 3, 3, J, 3},
    {2, 2, 2, 3, 2, 2, 2, T, 2, 2, 2, 2, 3, 2, 3, T},
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, J, 2, 2},
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, J, 2, 2},
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, J, 3, 3},
    {2, 2, 2, 3, 2, 2, 2, T, 2, 2, 2, 2, 3, T, 3, T},
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
}};

struct PrefixedOp {
    uint8_t op;
    int cycles;  // base count; the long conditional branches add 1 when taken
    int length;  // bytes including the prefix, J for SWI2/SWI3
};

const std::vector<PrefixedOp> page1_ops = {
    {0x21, 5, 4}, {0x22, 5, 4}, {0x23, 5, 4}, {0x24, 5, 4}, {0x25, 5, 4}, {0x26, 5, 4},
    {0x27, 5, 4}, {0x28, 5, 4}, {0x29, 5, 4}, {0x2A, 5, 4}, {0x2B, 5, 4}, {0x2C, 5, 4},
    {0x2D, 5, 4}, {0x2E, 5, 4}, {0x2F, 5, 4}, {0x3F, 20, J}, {0x83, 5, 4}, {0x8C, 5, 4},
    {0x8E, 4, 4}, {0x93, 7, 3}, {0x9C, 7, 3}, {0x9E, 6, 3}, {0x9F, 6, 3}, {0xA3, 7, 3},
    {0xAC, 7, 3}, {0xAE, 6, 3}, {0xAF, 6, 3}, {0xB3, 8, 4}, {0xBC, 8, 4}, {0xBE, 7, 4},
    {0xBF, 7, 4}, {0xCE, 4, 4}, {0xDE, 6, 3}, {0xDF, 6, 3}, {0xEE, 6, 3}, {0xEF, 6, 3},
    {0xFE, 7, 4}, {0xFF, 7, 4},
};

const std::vector<PrefixedOp> page2_ops = {
    {0x3F, 20, J}, {0x83, 5, 4}, {0x8C, 5, 4}, {0x93, 7, 3}, {0x9C, 7, 3},
    {0xA3, 7, 3},  {0xAC, 7, 3}, {0xB3, 8, 4}, {0xBC, 8, 4},
};

const std::set<int> page0_traps = {0x02, 0x05, 0x0B, 0x14, 0x15, 0x18, 0x1B, 0x38, 0x3E, 0x41, 0x42,
                                   0x45, 0x4B, 0x4E, 0x51, 0x52, 0x55, 0x5B, 0x5E, 0x61, 0x62, 0x65,
                                   0x6B, 0x71, 0x72, 0x75, 0x7B, 0x87, 0x8F, 0xC7, 0xCD, 0xCF};

bool is_indexed(int page, uint8_t op) {
    uint8_t row = op >> 4;
    if (page != 0) return row == 0xA || row == 0xE;
    return (row == 3 && op <= 0x33) || row == 6 || row == 0xA || row == 0xE;
}

constexpr uint16_t start = 0x2000;

// Runs one instruction at `start` with zeroed registers and memory; the
// byte after the opcode is $84 (,X) for indexed forms and 0 otherwise.
int run_zeroed(const std::vector<uint8_t>& prefix, int page, uint8_t op) {
    fresh_cpu();
    cpu.S = 0x8000;
    cpu.U = 0x9000;
    std::vector<uint8_t> bytes = prefix;
    bytes.push_back(op);
    bytes.push_back(is_indexed(page, op) ? 0x84 : 0x00);
    return step_at(start, bytes);
}

}  // namespace

TEST(OpcodeMap, Page0TableAgreesWithTheTrapList) {
    std::set<int> traps;
    for (int op = 0; op < 256; ++op)
        if (page0_cycles[op >> 4][op & 15] == T) traps.insert(op);
    EXPECT_EQ(traps, page0_traps);
}

TEST(OpcodeMap, Page0CyclesAndLengths) {
    for (int op = 0; op < 256; ++op) {
        int cycles = page0_cycles[op >> 4][op & 15];
        int length = page0_lengths[op >> 4][op & 15];
        if (cycles == P) continue;
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << op);
        int result = run_zeroed({}, 0, static_cast<uint8_t>(op));
        if (cycles == T) {
            EXPECT_EQ(result, -op);
            EXPECT_EQ(length, T);
            continue;
        }
        EXPECT_EQ(result, cycles);
        if (length != J) {
            EXPECT_EQ(cpu.PC, start + length);
        }
    }
}

TEST(OpcodeMap, PrefixedCyclesAndLengths) {
    for (int page = 1; page <= 2; ++page) {
        for (const PrefixedOp& p : page == 1 ? page1_ops : page2_ops) {
            SCOPED_TRACE(testing::Message() << "page " << page << " opcode $" << std::hex << int(p.op));
            int result = run_zeroed({static_cast<uint8_t>(page == 1 ? 0x10 : 0x11)}, page, p.op);
            bool long_conditional = page == 1 && p.op >= 0x22 && p.op <= 0x2F;
            if (long_conditional) {
                EXPECT_TRUE(result == 5 || result == 6) << result;
            } else {
                EXPECT_EQ(result, p.cycles);
            }
            if (p.length != J) {
                EXPECT_EQ(cpu.PC, start + p.length);
            }
        }
    }
}

// Every opcode value that is not implemented returns minus its value, with
// PC just past the opcode, having read only the prefix and opcode bytes and
// changed nothing else.
TEST(OpcodeMap, TrapContractOnEveryPage) {
    int trap_count[3] = {0, 0, 0};
    for (int page = 0; page <= 2; ++page) {
        std::set<int> implemented;
        if (page == 1)
            for (const PrefixedOp& p : page1_ops) implemented.insert(p.op);
        if (page == 2)
            for (const PrefixedOp& p : page2_ops) implemented.insert(p.op);
        for (int op = 0; op < 256; ++op) {
            if (op == 0x10 || op == 0x11) continue;
            bool trap = page == 0 ? page0_traps.count(op) != 0 : implemented.count(op) == 0;
            SCOPED_TRACE(testing::Message() << "page " << page << " opcode $" << std::hex << op);
            fresh_cpu();
            fill_registers();
            cpu.CC = 0x5A;
            cpu.effective_address = 0xBEEF;
            // Operand bytes that would do something if they were consumed.
            const uint8_t opcode = static_cast<uint8_t>(op);
            const std::vector<uint8_t> bytes =
                page ? std::vector<uint8_t>{uint8_t(page == 1 ? 0x10 : 0x11), opcode, 0x9F, 0x30, 0x00}
                     : std::vector<uint8_t>{opcode, 0x9F, 0x30, 0x00};
            const uint16_t origin = 0x2FF0;
            flat_memory_load(origin, bytes);
            auto memory_before = flat_memory;
            CpuState before = cpu;
            cpu.PC = origin;
            flat_memory_log.clear();
            int result = cpu_step();
            if (!trap) {
                EXPECT_GE(result, 2);
                continue;
            }
            ++trap_count[page];
            int page_base = page == 0 ? 0 : page == 1 ? 0x1000 : 0x1100;
            EXPECT_EQ(result, -(page_base + op));
            before.PC = static_cast<uint16_t>(origin + (page ? 2 : 1));
            EXPECT_TRUE(same_registers(cpu, before)) << registers_text(cpu);
            EXPECT_EQ(cpu.direct_address, before.direct_address);
            EXPECT_EQ(cpu.effective_address, 0xBEEF);
            EXPECT_EQ(flat_memory_log.size(), page ? 2u : 1u);
            EXPECT_TRUE(logged_writes().empty());
            EXPECT_TRUE(flat_memory == memory_before);
        }
    }
    EXPECT_EQ(trap_count[0], 32);
    EXPECT_EQ(trap_count[1], 216);
    EXPECT_EQ(trap_count[2], 245);
}

TEST(OpcodeMap, TrapExamples) {
    struct Case {
        std::vector<uint8_t> bytes;
        int result;
        uint16_t pc_advance;
    };
    const Case cases[] = {
        {{0x14}, -20, 1},
        {{0x10, 0x14}, -4116, 2},
        {{0x10, 0x86, 0x42}, -4230, 2},
        {{0x11, 0x8E, 0x42}, -(0x1100 + 0x8E), 2},
        {{0x10, 0x20, 0x00, 0x10}, -(0x1000 + 0x20), 2},  // LBRA exists only on page 0
        {{0x11, 0x10, 0x14}, -4116, 3},                   // the last prefix counts
        {{0x10, 0x11, 0x14}, -(0x1100 + 0x14), 3},
        {{0x10, 0x11, 0x10, 0x11, 0x10, 0x52}, -(0x1000 + 0x52), 6},
    };
    for (const Case& c : cases) {
        fresh_cpu();
        int result = step_at(0x4000, c.bytes);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(cpu.PC, 0x4000 + c.pc_advance);
        EXPECT_EQ(flat_memory_log.size(), c.pc_advance);
    }
}

TEST(OpcodeMap, TrapOperandRunsAsTheNextInstruction) {
    fresh_cpu();
    // $10 $86 is not LDA: the byte after it is the next step's opcode.
    EXPECT_EQ(step_at(0x4000, {0x10, 0x86, 0x86, 0x42}), -4230);
    EXPECT_EQ(cpu.PC, 0x4002);
    EXPECT_EQ(cpu.A(), 0);
    EXPECT_EQ(cpu_step(), 2);
    EXPECT_EQ(cpu.A(), 0x42);
    EXPECT_EQ(cpu.PC, 0x4004);
}

TEST(OpcodeMap, PrefixRuns) {
    struct Case {
        std::vector<uint8_t> bytes;
        int cycles;
        uint16_t vector;  // 0 when the instruction is not a software interrupt
        uint16_t y;
    };
    const Case cases[] = {
        {{0x10, 0x10, 0x8E, 0x12, 0x34}, 4, 0, 0x1234},          // LDY immediate
        {{0x10, 0x10, 0x10, 0x10, 0x8E, 0xAB, 0xCD}, 4, 0, 0xABCD},
        {{0x11, 0x10, 0x8E, 0x00, 0x07}, 4, 0, 0x0007},
        {{0x10, 0x11, 0x3F}, 20, 0xFFF2, 0},                       // SWI3
        {{0x11, 0x10, 0x3F}, 20, 0xFFF4, 0},                       // SWI2
        {{0x10, 0x10, 0x11, 0x3F}, 20, 0xFFF2, 0},                 // SWI3
    };
    for (const Case& c : cases) {
        fresh_cpu();
        cpu.S = 0x8000;
        flat_memory_set_word(0xFFF2, 0x3333);
        flat_memory_set_word(0xFFF4, 0x4444);
        int cycles = step_at(0x1000, c.bytes);
        EXPECT_EQ(cycles, c.cycles);
        if (c.vector) {
            EXPECT_EQ(cpu.PC, flat_memory_word(c.vector));
            // The return address is just past the whole run of prefixes.
            EXPECT_EQ(flat_memory_word(0x8000 - 2), 0x1000 + c.bytes.size());
        } else {
            EXPECT_EQ(cpu.Y, c.y);
            EXPECT_EQ(cpu.PC, 0x1000 + c.bytes.size());
        }
    }
}

// Memory holding nothing but prefix bytes still ends the step.
TEST(OpcodeMap, EndlessPrefixRunEndsTheStep) {
    fresh_cpu(false);
    flat_memory.fill(0x10);
    flat_memory[0x8000] = 0x11;
    cpu.PC = 0x1234;
    int result = cpu_step();
    EXPECT_LT(result, 0);
    EXPECT_TRUE(result == -0x1010 || result == -0x1111) << result;
    EXPECT_EQ(cpu.PC, 0x1234);  // every byte of the space has been fetched once
}

TEST(OpcodeMap, FetchWrapsFromFFFFToZero) {
    fresh_cpu();
    flat_memory[0xFFFF] = 0x86;  // LDA #
    flat_memory[0x0000] = 0x5A;
    cpu.PC = 0xFFFF;
    EXPECT_EQ(cpu_step(), 2);
    EXPECT_EQ(cpu.A(), 0x5A);
    EXPECT_EQ(cpu.PC, 0x0001);
    std::vector<MemoryAccess> expected = {logged_read(0xFFFF, 0x86), logged_read(0x0000, 0x5A)};
    EXPECT_EQ(flat_memory_log, expected);
}

TEST(OpcodeMap, StepNeverReturnsZero) {
    // Random bytes everywhere; every step returns a count of at least 2 or a
    // negative trap code.
    fresh_cpu(false);
    uint32_t seed = 12345;
    for (uint8_t& b : flat_memory) {
        seed = seed * 1103515245 + 12345;
        b = static_cast<uint8_t>(seed >> 16);
    }
    cpu.PC = 0x100;
    for (int i = 0; i < 200000; ++i) {
        int result = cpu_step();
        ASSERT_TRUE(result >= 2 || result < 0) << result;
        ASSERT_LE(result, 40);
    }
}
