// Branches, jumps and calls, stack transfers, register transfers, the
// interrupt entries and the software interrupts.
#include <gtest/gtest.h>

#include "cpu_test_support.h"

namespace {

// Runs single 6809 instructions and interrupt entries on the one global cpu and checks what they
// leave behind: registers, the cycle count returned, and the reads and writes in flat_memory_log.
// A typical test resets with fresh_cpu, sets the registers it needs, places bytes and runs them
// with step_at, then compares the result with literals or with a small model such as branch_taken
// or transfer_value. The register values from set_stack_test_registers, the frame built by
// full_frame and the handlers set by set_vectors belong together, so the interrupt tests can
// predict each stacked byte. State carries over from one step to the next inside a test, so the
// order of setup and steps matters.
constexpr uint16_t origin = 0x4000;

// The branch conditions as the 6809 defines them, by low nibble of the opcode.
bool branch_taken(int code, uint8_t cc) {
    // Converting to bool reduces each masked bit to 0 or 1. Without that, n == v would compare 8
    // with 2 and fail even when both flags are set.
    bool n = cc & CC_N, z = cc & CC_Z, v = cc & CC_V, c = cc & CC_C;
    switch (code) {
    case 0x0: return true;
    case 0x1: return false;
    case 0x2: return !c && !z;
    case 0x3: return c || z;
    case 0x4: return !c;
    case 0x5: return c;
    case 0x6: return !z;
    case 0x7: return z;
    case 0x8: return !v;
    case 0x9: return v;
    case 0xA: return !n;
    case 0xB: return n;
    case 0xC: return n == v;
    case 0xD: return n != v;
    case 0xE: return !z && n == v;
    // Only code $F gets here as long as callers pass 0 to 15. It is the exact opposite of case $E,
    // so every even code and the odd one after it are complements.
    default: return z || n != v;
    }
}

// Every CC value that matters to a branch, with the other bits varied too.
std::vector<uint8_t> branch_cc_values() {
    std::vector<uint8_t> values;
    for (int nzvc = 0; nzvc < 16; ++nzvc) {
        values.push_back(static_cast<uint8_t>(nzvc));
        values.push_back(static_cast<uint8_t>(nzvc | 0xF0));
    }
    return values;
}

}  // namespace

TEST(Branch, ShortBranchesOnEveryConditionCodeValue) {
    for (int code = 0; code < 16; ++code) {
        for (uint8_t cc : branch_cc_values()) {
            // One forward and one backward displacement. From the next instruction at $4002, $10
            // leads to $4012, and $F0 is -16 and leads to $3FF2.
            for (uint8_t offset : {0x10, 0xF0}) {
                SCOPED_TRACE(testing::Message() << "opcode $2" << std::hex << code << " CC $" << int(cc));
                fresh_cpu();
                fill_registers();
                cpu.CC = cc;
                // Taken after CC is set, so the comparison at the end also proves that the branch
                // leaves the flags alone.
                CpuState before = cpu;
                uint8_t op = static_cast<uint8_t>(0x20 + code);
                EXPECT_EQ(step_at(origin, {op, offset}), 3);
                bool taken = branch_taken(code, cc);
                // The displacement counts from the byte after the two-byte instruction. The int8_t
                // cast sign-extends it; without the cast $F0 would add 240.
                uint16_t target = static_cast<uint16_t>(origin + 2 + static_cast<int8_t>(offset));
                EXPECT_EQ(cpu.PC, taken ? target : origin + 2);
                // Only a branch that branches reads its offset.
                std::vector<MemoryAccess> log = {logged_read(origin, op)};
                if (taken) log.push_back(logged_read(origin + 1, offset));
                EXPECT_EQ(flat_memory_log, log);
                // PC has been checked already, so it is copied across to let the comparison cover
                // the remaining registers.
                before.PC = cpu.PC;
                EXPECT_TRUE(same_registers(cpu, before));
            }
        }
    }
}

TEST(Branch, LongBranchesOnEveryConditionCodeValue) {
    // Starts at 1 because the unconditional long branch has its own one-byte opcode, $16, and its
    // own timing. It is tested in AlwaysAndNeverLongForms.
    for (int code = 1; code < 16; ++code) {
        for (uint8_t cc : branch_cc_values()) {
            SCOPED_TRACE(testing::Message() << "opcode $10 $2" << std::hex << code << " CC $" << int(cc));
            fresh_cpu();
            cpu.CC = cc;
            uint8_t op = static_cast<uint8_t>(0x20 + code);
            bool taken = branch_taken(code, cc);
            // A long conditional branch costs one cycle more when taken. Code 1 never branches, so
            // it always expects 5.
            EXPECT_EQ(step_at(origin, {0x10, op, 0xF1, 0x00}), taken ? 6 : 5);
            // The sum is computed as int and reaches $13104, so the cast is needed to bring it
            // back to $3104. That is the same as going back $0F00 from $4004.
            EXPECT_EQ(cpu.PC, taken ? uint16_t(origin + 4 + 0xF100) : origin + 4);
            std::vector<MemoryAccess> log = {logged_read(origin, 0x10), logged_read(origin + 1, op)};
            if (taken) {
                log.push_back(logged_read(origin + 2, 0xF1));
                log.push_back(logged_read(origin + 3, 0x00));
            }
            EXPECT_EQ(flat_memory_log, log);
            EXPECT_EQ(cpu.CC, cc);
        }
    }
}

TEST(Branch, ConditionPairsAreComplementary) {
    for (int cc = 0; cc < 256; ++cc) {
        // Walks the eight even/odd opcode pairs. Exactly one of each pair must branch for every
        // possible CC, which checks the conditions without relying on branch_taken.
        for (int code = 0; code < 16; code += 2) {
            bool first, second;
            fresh_cpu(false);
            cpu.CC = static_cast<uint8_t>(cc);
            step_at(origin, {uint8_t(0x20 + code), 0x10});
            // Taken is recognised by PC having left the fall-through address. This works only
            // because the offset $10 is not zero; a zero offset would make both outcomes end at
            // $4002.
            first = cpu.PC != origin + 2;
            fresh_cpu(false);
            cpu.CC = static_cast<uint8_t>(cc);
            step_at(origin, {uint8_t(0x21 + code), 0x10});
            second = cpu.PC != origin + 2;
            EXPECT_NE(first, second) << "codes " << code << "/" << code + 1 << " CC " << cc;
        }
    }
}

TEST(Branch, SignedAndUnsignedExamples) {
    // The outcomes here are written out by hand instead of coming from branch_taken, so a mistake
    // in that model can't hide one in the CPU.
    struct Case {
        uint8_t op, cc;
        bool taken;
    };
    const Case cases[] = {
        {0x23, CC_C | CC_Z, true},   // BLS with C and Z set
        {0x22, CC_C | CC_Z, false},  // BHI
        {0x2F, CC_Z | CC_V, true},   // BLE with Z, V set, N clear
        {0x2F, CC_N | CC_Z, true},   // BLE with N, Z set, V clear
        {0x2E, CC_Z | CC_V, false},  // BGT
        {0x2E, CC_N | CC_Z, false},
        {0x2C, CC_N | CC_V, true},   // BGE when N equals V
        {0x2D, CC_N, true},          // BLT when N differs from V
    };
    for (const Case& c : cases) {
        fresh_cpu();
        cpu.CC = c.cc;
        step_at(origin, {c.op, 0x20});
        EXPECT_EQ(cpu.PC, c.taken ? origin + 0x22 : origin + 2) << std::hex << int(c.op) << " " << int(c.cc);
    }
}

TEST(Branch, AlwaysAndNeverLongForms) {
    fresh_cpu();
    EXPECT_EQ(step_at(origin, {0x16, 0x80, 0x00}), 5);  // LBRA
    // This form has a single opcode byte, so the offset counts from $4003 and the target is $C003.
    // The prefixed long branches count from four bytes on.
    EXPECT_EQ(cpu.PC, uint16_t(origin + 3 + 0x8000));
    EXPECT_EQ(flat_memory_log.size(), 3u);
    EXPECT_EQ(step_at(origin, {0x10, 0x21, 0x80, 0x00}), 5);  // LBRN reads no offset
    EXPECT_EQ(cpu.PC, origin + 4);
    // Two reads, the prefix and the opcode. The count also shows that the log holds just the
    // latest step_at, not the LBRA before it.
    EXPECT_EQ(flat_memory_log.size(), 2u);
    EXPECT_EQ(step_at(0xFFF0, {0x20, 0x20}), 3);  // BRA wraps past $FFFF
    // $FFF0 + 2 + $20 is $10012, which PC keeps as $0012.
    EXPECT_EQ(cpu.PC, 0x0012);
}

TEST(Branch, LongBranchEqualNotTakenAndTaken) {
    fresh_cpu();
    cpu.CC = 0;
    EXPECT_EQ(step_at(origin, {0x10, 0x27, 0x01, 0x00}), 5);
    EXPECT_EQ(cpu.PC, origin + 4);
    // The same bytes run again from the same address with only Z changed, so the extra cycle and
    // the jump to $4104 come from the flag alone.
    cpu.CC = CC_Z;
    EXPECT_EQ(step_at(origin, {0x10, 0x27, 0x01, 0x00}), 6);
    EXPECT_EQ(cpu.PC, origin + 4 + 0x100);
}

// ---------------------------------------------------------------------------

TEST(Call, JumpsAndSubroutineCalls) {
    // Jumps and calls share one table because they compute the target in the same way and differ
    // in whether a return address goes on the S stack.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int cycles;
        uint16_t target;
        bool pushes;
        // Address of the byte after the whole instruction, so it depends on the length: $4002 for
        // a two-byte JSR, $4004 with a 16-bit index offset. It is 0 and not looked at when pushes
        // is false.
        uint16_t return_address;
    };
    // DP = $12, X = $5000, memory at $5000 holds the pointer $6789.
    const std::vector<Case> cases = {
        {"JMP direct", {0x0E, 0x34}, 3, 0x1234, false, 0},
        {"JMP indexed", {0x6E, 0x84}, 3, 0x5000, false, 0},
        {"JMP indexed indirect", {0x6E, 0x94}, 6, 0x6789, false, 0},
        {"JMP extended", {0x7E, 0x23, 0x45}, 4, 0x2345, false, 0},
        {"JSR direct", {0x9D, 0x34}, 7, 0x1234, true, origin + 2},
        {"JSR indexed", {0xAD, 0x84}, 7, 0x5000, true, origin + 2},
        {"JSR indexed off16", {0xAD, 0x89, 0x01, 0x00}, 11, 0x5100, true, origin + 4},
        {"JSR indexed indirect", {0xAD, 0x94}, 10, 0x6789, true, origin + 2},
        {"JSR extended", {0xBD, 0x23, 0x45}, 8, 0x2345, true, origin + 3},
        {"BSR forward", {0x8D, 0x10}, 7, origin + 0x12, true, origin + 2},
        {"BSR backward", {0x8D, 0xFE}, 7, origin, true, origin + 2},
        {"LBSR", {0x17, 0x10, 0x00}, 9, origin + 0x1003, true, origin + 3},
        {"LBSR backward", {0x17, 0xFF, 0xFD}, 9, origin, true, origin + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_cpu();
        cpu.set_DP(0x12);
        cpu.X = 0x5000;
        cpu.S = 0x8000;
        // Only the indirect rows go through this pointer. The plain indexed rows must end at $5000
        // itself, so the two modes can't be confused.
        flat_memory_set_word(0x5000, 0x6789);
        EXPECT_EQ(step_at(origin, c.bytes), c.cycles);
        EXPECT_EQ(cpu.PC, c.target);
        auto writes = logged_writes();
        if (c.pushes) {
            // Two bytes below $8000. The low byte goes to $7FFF first and the high byte to $7FFE,
            // which leaves the address high byte first in memory, as RTS reads it back.
            EXPECT_EQ(cpu.S, 0x7FFE);
            std::vector<MemoryAccess> expected = {logged_write(0x7FFF, uint8_t(c.return_address)),
                                                  logged_write(0x7FFE, uint8_t(c.return_address >> 8))};
            EXPECT_EQ(writes, expected);
            // The pushes come after all operand reads.
            EXPECT_EQ(flat_memory_log.back(), expected.back());
        } else {
            // A jump must leave S and memory as they were, so a stray push shows up in either
            // check.
            EXPECT_EQ(cpu.S, 0x8000);
            EXPECT_TRUE(writes.empty());
        }
    }
}

TEST(Call, BsrParksItsOffsetInTheDirectAddress) {
    fresh_cpu();
    cpu.set_DP(0x12);
    cpu.S = 0x8000;
    step_at(origin, {0x8D, 0x5A});
    // DP is the high byte of direct_address, so the offset $5A lands in the low byte under the
    // page $12. Storing the offset as a full 16-bit value would wipe DP.
    EXPECT_EQ(cpu.direct_address, 0x125A);
    EXPECT_EQ(cpu.DP(), 0x12);
}

TEST(Call, ReturnFromSubroutine) {
    fresh_cpu();
    cpu.S = 0x7FFE;
    flat_memory_set_word(0x7FFE, 0x2468);
    EXPECT_EQ(step_at(origin, {0x39}), 5);
    EXPECT_EQ(cpu.PC, 0x2468);
    // The pull reads the high byte at $7FFE, then the low byte at $7FFF, and moves S up past both.
    // This is the mirror image of the push made by a call.
    EXPECT_EQ(cpu.S, 0x8000);
    std::vector<MemoryAccess> log = {logged_read(origin, 0x39), logged_read(0x7FFE, 0x24),
                                     logged_read(0x7FFF, 0x68)};
    EXPECT_EQ(flat_memory_log, log);
}

// ---------------------------------------------------------------------------

namespace {

// Gives every register byte a different value, so a swapped or misplaced byte in a stack frame is
// visible. S is left out, and callers set it themselves. full_frame repeats these values
// literally, so a change here must be made there too.
void set_stack_test_registers() {
    cpu.PC = origin;
    cpu.U = 0x3344;
    cpu.Y = 0x5566;
    cpu.X = 0x7788;
    cpu.set_DP(0x99);
    cpu.D = 0xAABB;
    cpu.CC = 0xCC;
}

}  // namespace

TEST(Stack, PushAllOnS) {
    fresh_cpu();
    set_stack_test_registers();
    cpu.S = 0x8000;
    // Five cycles plus one for each byte moved: 5 + 12 = 17. Bit 6 of the mask means U here, since
    // S is the pointer in use.
    EXPECT_EQ(step_at(origin, {0x34, 0xFF}), 17);
    EXPECT_EQ(cpu.S, 0x8000 - 12);
    // Bit 7 to bit 0, each 16-bit register low byte first.
    std::vector<MemoryAccess> writes = {
        logged_write(0x7FFF, 0x02), logged_write(0x7FFE, 0x40),  // PC after the instruction
        logged_write(0x7FFD, 0x44), logged_write(0x7FFC, 0x33),  // U
        logged_write(0x7FFB, 0x66), logged_write(0x7FFA, 0x55),  // Y
        logged_write(0x7FF9, 0x88), logged_write(0x7FF8, 0x77),  // X
        logged_write(0x7FF7, 0x99),                              // DP
        logged_write(0x7FF6, 0xBB),                              // B
        logged_write(0x7FF5, 0xAA),                              // A
        logged_write(0x7FF4, 0xCC),                              // CC
    };
    EXPECT_EQ(logged_writes(), writes);
}

TEST(Stack, PullAllFromS) {
    fresh_cpu();
    cpu.S = 0x7FF4;
    // Ascending bytes make each register show which address it was filled from, for example X from
    // the fifth and sixth bytes.
    flat_memory_load(0x7FF4, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C});
    EXPECT_EQ(step_at(origin, {0x35, 0xFF}), 17);
    EXPECT_EQ(cpu.CC, 0x01);
    EXPECT_EQ(cpu.A(), 0x02);
    EXPECT_EQ(cpu.B(), 0x03);
    EXPECT_EQ(cpu.DP(), 0x04);
    EXPECT_EQ(cpu.X, 0x0506);
    EXPECT_EQ(cpu.Y, 0x0708);
    EXPECT_EQ(cpu.U, 0x090A);
    EXPECT_EQ(cpu.PC, 0x0B0C);
    EXPECT_EQ(cpu.S, 0x8000);
    std::vector<MemoryAccess> log = {logged_read(origin, 0x35), logged_read(origin + 1, 0xFF)};
    // Memory must be read strictly upwards, once per byte. PC comes last, from $7FFE and $7FFF,
    // the reverse of the push order.
    for (uint16_t a = 0x7FF4; a < 0x8000; ++a) log.push_back(logged_read(a, flat_memory[a]));
    EXPECT_EQ(flat_memory_log, log);
}

TEST(Stack, UserStackTransfersTheHardwareStackPointer) {
    fresh_cpu();
    set_stack_test_registers();
    cpu.S = 0x1234;
    cpu.U = 0x8000;
    EXPECT_EQ(step_at(origin, {0x36, 0x40}), 7);  // PSHU S
    EXPECT_EQ(cpu.U, 0x7FFE);
    EXPECT_EQ(flat_memory_word(0x7FFE), 0x1234);
    // Clears S so that the value seen after the pull can only have come from memory. U is not
    // reset, so PULU starts where PSHU stopped.
    cpu.S = 0;
    EXPECT_EQ(step_at(origin, {0x37, 0x40}), 7);  // PULU S
    EXPECT_EQ(cpu.S, 0x1234);
    EXPECT_EQ(cpu.U, 0x8000);
}

TEST(Stack, CyclesAndBytesPerMaskBit) {
    struct Case {
        uint8_t mask;
        // One byte for each of bits 0 to 3 and two for each of bits 4 to 7. Mask $36 picks A, B, X
        // and Y, which makes 1 + 1 + 2 + 2 = 6.
        int bytes;
    };
    const Case cases[] = {{0x00, 0}, {0x01, 1}, {0x02, 1}, {0x04, 1}, {0x08, 1}, {0x10, 2},
                          {0x20, 2}, {0x40, 2}, {0x80, 2}, {0x06, 2}, {0x36, 6}, {0x7F, 10}};
    for (const Case& c : cases) {
        for (uint8_t op : {0x34, 0x35, 0x36, 0x37}) {
            fresh_cpu();
            cpu.S = 0x8000;
            cpu.U = 0x9000;
            // Holds for an empty mask as well: nothing moves and the instruction still takes 5
            // cycles.
            EXPECT_EQ(step_at(origin, {op, c.mask}), 5 + c.bytes) << std::hex << int(op) << " " << int(c.mask);
            // Selects the pointer that the opcode uses and the direction it should go. Pushes
            // lower the pointer and pulls raise it, so all four differences come out as a positive
            // byte count.
            int moved = op == 0x34 ? 0x8000 - cpu.S : op == 0x35 ? cpu.S - 0x8000 : op == 0x36 ? 0x9000 - cpu.U
                                                                                                : cpu.U - 0x9000;
            EXPECT_EQ(moved, c.bytes);
        }
    }
}

TEST(Stack, PushAndPullWrapAroundZero) {
    fresh_cpu();
    // The pointer is decremented before each write, so from 0 the first byte goes to $FFFF and the
    // second to $FFFE. Address 0 itself is not written.
    cpu.S = 0x0000;
    cpu.X = 0xABCD;
    EXPECT_EQ(step_at(origin, {0x34, 0x10}), 7);  // PSHS X
    EXPECT_EQ(cpu.S, 0xFFFE);
    std::vector<MemoryAccess> writes = {logged_write(0xFFFF, 0xCD), logged_write(0xFFFE, 0xAB)};
    EXPECT_EQ(logged_writes(), writes);
    // Splits the pulled word across the wrap: the high byte comes from $FFFF, the low byte from
    // $0000, and S ends at 1.
    cpu.S = 0xFFFF;
    flat_memory[0xFFFF] = 0x12;
    flat_memory[0x0000] = 0x34;
    EXPECT_EQ(step_at(origin, {0x35, 0x20}), 7);  // PULS Y
    EXPECT_EQ(cpu.Y, 0x1234);
    EXPECT_EQ(cpu.S, 0x0001);
}

TEST(Stack, PullingCcAndPcTakesEffect) {
    fresh_cpu();
    cpu.S = 0x7000;
    flat_memory_load(0x7000, {0xD5, 0x12, 0x34});
    // Mask $81 moves 1 + 2 bytes, hence 5 + 3 cycles. The pulled CC has E set, yet nothing further
    // is pulled, because here the mask decides and not E as in RTI.
    EXPECT_EQ(step_at(origin, {0x35, 0x81}), 8);  // PULS CC,PC
    EXPECT_EQ(cpu.CC, 0xD5);
    EXPECT_EQ(cpu.PC, 0x1234);
}

// ---------------------------------------------------------------------------

namespace {

// Reads the register that a TFR/EXG code names, with 8-bit ones widened by zeros. The default
// stands for code 11 only, so callers must first rule out codes such as 6 or 12 with wide and
// narrow, or they would get DP.
uint16_t transfer_value(const CpuState& s, int code) {
    switch (code) {
    case 0: return s.D;
    case 1: return s.X;
    case 2: return s.Y;
    case 3: return s.U;
    case 4: return s.S;
    case 5: return s.PC;
    case 8: return s.A();
    case 9: return s.B();
    case 10: return s.CC;
    default: return s.DP();
    }
}

// Counterpart of transfer_value with the same numbering, and the same need to filter codes first.
// The 8-bit cases go through setters or a cast, so setting A leaves B as it was.
void set_transfer_value(CpuState& s, int code, uint16_t v) {
    switch (code) {
    case 0: s.D = v; break;
    case 1: s.X = v; break;
    case 2: s.Y = v; break;
    case 3: s.U = v; break;
    case 4: s.S = v; break;
    case 5: s.PC = v; break;
    case 8: s.set_A(uint8_t(v)); break;
    case 9: s.set_B(uint8_t(v)); break;
    case 10: s.CC = uint8_t(v); break;
    default: s.set_DP(uint8_t(v)); break;
    }
}

// Codes 0 to 5 are the 16-bit registers and 8 to 11 the 8-bit ones. Codes 6, 7 and 12 to 15 fail
// both tests and so count as no register.
bool wide(int code) { return code <= 5; }
bool narrow(int code) { return code >= 8 && code <= 11; }

}  // namespace

TEST(Transfer, EveryPostByteOfTfrAndExg) {
    for (uint8_t op : {0x1F, 0x1E}) {
        for (int post = 0; post < 256; ++post) {
            SCOPED_TRACE(testing::Message() << (op == 0x1F ? "TFR $" : "EXG $") << std::hex << post);
            fresh_cpu();
            fill_registers();
            cpu.CC = 0x2A;
            CpuState expected = cpu;
            // Must come before the transfer is modelled: code 5 as a source reads PC as it stands
            // after the instruction, and as a destination it replaces this value.
            expected.PC = origin + 2;
            int r1 = post >> 4, r2 = post & 15;
            // A transfer happens only between two different registers of the same size. Mixed
            // sizes and unassigned codes are expected to change nothing but PC, while still
            // costing the full cycles.
            if (r1 != r2 && ((wide(r1) && wide(r2)) || (narrow(r1) && narrow(r2)))) {
                // Both values are fetched before either register is written. Otherwise an exchange
                // would copy the first value back onto itself.
                uint16_t v1 = transfer_value(expected, r1), v2 = transfer_value(expected, r2);
                set_transfer_value(expected, r2, v1);
                if (op == 0x1E) set_transfer_value(expected, r1, v2);
            }
            EXPECT_EQ(step_at(origin, {op, uint8_t(post)}), op == 0x1F ? 6 : 8);
            EXPECT_TRUE(same_registers(cpu, expected)) << registers_text(cpu) << " want " << registers_text(expected);
            // Just the opcode and the post byte are read; a register transfer touches no other
            // memory.
            EXPECT_EQ(flat_memory_log.size(), 2u);
        }
    }
}

TEST(Transfer, Examples) {
    struct Case {
        uint8_t op, post;
        // Each row lists all five results, including those that should keep their starting value,
        // so a transfer that reaches the wrong register fails as well.
        uint16_t pc, x, d;
        uint8_t cc, dp;
    };
    // Start: X=$1111 D=$5566 DP=$77 CC=$2A.
    const Case cases[] = {
        {0x1F, 0x81, origin + 2, 0x1111, 0x5566, 0x2A, 0x77},  // TFR A,X: nothing
        {0x1E, 0x81, origin + 2, 0x1111, 0x5566, 0x2A, 0x77},  // EXG A,X: nothing
        {0x1E, 0x89, origin + 2, 0x1111, 0x6655, 0x2A, 0x77},  // EXG A,B
        {0x1F, 0x8A, origin + 2, 0x1111, 0x5566, 0x55, 0x77},  // TFR A,CC loads all of CC
        {0x1F, 0x15, 0x1111, 0x1111, 0x5566, 0x2A, 0x77},      // TFR X,PC jumps
        {0x1E, 0x51, 0x1111, origin + 2, 0x5566, 0x2A, 0x77},  // EXG PC,X
        {0x1F, 0xB9, origin + 2, 0x1111, 0x5577, 0x2A, 0x77},  // TFR DP,B
        {0x1F, 0x9B, origin + 2, 0x1111, 0x5566, 0x2A, 0x66},  // TFR B,DP
        {0x1F, 0x10, origin + 2, 0x1111, 0x1111, 0x2A, 0x77},  // TFR X,D
        {0x1F, 0x16, origin + 2, 0x1111, 0x5566, 0x2A, 0x77},  // code 6: nothing
        {0x1E, 0xCD, origin + 2, 0x1111, 0x5566, 0x2A, 0x77},  // codes $C/$D: nothing
    };
    for (const Case& c : cases) {
        fresh_cpu();
        fill_registers();
        cpu.CC = 0x2A;
        step_at(origin, {c.op, c.post});
        EXPECT_EQ(cpu.PC, c.pc) << std::hex << int(c.op) << " " << int(c.post);
        EXPECT_EQ(cpu.X, c.x) << std::hex << int(c.op) << " " << int(c.post);
        EXPECT_EQ(cpu.D, c.d) << std::hex << int(c.op) << " " << int(c.post);
        EXPECT_EQ(cpu.CC, c.cc) << std::hex << int(c.op) << " " << int(c.post);
        EXPECT_EQ(cpu.DP(), c.dp) << std::hex << int(c.op) << " " << int(c.post);
    }
}

// The DP set by TFR is the page of the next direct-mode operand.
TEST(Transfer, DirectPageFollowsDp) {
    fresh_cpu();
    cpu.set_A(0x21);
    step_at(origin, {0x1F, 0x8B});  // TFR A,DP
    // The second step uses the DP left by the first, so the operand $80 resolves to $2180. The
    // byte is put there beforehand for LDB to find.
    flat_memory[0x2180] = 0x5C;
    step_at(origin, {0xD6, 0x80});  // LDB <$80
    EXPECT_EQ(cpu.B(), 0x5C);
    EXPECT_EQ(cpu.direct_address, 0x2180);
}

// ---------------------------------------------------------------------------

namespace {

// The twelve bytes of a full frame from the lowest address up.
std::vector<uint8_t> full_frame(uint8_t cc, uint16_t pc) {
    // Order from low to high: CC, A, B, DP, X, Y, U, PC. Only CC and PC vary between tests; the
    // fixed bytes are those of set_stack_test_registers.
    return {cc, 0xAA, 0xBB, 0x99, 0x77, 0x88, 0x55, 0x66, 0x33, 0x44, uint8_t(pc >> 8), uint8_t(pc)};
}

// Reads the memory array directly, so it adds nothing to flat_memory_log and can be called before
// the log is checked. The cast makes addresses wrap to 0 after $FFFF.
std::vector<uint8_t> memory_at(uint16_t address, size_t n) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < n; ++i) bytes.push_back(flat_memory[uint16_t(address + i)]);
    return bytes;
}

// Each handler address has the low byte of its vector as its high byte, so $FFF8 leads to $F800.
// PC after an entry therefore tells which vector was used.
void set_vectors() {
    flat_memory_set_word(0xFFF2, 0xF200);
    flat_memory_set_word(0xFFF4, 0xF400);
    flat_memory_set_word(0xFFF6, 0xF600);
    flat_memory_set_word(0xFFF8, 0xF800);
    flat_memory_set_word(0xFFFA, 0xFA00);
    flat_memory_set_word(0xFFFC, 0xFC00);
}

}  // namespace

TEST(Interrupt, IrqStacksEverythingAndMasksIrq) {
    for (uint8_t cc : {0x00, 0x40, 0x2F}) {
        fresh_cpu();
        set_vectors();
        set_stack_test_registers();
        cpu.CC = cc;
        cpu.S = 0x8000;
        flat_memory_log.clear();
        cpu_irq();
        EXPECT_EQ(cpu.S, 0x8000 - 12);
        EXPECT_EQ(memory_at(0x7FF4, 12), full_frame(uint8_t(cc | CC_E), origin));
        EXPECT_EQ(cpu.CC, cc | CC_E | CC_I);  // F as it was
        EXPECT_EQ(cpu.PC, 0xF800);
        // ASSERT rather than EXPECT, because the lines below index the log up to 13 and must not
        // run on a shorter one. The 14 entries are twelve pushes and two vector reads.
        ASSERT_EQ(flat_memory_log.size(), 14u);
        EXPECT_EQ(flat_memory_log[0], logged_write(0x7FFF, uint8_t(origin)));
        EXPECT_EQ(flat_memory_log[11], logged_write(0x7FF4, uint8_t(cc | CC_E)));
        EXPECT_EQ(flat_memory_log[12], logged_read(0xFFF8, 0xF8));
        EXPECT_EQ(flat_memory_log[13], logged_read(0xFFF9, 0x00));
    }
}

TEST(Interrupt, IrqWhileMaskedIsLost) {
    fresh_cpu();
    set_vectors();
    fill_registers();
    cpu.CC = CC_I;
    cpu.PC = origin;
    auto memory_before = flat_memory;
    CpuState before = cpu;
    cpu_irq();
    EXPECT_TRUE(same_registers(cpu, before));
    EXPECT_TRUE(flat_memory_log.empty());
    EXPECT_TRUE(flat_memory == memory_before);
    // Clearing I afterwards does not bring it back.
    flat_memory_load(origin, {0x1C, 0xEF, 0x12});  // ANDCC #$EF ; NOP
    EXPECT_EQ(cpu_step(), 3);
    EXPECT_EQ(cpu_step(), 2);
    EXPECT_EQ(cpu.PC, origin + 3);
    EXPECT_EQ(cpu.S, before.S);
}

TEST(Interrupt, FirqStacksPcAndCc) {
    fresh_cpu();
    set_vectors();
    set_stack_test_registers();
    cpu.CC = 0x80 | 0x05;  // E set beforehand: the FIRQ clears it
    cpu.S = 0x8000;
    flat_memory_log.clear();
    cpu_firq();
    // Three bytes, PC and CC. The stacked CC is $05, without E, and that is how RTI knows to pull
    // only these three.
    EXPECT_EQ(cpu.S, 0x7FFD);
    std::vector<MemoryAccess> log = {logged_write(0x7FFF, 0x00), logged_write(0x7FFE, 0x40),
                                     logged_write(0x7FFD, 0x05), logged_read(0xFFF6, 0xF6),
                                     logged_read(0xFFF7, 0x00)};
    EXPECT_EQ(flat_memory_log, log);
    EXPECT_EQ(cpu.CC, 0x05 | CC_I | CC_F);
    EXPECT_EQ(cpu.PC, 0xF600);

    // Masked by F.
    CpuState before = cpu;
    flat_memory_log.clear();
    cpu_firq();
    EXPECT_TRUE(same_registers(cpu, before));
    EXPECT_TRUE(flat_memory_log.empty());
}

TEST(Interrupt, SoftwareInterrupts) {
    struct Case {
        std::vector<uint8_t> bytes;
        int cycles;
        uint16_t vector_target;
        // SWI masks both IRQ and FIRQ, while the two prefixed forms leave the mask bits as they
        // found them.
        uint8_t masks_set;
    };
    const Case cases[] = {
        {{0x3F}, 19, 0xFA00, CC_I | CC_F},
        {{0x10, 0x3F}, 20, 0xF400, 0},
        {{0x11, 0x3F}, 20, 0xF200, 0},
    };
    for (const Case& c : cases) {
        for (uint8_t cc : {0x00, 0x50, 0x0F}) {
            fresh_cpu();
            set_vectors();
            set_stack_test_registers();
            cpu.CC = cc;
            cpu.S = 0x8000;
            EXPECT_EQ(step_at(origin, c.bytes), c.cycles);
            // The length of the opcode decides this: $4001 for the one-byte form, $4002 for the
            // prefixed ones.
            uint16_t return_address = static_cast<uint16_t>(origin + c.bytes.size());
            EXPECT_EQ(memory_at(0x7FF4, 12), full_frame(uint8_t(cc | CC_E), return_address));
            EXPECT_EQ(cpu.CC, cc | CC_E | c.masks_set);
            EXPECT_EQ(cpu.PC, c.vector_target);
            EXPECT_EQ(cpu.S, 0x7FF4);
        }
    }
}

TEST(Interrupt, ReturnFromInterrupt) {
    // E clear: CC and PC only, 3 bytes, 7 cycles.
    fresh_cpu();
    fill_registers();
    cpu.S = 0x7FFD;
    // E is bit 7 of the CC byte being pulled. $0F has it clear, so the pull ends after PC and the
    // other registers keep their contents.
    flat_memory_load(0x7FFD, {0x0F, 0x12, 0x34});
    CpuState before = cpu;
    EXPECT_EQ(step_at(origin, {0x3B}), 7);
    EXPECT_EQ(cpu.CC, 0x0F);
    EXPECT_EQ(cpu.PC, 0x1234);
    EXPECT_EQ(cpu.S, 0x8000);
    EXPECT_EQ(cpu.D, before.D);
    EXPECT_EQ(cpu.X, before.X);
    EXPECT_EQ(flat_memory_log.size(), 4u);

    // E set: the whole state, 12 bytes, 16 cycles.
    fresh_cpu();
    cpu.S = 0x7FF4;
    // The same frame that an interrupt entry would push, here with E set in its CC, so RTI goes on
    // through all twelve bytes.
    flat_memory_load(0x7FF4, full_frame(0x80, 0x2468));
    EXPECT_EQ(step_at(origin, {0x3B}), 16);
    EXPECT_EQ(cpu.CC, 0x80);
    EXPECT_EQ(cpu.D, 0xAABB);
    EXPECT_EQ(cpu.DP(), 0x99);
    EXPECT_EQ(cpu.X, 0x7788);
    EXPECT_EQ(cpu.Y, 0x5566);
    EXPECT_EQ(cpu.U, 0x3344);
    EXPECT_EQ(cpu.PC, 0x2468);
    EXPECT_EQ(cpu.S, 0x8000);
    std::vector<MemoryAccess> log = {logged_read(origin, 0x3B)};
    for (uint16_t a = 0x7FF4; a < 0x8000; ++a) log.push_back(logged_read(a, flat_memory[a]));
    EXPECT_EQ(flat_memory_log, log);
}

TEST(Interrupt, IrqThenRtiRestoresTheState) {
    fresh_cpu();
    set_vectors();
    set_stack_test_registers();
    cpu.CC = 0x05;
    cpu.S = 0x8000;
    // Snapshot of the interrupted state. The round trip through stack and RTI must bring it back,
    // including I, which was clear here and set only inside the handler.
    CpuState before = cpu;
    cpu_irq();
    flat_memory[0xF800] = 0x3B;  // RTI
    EXPECT_EQ(cpu_step(), 16);
    // CC therefore comes back as $85 and not $05. E is the one lasting difference.
    before.CC |= CC_E;  // the stacked CC had E set
    EXPECT_TRUE(same_registers(cpu, before)) << registers_text(cpu);
    EXPECT_EQ(cpu.S, 0x8000);
}

TEST(Interrupt, CwaiDoesNotWaitOrPush) {
    fresh_cpu();
    cpu.S = 0x8000;
    cpu.CC = 0x5F;
    flat_memory_load(origin, {0x3C, 0xEF, 0x86, 0x42});  // CWAI #$EF ; LDA #$42
    // Two instructions are to run in sequence, so they are loaded together and PC is set by hand
    // instead of calling step_at for each.
    cpu.PC = origin;
    EXPECT_EQ(cpu_step(), 20);
    // The operand is ANDed in first and E set afterwards: $5F & $EF = $4F, then $CF.
    EXPECT_EQ(cpu.CC, (0x5F & 0xEF) | CC_E);
    EXPECT_EQ(cpu.CC & CC_I, 0);
    EXPECT_EQ(cpu.S, 0x8000);
    EXPECT_TRUE(logged_writes().empty());
    // The very next step already executes LDA, although no interrupt has been raised.
    EXPECT_EQ(cpu_step(), 2);
    EXPECT_EQ(cpu.A(), 0x42);
}

TEST(Interrupt, SyncTakesFourCyclesAndGoesOn) {
    fresh_cpu();
    fill_registers();
    cpu.CC = 0x10;
    CpuState before = cpu;
    // Execution simply moves on to the next byte; apart from PC, no register may change and only
    // the opcode is read.
    EXPECT_EQ(step_at(origin, {0x13}), 4);
    before.PC = origin + 1;
    EXPECT_TRUE(same_registers(cpu, before));
    EXPECT_EQ(flat_memory_log.size(), 1u);
}

TEST(Lifecycle, ProgramStartState) {
    // Puts non-zero values in place first, so that the checks show cpu_init really overwriting
    // them.
    cpu.PC = 0x1234;
    cpu.D = 0x5678;
    cpu.CC = 0xFF;
    cpu_init();
    EXPECT_EQ(cpu.CC, 0x10);
    EXPECT_EQ(cpu.PC, 0);
    EXPECT_EQ(cpu.X, 0);
    EXPECT_EQ(cpu.Y, 0);
    EXPECT_EQ(cpu.U, 0);
    EXPECT_EQ(cpu.S, 0);
    EXPECT_EQ(cpu.D, 0);
    // Covers DP too, which is the high byte of this field.
    EXPECT_EQ(cpu.direct_address, 0);
    EXPECT_EQ(cpu.effective_address, 0);
    EXPECT_EQ(cpu.extra_cycles, 0);
}

TEST(Lifecycle, ByteViewsShareStorage) {
    cpu_init();
    cpu.D = 0x1234;
    EXPECT_EQ(cpu.A(), 0x12);
    EXPECT_EQ(cpu.B(), 0x34);
    // Each setter must replace its own half only: $1234 becomes $AB34 and then $ABCD.
    cpu.set_A(0xAB);
    EXPECT_EQ(cpu.D, 0xAB34);
    cpu.set_B(0xCD);
    EXPECT_EQ(cpu.D, 0xABCD);
    cpu.set_DP(0x9E);
    EXPECT_EQ(cpu.direct_address >> 8, 0x9E);
    // The sharing works in both directions. Whatever stores a whole new direct_address also
    // changes DP, so code that wants to keep the page must keep the high byte.
    cpu.direct_address = 0x4321;
    EXPECT_EQ(cpu.DP(), 0x43);
}
