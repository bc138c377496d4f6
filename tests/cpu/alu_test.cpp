// What the arithmetic, logic, load/store and read-modify-write instructions
// compute, the flags they leave, their cycle counts in every operand mode
// and the memory accesses they make.
#include <gtest/gtest.h>

#include "cpu_test_support.h"

namespace {

constexpr uint16_t origin = 0x4000;
// The two halves are used apart as well: $12 is the direct page and $34 the direct operand byte,
// so the direct, indexed and extended forms all reach this one address.
constexpr uint16_t operand_address = 0x1234;

// The order is that of the opcode rows. The value is multiplied by $10 to reach a row and also
// indexes mode_names and the cycle tables, so it must not be rearranged.
enum Mode { immediate, direct, indexed, extended };
const char* const mode_names[] = {"immediate", "direct", "indexed", "extended"};

// Places the instruction (opcode of the immediate form plus the row offset of
// the mode) and its operand, returns the instruction bytes. For direct mode DP
// is $12; for indexed mode the index register (X, or Y when X is the register
// under test) holds $1234 and the post-byte is ,R.
std::vector<uint8_t> place(uint8_t prefix, uint8_t immediate_op, Mode mode, const std::vector<uint8_t>& operand,
                           bool x_under_test = false) {
    std::vector<uint8_t> bytes;
    // Zero stands for an instruction without a prefix byte; the others carry $10 or $11 in front
    // of the opcode.
    if (prefix) bytes.push_back(prefix);
    // For ADDA, $8B in immediate form becomes $9B direct, $AB indexed and $BB extended.
    uint8_t op = static_cast<uint8_t>(immediate_op + 0x10 * mode);
    bytes.push_back(op);
    switch (mode) {
    case immediate: bytes.insert(bytes.end(), operand.begin(), operand.end()); break;
    case direct:
        cpu.set_DP(0x12);
        bytes.push_back(0x34);
        break;
    case indexed:
        // X cannot be both the value under test and the pointer, so Y takes over as index register
        // then. Post-byte $A4 is ,Y and $84 is ,X.
        if (x_under_test) {
            cpu.Y = operand_address;
            bytes.push_back(0xA4);
        } else {
            cpu.X = operand_address;
            bytes.push_back(0x84);
        }
        break;
    case extended:
        bytes.push_back(0x12);
        bytes.push_back(0x34);
        break;
    }
    // An immediate operand already sits in the instruction bytes; the other modes find it in
    // memory, high byte first when it is a word.
    if (mode != immediate) flat_memory_load(operand_address, operand);
    return bytes;
}

// Gives the start of the expected access log: one read per instruction byte, in ascending order
// from origin. Callers append the operand accesses after it, since the comparison covers order as
// well as content.
std::vector<MemoryAccess> instruction_reads(const std::vector<uint8_t>& bytes) {
    std::vector<MemoryAccess> log;
    for (size_t i = 0; i < bytes.size(); ++i) log.push_back(logged_read(static_cast<uint16_t>(origin + i), bytes[i]));
    return log;
}

// ---------------------------------------------------------------------------

struct Alu8Case {
    uint8_t op;      // immediate form on A; B forms are $40 higher
    bool stores;     // false for CMP and BIT
    // The accumulator, operand and condition codes before the instruction runs.
    uint8_t acc, m, cc_in;
    // Where nothing is stored, result just repeats acc.
    uint8_t result, cc_out;
};

// From bit 7 down, the flags in the last column are E, F, H, I, N, Z, V and C. In the first row
// $7F + $01 gives $80 with a carry out of the low nibble (H, $20), a negative result (N, $08) and
// a signed overflow (V, $02), together $2A. Rows that start with other flags set show which of
// them have to survive.
const Alu8Case alu8_cases[] = {
    // ADD
    {0x8B, true, 0x7F, 0x01, 0x00, 0x80, 0x2A},
    {0x8B, true, 0x80, 0x80, 0x00, 0x00, 0x07},
    {0x8B, true, 0x0F, 0x01, 0x00, 0x10, 0x20},
    {0x8B, true, 0xFF, 0x01, 0x00, 0x00, 0x25},
    {0x8B, true, 0x01, 0x01, 0xFF, 0x02, 0xD0},
    {0x8B, true, 0x80, 0xFF, 0x00, 0x7F, 0x03},
    // ADC
    {0x89, true, 0xFF, 0x00, 0x01, 0x00, 0x25},
    {0x89, true, 0x7F, 0x00, 0x01, 0x80, 0x2A},
    {0x89, true, 0x10, 0x20, 0x00, 0x30, 0x00},
    {0x89, true, 0x08, 0x07, 0x01, 0x10, 0x20},
    {0x89, true, 0x00, 0x00, 0xF0, 0x00, 0xD4},
    // SUB: H is left as it was
    {0x80, true, 0x00, 0x01, 0x00, 0xFF, 0x09},
    {0x80, true, 0x00, 0x01, 0x20, 0xFF, 0x29},
    {0x80, true, 0x80, 0x01, 0x00, 0x7F, 0x02},
    {0x80, true, 0x05, 0x05, 0x0B, 0x00, 0x04},
    {0x80, true, 0x7F, 0xFF, 0x00, 0x80, 0x0B},
    // CMP
    {0x81, false, 0x05, 0x06, 0x00, 0x05, 0x09},
    {0x81, false, 0x40, 0x40, 0x20, 0x40, 0x24},
    {0x81, false, 0x80, 0x7F, 0x00, 0x80, 0x02},
    {0x81, false, 0x01, 0x80, 0x00, 0x01, 0x0B},
    // SBC
    {0x82, true, 0x00, 0x00, 0x01, 0xFF, 0x09},
    {0x82, true, 0x10, 0x05, 0x01, 0x0A, 0x00},
    {0x82, true, 0x80, 0x00, 0x01, 0x7F, 0x02},
    {0x82, true, 0x00, 0xFF, 0x01, 0x00, 0x05},
    {0x82, true, 0x05, 0x02, 0x20, 0x03, 0x20},
    // AND, BIT, EOR, OR, LD: N and Z from the value, V cleared, H and C kept
    {0x84, true, 0xF0, 0x0F, 0x02, 0x00, 0x04},
    {0x84, true, 0xF0, 0x0F, 0x03, 0x00, 0x05},
    {0x84, true, 0xFF, 0x81, 0x00, 0x81, 0x08},
    {0x85, false, 0x80, 0x80, 0x02, 0x80, 0x08},
    {0x85, false, 0x0F, 0xF0, 0x21, 0x0F, 0x25},
    {0x88, true, 0xFF, 0xFF, 0x00, 0x00, 0x04},
    {0x88, true, 0x0F, 0xF0, 0x22, 0xFF, 0x28},
    {0x8A, true, 0x80, 0x01, 0x00, 0x81, 0x08},
    {0x8A, true, 0x00, 0x00, 0x01, 0x00, 0x05},
    {0x86, true, 0x55, 0x00, 0x0F, 0x00, 0x05},
    {0x86, true, 0x55, 0x80, 0x02, 0x80, 0x08},
    {0x86, true, 0x55, 0x7F, 0x2D, 0x7F, 0x21},
};

// Runs each row on A and on B in all four modes, and checks the result, flags, cycles, PC and the
// exact list of memory accesses.
TEST(Alu, EightBitOperationsInEveryModeOnBothAccumulators) {
    const int cycles[] = {2, 4, 4, 5};
    for (const Alu8Case& c : alu8_cases) {
        for (int on_b = 0; on_b < 2; ++on_b) {
            for (int mode = immediate; mode <= extended; ++mode) {
                SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << int(c.op) << (on_b ? " on B " : " on A ")
                                                << mode_names[mode] << " acc $" << int(c.acc) << " m $"
                                                << int(c.m));
                fresh_cpu();
                // The other accumulator holds $99 as a marker, so an instruction that writes the
                // wrong half of D is noticed below.
                cpu.D = on_b ? 0x9900 | c.acc : c.acc << 8 | 0x99;
                cpu.CC = c.cc_in;
                // Adding $40 turns the A form into the B form, for instance $8B (ADDA) into $CB
                // (ADDB).
                auto bytes = place(0, static_cast<uint8_t>(c.op + (on_b ? 0x40 : 0)), Mode(mode), {c.m});
                EXPECT_EQ(step_at(origin, bytes), cycles[mode]);
                uint8_t expected = c.stores ? c.result : c.acc;
                EXPECT_EQ(on_b ? cpu.B() : cpu.A(), expected);
                EXPECT_EQ(on_b ? cpu.A() : cpu.B(), 0x99);
                EXPECT_EQ(cpu.CC, c.cc_out);
                EXPECT_EQ(cpu.PC, origin + bytes.size());
                auto log = instruction_reads(bytes);
                // In immediate mode the operand is one of the instruction bytes and so is already
                // in the log; a second entry for it would make the comparison fail.
                if (mode != immediate) log.push_back(logged_read(operand_address, c.m));
                EXPECT_EQ(flat_memory_log, log);
            }
        }
    }
}

// Every accumulator value, operand and carry for ADD, ADC, SUB, SBC and CMP,
// against the definitions: C is the unsigned result leaving 0..255, V the
// signed result leaving -128..127, H the carry out of the low nibble.
TEST(Alu, EightBitAddAndSubtractExhaustively) {
    // One set-up serves all 655,360 steps, because each pass sets D, CC, PC and the instruction
    // bytes again before it steps.
    fresh_cpu(false);
    for (int a = 0; a < 256; ++a) {
        for (int m = 0; m < 256; ++m) {
            for (int carry = 0; carry < 2; ++carry) {
                for (uint8_t op : {0x8B, 0x89, 0x80, 0x82, 0x81}) {
                    bool add = op == 0x8B || op == 0x89;
                    // Only ADC and SBC take the carry in. The other three still run with C both
                    // set and clear, which shows that they ignore it.
                    int c_in = (op == 0x89 || op == 0x82) ? carry : 0;
                    int sa = static_cast<int8_t>(a), sm = static_cast<int8_t>(m);
                    int unsigned_result = add ? a + m + c_in : a - m - c_in;
                    // Both results are computed in int, wide enough not to wrap, so leaving the
                    // 8-bit range can be seen. For ADD with $80 and $FF the unsigned sum is 383,
                    // which sets C, and the signed sum is -129, which sets V, while the byte kept
                    // is $7F.
                    int signed_result = add ? sa + sm + c_in : sa - sm - c_in;
                    uint8_t r = static_cast<uint8_t>(unsigned_result);
                    uint8_t cc_in = static_cast<uint8_t>(carry ? 0xF1 : 0x20);  // H set before: SUB keeps it
                    // Mask $D0 keeps E, F and I, which these instructions must not touch; the
                    // other bits are built up from zero below.
                    uint8_t expected = cc_in & 0xD0;
                    if (add) {
                        if ((a & 0xF) + (m & 0xF) + c_in > 0xF) expected |= CC_H;
                    } else {
                        expected |= cc_in & CC_H;
                    }
                    if (r & 0x80) expected |= CC_N;
                    if (r == 0) expected |= CC_Z;
                    if (signed_result < -128 || signed_result > 127) expected |= CC_V;
                    // A subtraction that borrows gives a negative unsigned_result, so C is the
                    // borrow: 0 - 1 is -1 and sets it.
                    if (unsigned_result < 0 || unsigned_result > 255) expected |= CC_C;
                    cpu.D = static_cast<uint16_t>(a << 8);
                    cpu.CC = cc_in;
                    flat_memory[0x100] = op;
                    flat_memory[0x101] = static_cast<uint8_t>(m);
                    cpu.PC = 0x100;
                    cpu_step();
                    // ASSERT ends the test at the first mismatch, where EXPECT could report one
                    // fault for hundreds of thousands of combinations.
                    ASSERT_EQ(cpu.CC, expected) << std::hex << "op $" << int(op) << " a $" << a << " m $" << m
                                                << " carry " << carry;
                    // CMP ($81) sets the flags of a subtraction but must leave A alone.
                    ASSERT_EQ(cpu.A(), op == 0x81 ? a : r);
                }
            }
        }
    }
}

// Random 16-bit additions, subtractions and compares against the definitions.
TEST(Alu, SixteenBitAddAndSubtractAgainstDefinitions) {
    fresh_cpu(false);
    // The fixed seed gives the same operand pairs on every run, so a failure can be repeated.
    uint32_t seed = 2024;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short periods, so the lowest eight
        // are dropped.
        return static_cast<uint16_t>(seed >> 8);
    };
    for (int i = 0; i < 200000; ++i) {
        // Every sixteenth pass uses equal operands, because two random words would hardly ever
        // match and Z after SUBD and CMPX would go almost untested. The declaration relies on d
        // being initialised before m.
        uint16_t d = next(), m = i % 16 == 0 ? d : next();
        for (uint8_t op : {0xC3, 0x83, 0x8C}) {  // ADDD, SUBD, CMPX
            bool add = op == 0xC3;
            int sa = static_cast<int16_t>(d), sm = static_cast<int16_t>(m);
            int unsigned_result = add ? d + m : d - m;
            int signed_result = add ? sa + sm : sa - sm;
            uint16_t r = static_cast<uint16_t>(unsigned_result);
            // H goes in set and must come out set, as the 16-bit instructions do not change it.
            uint8_t expected = 0x20;
            if (r & 0x8000) expected |= CC_N;
            if (r == 0) expected |= CC_Z;
            if (signed_result < -32768 || signed_result > 32767) expected |= CC_V;
            if (unsigned_result < 0 || unsigned_result > 0xFFFF) expected |= CC_C;
            cpu.D = d;
            // D and X both get the first operand, so the same code serves ADDD and SUBD, which
            // work on D, and CMPX, which works on X.
            cpu.X = d;
            // N, Z, V and C all start set, so each one that is not expected has to be actively
            // cleared by the instruction.
            cpu.CC = 0x2F;
            flat_memory_load(0x100, {op, uint8_t(m >> 8), uint8_t(m)});
            cpu.PC = 0x100;
            cpu_step();
            ASSERT_EQ(cpu.CC, expected) << std::hex << "op $" << int(op) << " $" << d << " $" << m;
            if (op == 0x8C) {
                ASSERT_EQ(cpu.X, d);
            } else {
                ASSERT_EQ(cpu.D, r);
            }
        }
    }
}

// ---------------------------------------------------------------------------

enum Reg { reg_d, reg_x, reg_y, reg_u, reg_s };
// Returns a reference into the global cpu, so tests can both set and read the register under test
// through it. The array must stay in the order of Reg.
uint16_t& reg_ref(Reg r) {
    uint16_t* regs[] = {&cpu.D, &cpu.X, &cpu.Y, &cpu.U, &cpu.S};
    return *regs[r];
}

struct Op16 {
    // op is the immediate form, from which place derives the other modes.
    uint8_t prefix, op;
    Reg reg;
    bool stores;
    // Indexed by Mode: immediate, direct, indexed, extended.
    int cycles[4];
};

const Op16 addd = {0, 0xC3, reg_d, true, {4, 6, 6, 7}};
const Op16 subd = {0, 0x83, reg_d, true, {4, 6, 6, 7}};
const Op16 cmpx = {0, 0x8C, reg_x, false, {4, 6, 4, 7}};
const Op16 cmpd = {0x10, 0x83, reg_d, false, {5, 7, 7, 8}};
const Op16 cmpy = {0x10, 0x8C, reg_y, false, {5, 7, 7, 8}};
const Op16 cmpu = {0x11, 0x83, reg_u, false, {5, 7, 7, 8}};
const Op16 cmps = {0x11, 0x8C, reg_s, false, {5, 7, 7, 8}};
const Op16 ldx = {0, 0x8E, reg_x, true, {3, 5, 5, 6}};
const Op16 ldd = {0, 0xCC, reg_d, true, {3, 5, 5, 6}};
const Op16 ldu = {0, 0xCE, reg_u, true, {3, 5, 5, 6}};
const Op16 ldy = {0x10, 0x8E, reg_y, true, {4, 6, 6, 7}};
const Op16 lds = {0x10, 0xCE, reg_s, true, {4, 6, 6, 7}};

// One operand pair for an instruction. result is what the register must hold afterwards: the sum
// or difference, the loaded word, or for a compare the unchanged reg.
struct Alu16Case {
    const Op16* op;
    uint16_t reg, m;
    uint8_t cc_in;
    uint16_t result;
    uint8_t cc_out;
};

// Tracing SUBD with $1234 on both sides: CC goes in as $2B, Z is set, N, V and C are cleared and H
// stays, which leaves $24. Loads keep C as well, so LDU of $7FFF turns $2F into $21.
const Alu16Case alu16_cases[] = {
    {&addd, 0x7FFF, 0x0001, 0x00, 0x8000, 0x0A},
    {&addd, 0xFFFF, 0x0001, 0x00, 0x0000, 0x05},
    {&addd, 0x0001, 0x0001, 0x20, 0x0002, 0x20},
    {&addd, 0x8000, 0x8000, 0x00, 0x0000, 0x07},
    {&addd, 0x00FF, 0x0001, 0x0F, 0x0100, 0x00},
    {&subd, 0x0000, 0x0001, 0x00, 0xFFFF, 0x09},
    {&subd, 0x8000, 0x0001, 0x00, 0x7FFF, 0x02},
    {&subd, 0x1234, 0x1234, 0x2B, 0x0000, 0x24},
    {&subd, 0x0100, 0x0001, 0x00, 0x00FF, 0x00},
    {&cmpx, 0x1000, 0x2000, 0x00, 0x1000, 0x09},
    {&cmpx, 0x8000, 0x0001, 0x00, 0x8000, 0x02},
    {&cmpx, 0x1234, 0x1234, 0x20, 0x1234, 0x24},
    {&cmpx, 0xFFFF, 0x0000, 0x00, 0xFFFF, 0x08},
    {&cmpd, 0x0000, 0x0001, 0x00, 0x0000, 0x09},
    {&cmpy, 0x7FFF, 0xFFFF, 0x00, 0x7FFF, 0x0B},
    {&cmpu, 0x5000, 0x4000, 0x0F, 0x5000, 0x00},
    {&cmps, 0x4000, 0x4000, 0x00, 0x4000, 0x04},
    {&ldx, 0x5555, 0x8000, 0x03, 0x8000, 0x09},
    {&ldd, 0x5555, 0x0000, 0x02, 0x0000, 0x04},
    {&ldu, 0x5555, 0x7FFF, 0x2F, 0x7FFF, 0x21},
    {&ldy, 0x5555, 0xFFFF, 0x00, 0xFFFF, 0x08},
    {&lds, 0x5555, 0x0000, 0x00, 0x0000, 0x04},
};

// Beyond the result and flags, this test compares the whole register set with a snapshot, so a
// side effect on another register fails too.
TEST(Alu, SixteenBitOperationsInEveryMode) {
    for (const Alu16Case& c : alu16_cases) {
        for (int mode = immediate; mode <= extended; ++mode) {
            const Op16& op = *c.op;
            SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << int(op.prefix) << " $" << int(op.op) << " "
                                            << mode_names[mode] << " reg $" << c.reg << " m $" << c.m);
            fresh_cpu();
            // This has to come before the register under test, CC and the index register are set,
            // or it would overwrite them.
            fill_registers();
            reg_ref(op.reg) = c.reg;
            cpu.CC = c.cc_in;
            std::vector<uint8_t> operand = {uint8_t(c.m >> 8), uint8_t(c.m)};
            // The last argument moves the pointer to Y for CMPX and LDX, whose X value would
            // otherwise be lost.
            auto bytes = place(op.prefix, op.op, Mode(mode), operand, op.reg == reg_x);
            // Taken after place, so the DP and index register it set belong to the expected state.
            CpuState before = cpu;
            EXPECT_EQ(step_at(origin, bytes), op.cycles[mode]);
            EXPECT_EQ(reg_ref(op.reg), c.result);
            EXPECT_EQ(cpu.CC, c.cc_out);
            // Nothing else changes.
            before.PC = static_cast<uint16_t>(origin + bytes.size());
            // CC was compared above; copying it here leaves the check below to the other
            // registers.
            before.CC = cpu.CC;
            // The same order as in reg_ref, but pointing into the snapshot, where the expected
            // result is then filled in.
            uint16_t* regs[] = {&before.D, &before.X, &before.Y, &before.U, &before.S};
            *regs[op.reg] = c.result;
            EXPECT_TRUE(same_registers(cpu, before)) << registers_text(cpu);
            auto log = instruction_reads(bytes);
            if (mode != immediate) {
                // A word is read in two accesses, high byte first from the lower address.
                log.push_back(logged_read(operand_address, operand[0]));
                log.push_back(logged_read(operand_address + 1, operand[1]));
            }
            EXPECT_EQ(flat_memory_log, log);
        }
    }
}

// CMPX ,X++ compares X after the increment (the operand is decoded first).
TEST(Alu, CompareWithAutoIncrementUsesTheUpdatedRegister) {
    fresh_cpu();
    cpu.X = 0x2000;
    // The operand equals X only after the increment. With the old value the compare would be $2000
    // - $2002, which is not zero and would leave Z clear.
    flat_memory_set_word(0x2000, 0x2002);
    EXPECT_EQ(step_at(origin, {0xAC, 0x81}), 7);  // CMPX ,X++
    EXPECT_EQ(cpu.X, 0x2002);
    EXPECT_EQ(cpu.CC & CC_Z, CC_Z);
}

// ---------------------------------------------------------------------------

struct RmwCase {
    uint8_t op;  // inherent form on A ($4x)
    // m is the value worked on, whether it lies in an accumulator or in memory.
    uint8_t m, cc_in;
    uint8_t result, cc_out;
};

// In the ROR row with $03 and C set, bit 0 goes out to C and the old carry comes in at bit 7,
// giving $81 with N and C ($09). Several rows start with flags that must survive: LSR keeps V, DEC
// and INC keep C, while TST clears V but keeps C.
const RmwCase rmw_cases[] = {
    {0x40, 0x80, 0x00, 0x80, 0x0B},  // NEG
    {0x40, 0x00, 0x0F, 0x00, 0x04},
    {0x40, 0x01, 0x20, 0xFF, 0x29},
    {0x43, 0x00, 0x02, 0xFF, 0x09},  // COM
    {0x43, 0xFF, 0x20, 0x00, 0x25},
    {0x44, 0x01, 0x00, 0x00, 0x05},  // LSR
    {0x44, 0x80, 0x08, 0x40, 0x00},
    {0x44, 0x02, 0x22, 0x01, 0x22},
    {0x46, 0x01, 0x00, 0x00, 0x05},  // ROR
    {0x46, 0x00, 0x01, 0x80, 0x08},
    {0x46, 0x03, 0x01, 0x81, 0x09},
    {0x46, 0x02, 0x03, 0x81, 0x0A},
    {0x47, 0x81, 0x00, 0xC0, 0x09},  // ASR
    {0x47, 0x01, 0x00, 0x00, 0x05},
    {0x47, 0x40, 0x02, 0x20, 0x02},
    {0x48, 0xC0, 0x00, 0x80, 0x09},  // ASL
    {0x48, 0x40, 0x00, 0x80, 0x0A},
    {0x48, 0x80, 0x00, 0x00, 0x07},
    {0x48, 0x01, 0x2F, 0x02, 0x20},
    {0x49, 0x40, 0x01, 0x81, 0x0A},  // ROL
    {0x49, 0x80, 0x00, 0x00, 0x07},
    {0x49, 0x01, 0x01, 0x03, 0x00},
    {0x4A, 0x80, 0x00, 0x7F, 0x02},  // DEC
    {0x4A, 0x01, 0x00, 0x00, 0x04},
    {0x4A, 0x00, 0x01, 0xFF, 0x09},
    {0x4C, 0x7F, 0x01, 0x80, 0x0B},  // INC
    {0x4C, 0xFF, 0x00, 0x00, 0x04},
    {0x4C, 0x00, 0x2E, 0x01, 0x20},
    {0x4D, 0x80, 0x03, 0x80, 0x09},  // TST
    {0x4D, 0x00, 0x0A, 0x00, 0x04},
    {0x4F, 0x55, 0x0B, 0x00, 0x04},  // CLR
    {0x4F, 0x80, 0xFF, 0x00, 0xF4},
};

TEST(Alu, ReadModifyWriteInEveryForm) {
    // A inherent, B inherent, direct, indexed, extended
    const int row_offset[] = {0x00, 0x10, -0x40, 0x20, 0x30};
    // Indexed by form, in the same order as row_offset.
    const int cycles[] = {2, 2, 6, 6, 7};
    const char* names[] = {"A", "B", "direct", "indexed", "extended"};
    for (const RmwCase& c : rmw_cases) {
        for (int form = 0; form < 5; ++form) {
            // For NEG the five forms are $40 on A, $50 on B, $00 direct, $60 indexed and $70
            // extended.
            uint8_t op = static_cast<uint8_t>(c.op + row_offset[form]);
            SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << int(op) << " " << names[form] << " m $"
                                            << int(c.m));
            fresh_cpu();
            // Both halves hold $66, so the accumulator forms show a change to the other half and
            // the memory forms any change to D.
            cpu.D = 0x6666;
            cpu.CC = c.cc_in;
            std::vector<uint8_t> bytes = {op};
            if (form == 0) cpu.set_A(c.m);
            if (form == 1) cpu.set_B(c.m);
            if (form == 2) {
                cpu.set_DP(0x12);
                bytes.push_back(0x34);
            }
            if (form == 3) {
                cpu.X = operand_address;
                bytes.push_back(0x84);
            }
            if (form == 4) bytes.insert(bytes.end(), {0x12, 0x34});
            if (form >= 2) flat_memory[operand_address] = c.m;
            EXPECT_EQ(step_at(origin, bytes), cycles[form]);
            EXPECT_EQ(cpu.CC, c.cc_out);
            EXPECT_EQ(cpu.PC, origin + bytes.size());
            bool is_tst = c.op == 0x4D, is_clr = c.op == 0x4F;
            // What the operand must hold afterwards; TST only examines it, so the original value
            // has to remain.
            uint8_t stored = is_tst ? c.m : c.result;
            auto log = instruction_reads(bytes);
            if (form == 0) {
                EXPECT_EQ(cpu.D, stored << 8 | 0x66);
            }
            if (form == 1) {
                EXPECT_EQ(cpu.D, 0x6600 | stored);
            }
            if (form >= 2) {
                EXPECT_EQ(cpu.D, 0x6666);
                EXPECT_EQ(flat_memory[operand_address], stored);
                // One read and one write; TST writes nothing, CLR reads nothing.
                if (!is_clr) log.push_back(logged_read(operand_address, c.m));
                if (!is_tst) log.push_back(logged_write(operand_address, c.result));
            }
            EXPECT_EQ(flat_memory_log, log);
        }
    }
}

// ---------------------------------------------------------------------------

struct StoreOp {
    // Stores have no immediate form, so the direct opcode is the base here, unlike in Op16.
    uint8_t prefix, op;  // direct form
    Reg reg;
    bool wide;           // false: the high byte of reg is A (STA) or the low byte B (STB)
    int cycles[3];       // direct, indexed, extended
};

const StoreOp store_ops[] = {
    {0, 0x97, reg_d, false, {4, 4, 5}},        // STA
    {0, 0xD7, reg_d, false, {4, 4, 5}},        // STB
    {0, 0xDD, reg_d, true, {5, 5, 6}},         // STD
    {0, 0x9F, reg_x, true, {5, 5, 6}},         // STX
    {0, 0xDF, reg_u, true, {5, 5, 6}},         // STU
    {0x10, 0x9F, reg_y, true, {6, 6, 7}},      // STY
    {0x10, 0xDF, reg_s, true, {6, 6, 7}},      // STS
};

// Each store is run with values whose high byte, low byte and whole word call for different flags.
TEST(Alu, StoresWriteHighByteFirstAndSetFlags) {
    struct Value {
        uint16_t v;
        // The three results differ because N and Z follow the width stored. For $00FF the word is
        // neither zero nor negative ($00), A is zero ($04) and B is negative ($08).
        uint8_t cc_in, cc_out_wide, cc_out_a, cc_out_b;
    };
    const Value values[] = {
        {0x8001, 0x03, 0x09, 0x09, 0x01},
        {0x0000, 0x2E, 0x24, 0x24, 0x24},
        {0x00FF, 0x00, 0x00, 0x04, 0x08},
    };
    for (const StoreOp& s : store_ops) {
        for (const Value& v : values) {
            // These mode numbers start at direct, one lower than in the Mode enum, and match the
            // cycles array of StoreOp.
            for (int mode = 0; mode < 3; ++mode) {
                SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << int(s.prefix) << " $" << int(s.op)
                                                << " mode " << mode << " value $" << v.v);
                fresh_cpu();
                fill_registers();
                reg_ref(s.reg) = v.v;
                cpu.CC = v.cc_in;
                std::vector<uint8_t> bytes;
                if (s.prefix) bytes.push_back(s.prefix);
                // STA is $97 direct, $A7 indexed and $B7 extended.
                bytes.push_back(static_cast<uint8_t>(s.op + 0x10 * mode));
                if (mode == 0) {
                    cpu.set_DP(0x12);
                    bytes.push_back(0x34);
                } else if (mode == 1) {
                    (s.reg == reg_x ? cpu.Y : cpu.X) = operand_address;
                    // As in place, Y is the pointer when X is being stored, since X must keep the
                    // value under test.
                    bytes.push_back(s.reg == reg_x ? 0xA4 : 0x84);
                } else {
                    bytes.insert(bytes.end(), {0x12, 0x34});
                }
                EXPECT_EQ(step_at(origin, bytes), s.cycles[mode]);
                auto log = instruction_reads(bytes);
                if (s.wide) {
                    // The log fixes the byte order: the high byte goes to the lower address and is
                    // written first.
                    log.push_back(logged_write(operand_address, uint8_t(v.v >> 8)));
                    log.push_back(logged_write(operand_address + 1, uint8_t(v.v)));
                    EXPECT_EQ(cpu.CC, v.cc_out_wide);
                } else if (s.op == 0x97) {
                    // A is the high half of D, so STA writes the high byte of the test value.
                    log.push_back(logged_write(operand_address, uint8_t(v.v >> 8)));
                    EXPECT_EQ(cpu.CC, v.cc_out_a);
                } else {
                    log.push_back(logged_write(operand_address, uint8_t(v.v)));
                    EXPECT_EQ(cpu.CC, v.cc_out_b);
                }
                EXPECT_EQ(flat_memory_log, log);
            }
        }
    }
}

// STX ,X++ stores X as it is after the increment.
TEST(Alu, StoreWithAutoIncrementStoresTheUpdatedRegister) {
    fresh_cpu();
    cpu.X = 0x3000;
    EXPECT_EQ(step_at(origin, {0xAF, 0x81}), 8);
    EXPECT_EQ(cpu.X, 0x3002);
    // The word lands at the address X held before the increment, although the value written is the
    // incremented one.
    EXPECT_EQ(flat_memory_word(0x3000), 0x3002);
}

TEST(Alu, WordAccessCrossesPagesAndWraps) {
    fresh_cpu();
    cpu.set_DP(0x12);
    // The word starts in the last byte of direct page $12. Its second byte must come from $1300;
    // an address that wrapped within the page would read $1200.
    flat_memory_load(0x12FF, {0xAB, 0xCD});
    EXPECT_EQ(step_at(origin, {0xDC, 0xFF}), 5);  // LDD <$FF
    EXPECT_EQ(cpu.D, 0xABCD);
    std::vector<MemoryAccess> log = {logged_read(origin, 0xDC), logged_read(origin + 1, 0xFF),
                                     logged_read(0x12FF, 0xAB), logged_read(0x1300, 0xCD)};
    EXPECT_EQ(flat_memory_log, log);

    cpu.D = 0x1357;
    EXPECT_EQ(step_at(origin, {0xFD, 0xFF, 0xFF}), 6);  // STD $FFFF
    // The address of the second byte wraps from $FFFF to $0000. The expected list has only the
    // accesses of this STD, so none from the LDD before it may remain in the log.
    log = {logged_read(origin, 0xFD), logged_read(origin + 1, 0xFF), logged_read(origin + 2, 0xFF),
           logged_write(0xFFFF, 0x13), logged_write(0x0000, 0x57)};
    EXPECT_EQ(flat_memory_log, log);

    // Reads back what STD left at $FFFF and $0000, so loads have to wrap the same way as stores.
    EXPECT_EQ(step_at(origin, {0xBE, 0xFF, 0xFF}), 6);  // LDX $FFFF
    EXPECT_EQ(cpu.X, 0x1357);
}

TEST(Alu, MemReadAndWrite16WrapAtTheTopOfMemory) {
    fresh_cpu();
    flat_memory[0xFFFF] = 0x12;
    flat_memory[0x0000] = 0x34;
    EXPECT_EQ(mem_read16(0xFFFF), 0x1234);
    std::vector<MemoryAccess> log = {logged_read(0xFFFF, 0x12), logged_read(0x0000, 0x34)};
    EXPECT_EQ(flat_memory_log, log);
    // Here the helpers are called directly without step_at, so the reads must be dropped by hand
    // before the writes are compared.
    flat_memory_log.clear();
    mem_write16(0xFFFF, 0xABCD);
    log = {logged_write(0xFFFF, 0xAB), logged_write(0x0000, 0xCD)};
    EXPECT_EQ(flat_memory_log, log);
}

// ---------------------------------------------------------------------------

TEST(Misc, Daa) {
    struct Case {
        uint8_t a, cc_in, result, cc_out;
    };
    // DAA adds $06 when the low digit is above 9 or H is set, and $60 when the high digit needs it
    // or C is set. $9A gets both: $9A + $66 leaves $00 with C. In every row the expected V equals
    // N exclusive-or C, as for $99, where N is set and C is not.
    const Case cases[] = {
        {0x9A, 0x00, 0x00, 0x07}, {0x0A, 0x00, 0x10, 0x00}, {0x09, 0x20, 0x0F, 0x20}, {0x99, 0x00, 0x99, 0x0A},
        {0x00, 0x01, 0x60, 0x03}, {0xA0, 0x00, 0x00, 0x07}, {0x91, 0x01, 0xF1, 0x09}, {0x7D, 0x00, 0x83, 0x0A},
        {0x41, 0x20, 0x47, 0x20}, {0x12, 0x0E, 0x12, 0x00},
    };
    for (const Case& c : cases) {
        fresh_cpu();
        // B holds $34 as a marker, since DAA may change only A.
        cpu.D = c.a << 8 | 0x34;
        cpu.CC = c.cc_in;
        EXPECT_EQ(step_at(origin, {0x19}), 2);
        EXPECT_EQ(cpu.A(), c.result) << std::hex << int(c.a);
        EXPECT_EQ(cpu.B(), 0x34);
        EXPECT_EQ(cpu.CC, c.cc_out) << std::hex << int(c.a);
    }
}

// Decimal addition through ADDA then DAA, over every pair of two-digit BCD
// numbers, against plain decimal arithmetic.
TEST(Misc, DaaAfterAddGivesDecimalSums) {
    for (int x = 0; x < 100; ++x) {
        for (int y = 0; y < 100; ++y) {
            fresh_cpu(false);
            // Packs two decimal digits into a byte, so 47 becomes $47.
            uint8_t bx = static_cast<uint8_t>((x / 10) << 4 | x % 10);
            uint8_t by = static_cast<uint8_t>((y / 10) << 4 | y % 10);
            cpu.set_A(bx);
            // All three bytes are placed, but step_at runs only ADDA; the cpu_step that follows
            // runs the DAA behind it. DAA needs the H and C that ADDA leaves, so nothing may touch
            // CC in between.
            step_at(origin, {0x8B, by, 0x19});  // ADDA #by ; DAA
            cpu_step();
            int sum = x + y;
            // Keeps the last two digits; the hundred shows up only in C. For 58 + 79 the sum is
            // 137, so A must be $37 with C set.
            uint8_t expected = static_cast<uint8_t>((sum % 100 / 10) << 4 | sum % 10);
            ASSERT_EQ(cpu.A(), expected) << x << "+" << y;
            ASSERT_EQ(cpu.CC & CC_C, sum >= 100 ? CC_C : 0) << x << "+" << y;
        }
    }
}

// Z follows the whole 16-bit product, and C is a copy of bit 7 of its low byte, which allows
// rounding A afterwards. $0C times $0C is $0090, so C is set, and the N that went in stays: $08
// becomes $09.
TEST(Misc, Mul) {
    struct Case {
        uint8_t a, b, cc_in;
        uint16_t d;
        uint8_t cc_out;
    };
    const Case cases[] = {
        {0x0C, 0x0C, 0x08, 0x0090, 0x09}, {0xFF, 0xFF, 0x01, 0xFE01, 0x00}, {0x00, 0x12, 0x0A, 0x0000, 0x0E},
        {0x10, 0x10, 0x05, 0x0100, 0x00}, {0x12, 0x00, 0x20, 0x0000, 0x24}, {0x02, 0x40, 0xFE, 0x0080, 0xFB},
    };
    for (const Case& c : cases) {
        fresh_cpu();
        cpu.D = c.a << 8 | c.b;
        cpu.CC = c.cc_in;
        EXPECT_EQ(step_at(origin, {0x3D}), 11);
        EXPECT_EQ(cpu.D, c.d);
        EXPECT_EQ(cpu.CC, c.cc_out) << std::hex << int(c.a) << "*" << int(c.b);
    }
}

// Bit 7 of B is spread through A, so $80 becomes $FF80 and $7F becomes $007F. N and Z follow the
// result, V is cleared and C is kept.
TEST(Misc, Sex) {
    struct Case {
        uint8_t b, cc_in;
        uint16_t d;
        uint8_t cc_out;
    };
    const Case cases[] = {{0x80, 0x03, 0xFF80, 0x09}, {0x00, 0x08, 0x0000, 0x04}, {0x7F, 0x2D, 0x007F, 0x21},
                          {0xFF, 0x00, 0xFFFF, 0x08}};
    for (const Case& c : cases) {
        fresh_cpu();
        // A starts as $55, which is neither possible result, so it must really be replaced.
        cpu.D = 0x5500 | c.b;
        cpu.CC = c.cc_in;
        EXPECT_EQ(step_at(origin, {0x1D}), 2);
        EXPECT_EQ(cpu.D, c.d);
        EXPECT_EQ(cpu.CC, c.cc_out);
    }
}

// B is added as an unsigned number: $1000 + $80 is $1080, where a signed offset would give $0F80.
// The sum wraps at 16 bits, so $FFF0 + $20 gives $0010, and no flag changes.
TEST(Misc, Abx) {
    struct Case {
        uint16_t x;
        uint8_t b;
        uint16_t result;
    };
    const Case cases[] = {{0xFFF0, 0x20, 0x0010}, {0x1000, 0x80, 0x1080}, {0x1234, 0x00, 0x1234}};
    for (const Case& c : cases) {
        fresh_cpu();
        cpu.X = c.x;
        cpu.set_B(c.b);
        cpu.CC = 0x0F;
        EXPECT_EQ(step_at(origin, {0x3A}), 3);
        EXPECT_EQ(cpu.X, c.result);
        EXPECT_EQ(cpu.CC, 0x0F);
    }
}

// LEAX and LEAY set or clear Z from the address, while LEAS and LEAU leave CC alone. CC starts as
// $0F, so a cleared Z shows as $0B. In LEAX ,X+ the increment is lost because X is then
// overwritten with the address from before it.
TEST(Misc, LoadEffectiveAddress) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint16_t x, y, u, s;
        uint8_t cc_out;
        int cycles;
    };
    // Start: X=$1000 Y=$2000 U=$3000 S=$4000, CC=$0F (Z set).
    const std::vector<Case> cases = {
        {{0x30, 0x80}, 0x1000, 0x2000, 0x3000, 0x4000, 0x0B, 6},              // LEAX ,X+ leaves X unchanged
        {{0x31, 0x80}, 0x1001, 0x1000, 0x3000, 0x4000, 0x0B, 6},              // LEAY ,X+
        {{0x30, 0x89, 0xF0, 0x00}, 0x0000, 0x2000, 0x3000, 0x4000, 0x0F, 8},  // LEAX -$1000,X: Z set
        {{0x31, 0x21}, 0x1000, 0x2001, 0x3000, 0x4000, 0x0B, 5},              // LEAY 1,Y: Z cleared
        {{0x32, 0x7F}, 0x1000, 0x2000, 0x3000, 0x3FFF, 0x0F, 5},              // LEAS -1,S: no flags
        {{0x33, 0xC8, 0xD0}, 0x1000, 0x2000, 0x2FD0, 0x4000, 0x0F, 5},        // LEAU -48,U: no flags
        {{0x33, 0xC9, 0xD0, 0x00}, 0x1000, 0x2000, 0x0000, 0x4000, 0x0F, 8},  // LEAU -$3000,U
        {{0x32, 0xE9, 0xC0, 0x00}, 0x1000, 0x2000, 0x3000, 0x0000, 0x0F, 8},  // LEAS -$4000,S
        {{0x30, 0x83}, 0x0FFE, 0x2000, 0x3000, 0x4000, 0x0B, 7},              // LEAX ,--X
    };
    for (const Case& c : cases) {
        fresh_cpu();
        cpu.X = 0x1000;
        cpu.Y = 0x2000;
        cpu.U = 0x3000;
        cpu.S = 0x4000;
        cpu.CC = 0x0F;
        EXPECT_EQ(step_at(origin, c.bytes), c.cycles);
        EXPECT_EQ(cpu.X, c.x);
        EXPECT_EQ(cpu.Y, c.y);
        EXPECT_EQ(cpu.U, c.u);
        EXPECT_EQ(cpu.S, c.s);
        EXPECT_EQ(cpu.CC, c.cc_out);
        // The instruction only computes an address, so nothing may be written there.
        EXPECT_TRUE(logged_writes().empty());
    }
}

TEST(Misc, AndccOrccNop) {
    fresh_cpu();
    cpu.CC = 0x00;
    EXPECT_EQ(step_at(origin, {0x1A, 0x50}), 3);  // ORCC #$50
    EXPECT_EQ(cpu.CC, 0x50);
    cpu.CC = 0xFF;
    EXPECT_EQ(step_at(origin, {0x1C, 0xAF}), 3);  // ANDCC #$AF
    EXPECT_EQ(cpu.CC, 0xAF);
    fill_registers();
    CpuState before = cpu;
    EXPECT_EQ(step_at(origin, {0x12}), 2);        // NOP
    // PC is the one difference allowed, and it moves by the single instruction byte.
    before.PC = origin + 1;
    EXPECT_TRUE(same_registers(cpu, before));
}

// $01 takes a direct-page operand byte and does nothing else.
TEST(Misc, Opcode01IsAThreeCycleNoOperation) {
    fresh_cpu();
    fill_registers();
    cpu.CC = 0x2B;
    CpuState before = cpu;
    EXPECT_EQ(step_at(origin, {0x01, 0x42}), 3);
    before.PC = origin + 2;
    EXPECT_TRUE(same_registers(cpu, before)) << registers_text(cpu);
    // The address is formed from DP ($77) and the operand byte, yet the log below shows that
    // memory there is not accessed.
    EXPECT_EQ(cpu.direct_address, 0x7742);
    std::vector<MemoryAccess> log = {logged_read(origin, 0x01), logged_read(origin + 1, 0x42)};
    EXPECT_EQ(flat_memory_log, log);
}

}  // namespace
