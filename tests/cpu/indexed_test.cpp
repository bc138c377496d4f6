// Every indexed post-byte: effective address, register update, pointer
// reads, operand bytes and extra cycles, checked through LDA indexed.
#include <gtest/gtest.h>

#include "cpu_test_support.h"

namespace {

// What the address is built on. With none the base is 0, so the 16-bit operand is itself the
// address.
enum class Base { reg, pc, none };
// What is added to the base: b, a and off8 are sign-extended from 8 bits, while d and off16 are
// full 16-bit values whose sum wraps.
enum class Add { none, b, a, d, off8, off16 };

// The expected behaviour of one post-byte with bit 7 set, written out as data so that the test
// does not depend on the executor's own decoding.
struct Form {
    uint8_t low;      // post-byte bits 4-0 (bit 7 set)
    Base base;
    Add add;
    // Unlike after, this change is part of the address: with R = $1234, ,--R addresses $1232,
    // while ,R++ addresses $1234 and then leaves R at $1236.
    int before;       // change of R before the address is formed
    int after;        // change of R after the address is formed
    bool indirect;
    int operand_bytes;
    // Includes the cost of the indirection: ,R++ takes 3 and [,R++] takes 6.
    int extra;
};

// Indexed by post-byte bits 4-0, so the rows must stay in order; bit 4 marks the indirect half.
// Bits 6-5 only pick the register, which lets 32 rows cover 128 post-bytes.
const Form forms[32] = {
    {0x00, Base::reg, Add::none, 0, +1, false, 0, 2},   // ,R+
    {0x01, Base::reg, Add::none, 0, +2, false, 0, 3},   // ,R++
    {0x02, Base::reg, Add::none, -1, 0, false, 0, 2},   // ,-R
    {0x03, Base::reg, Add::none, -2, 0, false, 0, 3},   // ,--R
    {0x04, Base::reg, Add::none, 0, 0, false, 0, 0},    // ,R
    {0x05, Base::reg, Add::b, 0, 0, false, 0, 1},       // B,R
    {0x06, Base::reg, Add::a, 0, 0, false, 0, 1},       // A,R
    {0x07, Base::reg, Add::none, 0, 0, false, 0, 0},    // undefined: ,R
    {0x08, Base::reg, Add::off8, 0, 0, false, 1, 1},    // off8,R
    {0x09, Base::reg, Add::off16, 0, 0, false, 2, 4},   // off16,R
    {0x0A, Base::reg, Add::none, 0, 0, false, 0, 0},    // undefined: ,R
    {0x0B, Base::reg, Add::d, 0, 0, false, 0, 4},       // D,R
    {0x0C, Base::pc, Add::off8, 0, 0, false, 1, 1},     // off8,PCR
    {0x0D, Base::pc, Add::off16, 0, 0, false, 2, 5},    // off16,PCR
    {0x0E, Base::reg, Add::none, 0, 0, false, 0, 0},    // undefined: ,R
    {0x0F, Base::reg, Add::none, 0, 0, false, 0, 0},    // undefined: ,R
    {0x10, Base::reg, Add::none, 0, 0, true, 0, 3},     // undefined: [,R]
    {0x11, Base::reg, Add::none, 0, +2, true, 0, 6},    // [,R++]
    {0x12, Base::reg, Add::none, 0, 0, true, 0, 3},     // undefined: [,R]
    {0x13, Base::reg, Add::none, -2, 0, true, 0, 6},    // [,--R]
    {0x14, Base::reg, Add::none, 0, 0, true, 0, 3},     // [,R]
    {0x15, Base::reg, Add::b, 0, 0, true, 0, 4},        // [B,R]
    {0x16, Base::reg, Add::a, 0, 0, true, 0, 4},        // [A,R]
    {0x17, Base::reg, Add::none, 0, 0, true, 0, 3},     // undefined: [,R]
    {0x18, Base::reg, Add::off8, 0, 0, true, 1, 4},     // [off8,R]
    {0x19, Base::reg, Add::off16, 0, 0, true, 2, 7},    // [off16,R]
    {0x1A, Base::reg, Add::none, 0, 0, true, 0, 3},     // undefined: [,R]
    {0x1B, Base::reg, Add::d, 0, 0, true, 0, 7},        // [D,R]
    {0x1C, Base::pc, Add::off8, 0, 0, true, 1, 4},      // [off8,PCR]
    {0x1D, Base::pc, Add::off16, 0, 0, true, 2, 8},     // [off16,PCR]
    {0x1E, Base::reg, Add::none, 0, 0, true, 0, 3},     // undefined: [,R]
    {0x1F, Base::none, Add::off16, 0, 0, true, 2, 5},   // [off16]
};

constexpr uint16_t origin = 0x6000;
// The same two bytes follow every post-byte. A form with an 8-bit offset consumes the first alone,
// and a form without an operand consumes neither.
constexpr uint8_t offset_hi = 0xFE, offset_lo = 0x10;  // off8 = -2, off16 = $FE10

// A memory pattern in which neighbouring bytes differ.
void fill_pattern() {
    // Consecutive addresses differ by 37, or by 48 across a page boundary (modulo 256), so a read
    // that is off by one returns another value.
    for (unsigned a = 0; a < 0x10000; ++a) flat_memory[a] = static_cast<uint8_t>(a * 37 + (a >> 8) * 11 + 5);
}

// Returns a reference to the live register, so a copy must be taken before the step. The shift
// binds tighter than the mask: $A4 >> 5 is 5, and 5 & 3 is 1, which selects Y.
uint16_t& register_of(uint8_t post) {
    uint16_t* regs[4] = {&cpu.X, &cpu.Y, &cpu.U, &cpu.S};
    return *regs[post >> 5 & 3];
}

void set_index_registers() {
    cpu.X = 0x1234;
    cpu.Y = 0x2345;
    cpu.U = 0x3456;
    cpu.S = 0x4567;
    // Opposite signs expose a swapped accumulator or a missing sign extension. As a whole D makes
    // the sum wrap: $1234 + $F005 gives $0239.
    cpu.D = 0xF005;  // A = -16, B = +5
    cpu.set_DP(0x00);
}

}  // namespace

// For each post-byte the test first predicts the address, registers, cycles and exact order of
// reads, then runs one step and compares. The prediction must come first, because LDA overwrites
// A, which is also an offset.
TEST(Indexed, EveryPostByteThroughLda) {
    for (int post_value = 0; post_value < 256; ++post_value) {
        uint8_t post = static_cast<uint8_t>(post_value);
        SCOPED_TRACE(testing::Message() << "post-byte $" << std::hex << post_value);
        fresh_cpu();
        // Must follow fresh_cpu, which zeroes the memory, and precede the load, which would
        // otherwise be overwritten by the pattern.
        fill_pattern();
        flat_memory_load(origin, {0xA6, post, offset_hi, offset_lo});
        set_index_registers();
        CpuState before = cpu;
        uint16_t r = register_of(post);

        std::vector<MemoryAccess> expected = {logged_read(origin, 0xA6), logged_read(origin + 1, post)};
        uint16_t ea;
        uint16_t r_after = r;
        int extra;
        uint16_t pc_after;
        if (!(post & 0x80)) {
            int offset = post & 0x1F;
            // Sign extension of five bits: $1F becomes 31 - 32 = -1 and $10 becomes -16.
            if (offset & 0x10) offset -= 32;
            ea = static_cast<uint16_t>(r + offset);
            extra = 1;
            pc_after = origin + 2;
        } else {
            const Form& f = forms[post & 0x1F];
            // Catches a row that is out of place in the table.
            ASSERT_EQ(f.low, post & 0x1F);
            // Worked out before the base, because PC-relative offsets count from the end of the
            // instruction: with off8 = -2 the base is $6003 and the address $6001.
            pc_after = static_cast<uint16_t>(origin + 2 + f.operand_bytes);
            if (f.operand_bytes >= 1) expected.push_back(logged_read(origin + 2, offset_hi));
            if (f.operand_bytes == 2) expected.push_back(logged_read(origin + 3, offset_lo));
            uint16_t base_value = 0;
            // Decrements apply before the base is taken; increments are added further down, once
            // the address is fixed.
            r_after = static_cast<uint16_t>(r + f.before);
            if (f.base == Base::reg) base_value = r_after;
            if (f.base == Base::pc) base_value = pc_after;
            int add = 0;
            switch (f.add) {
            case Add::none: break;
            case Add::b: add = static_cast<int8_t>(cpu.B()); break;
            case Add::a: add = static_cast<int8_t>(cpu.A()); break;
            case Add::d: add = cpu.D; break;
            case Add::off8: add = static_cast<int8_t>(offset_hi); break;
            // This is positive, 65040, but the cast to 16 bits below makes it act as -496: $6004 +
            // $FE10 gives $5E14.
            case Add::off16: add = offset_hi << 8 | offset_lo; break;
            }
            uint16_t address = static_cast<uint16_t>(base_value + add);
            r_after = static_cast<uint16_t>(r_after + f.after);
            if (f.indirect) {
                // The pointer is read high byte first, and its second byte wraps from $FFFF to 0.
                // The word it holds becomes the effective address.
                expected.push_back(logged_read(address, flat_memory[address]));
                expected.push_back(logged_read(address + 1, flat_memory[uint16_t(address + 1)]));
                ea = flat_memory_word(address);
            } else {
                ea = address;
            }
            extra = f.extra;
        }
        // The operand read comes last, after all fetches and pointer reads.
        expected.push_back(logged_read(ea, flat_memory[ea]));

        cpu.PC = origin;
        int cycles = cpu_step();
        // 4 is the base count of LDA indexed.
        EXPECT_EQ(cycles, 4 + extra);
        EXPECT_EQ(cpu.extra_cycles, extra);
        EXPECT_EQ(cpu.effective_address, ea);
        EXPECT_EQ(cpu.A(), flat_memory[ea]);
        EXPECT_EQ(cpu.PC, pc_after);
        EXPECT_EQ(flat_memory_log, expected);
        // Only the base register changes (and A, loaded).
        CpuState want = before;
        want.PC = pc_after;
        want.set_A(flat_memory[ea]);
        // Flags are taken from the result, so this test does not judge them.
        want.CC = cpu.CC;
        uint16_t* regs[4] = {&want.X, &want.Y, &want.U, &want.S};
        // Written back only for forms that step the register. For $A1, which is ,Y++, Y goes from
        // $2345 to $2347.
        if (post & 0x80 && (forms[post & 0x1F].before || forms[post & 0x1F].after)) *regs[post >> 5 & 3] = r_after;
        EXPECT_TRUE(same_registers(cpu, want)) << registers_text(cpu) << " want " << registers_text(want);
    }
}

// Fixed results, independent of the computed prediction above. LEAX puts the address itself in X,
// so memory contents play no part.
TEST(Indexed, FiveBitOffsetExamples) {
    struct Case {
        uint8_t post;
        uint16_t ea;
    };
    // The first five rows cover -1, -16, +15, 0 and +1 from X = $1000. The other three repeat -1
    // with Y, U and S: $3F gives $2000 - 1 = $1FFF.
    const Case cases[] = {{0x1F, 0x0FFF}, {0x10, 0x0FF0}, {0x0F, 0x100F}, {0x00, 0x1000}, {0x01, 0x1001},
                          {0x3F, 0x1FFF}, {0x5F, 0x2FFF}, {0x7F, 0x3FFF}};
    for (const Case& c : cases) {
        fresh_cpu();
        cpu.X = 0x1000;
        cpu.Y = 0x2000;
        cpu.U = 0x3000;
        cpu.S = 0x4000;
        EXPECT_EQ(step_at(0x8000, {0x30, c.post}), 5);  // LEAX
        EXPECT_EQ(cpu.X, c.ea) << std::hex << int(c.post);
    }
}

TEST(Indexed, UndefinedFormsActAsPlainRegister) {
    // $84 is the defined ,X and serves as the reference; the others must match it in address,
    // cycles and length.
    for (uint8_t post : {0x84, 0x87, 0x8A, 0x8E, 0x8F}) {
        fresh_cpu();
        cpu.X = 0x1357;
        flat_memory[0x1357] = 0x99;
        EXPECT_EQ(step_at(0x8000, {0xA6, post}), 4) << std::hex << int(post);
        EXPECT_EQ(cpu.A(), 0x99);
        EXPECT_EQ(cpu.X, 0x1357);
        EXPECT_EQ(cpu.PC, 0x8002);
    }
    // The indirect counterpart, with $94 as the defined form. X points at the word $2468, which
    // points at $77, and the indirection costs 3 cycles on top of 4.
    for (uint8_t post : {0x90, 0x92, 0x94, 0x97, 0x9A, 0x9E}) {
        fresh_cpu();
        cpu.X = 0x1357;
        flat_memory_set_word(0x1357, 0x2468);
        flat_memory[0x2468] = 0x77;
        EXPECT_EQ(step_at(0x8000, {0xA6, post}), 7) << std::hex << int(post);
        EXPECT_EQ(cpu.A(), 0x77);
        EXPECT_EQ(cpu.X, 0x1357);
        EXPECT_EQ(cpu.PC, 0x8002);
    }
}

TEST(Indexed, ExtendedIndirectIgnoresRegisterBits) {
    // These differ only in bits 6-5, which select the register in other forms.
    for (uint8_t post : {0x9F, 0xBF, 0xDF, 0xFF}) {
        fresh_cpu();
        // With every register non-zero, adding one by mistake would move the address away from
        // $4000.
        fill_registers();
        flat_memory_set_word(0x4000, 0x5000);
        flat_memory[0x5000] = 0xA5;
        CpuState before = cpu;
        // 4 base cycles plus 5 for [off16].
        EXPECT_EQ(step_at(0x8000, {0xE6, post, 0x40, 0x00}), 9);  // LDB [$4000]
        EXPECT_EQ(cpu.B(), 0xA5);
        before.set_B(0xA5);
        before.CC = cpu.CC;
        before.PC = 0x8004;
        EXPECT_TRUE(same_registers(cpu, before)) << registers_text(cpu);
    }
}

// Addresses and register updates are both taken modulo $10000, in either direction.
TEST(Indexed, AddressArithmeticWraps) {
    struct Case {
        uint16_t x;
        // Matters to the D,X row alone: $FF00 + $0200 = $10100, which wraps to $0100.
        uint16_t d;
        std::vector<uint8_t> post;
        uint16_t ea;
        uint16_t x_after;
    };
    const std::vector<Case> cases = {
        {0xFFFF, 0, {0x01}, 0x0000, 0xFFFF},          // 5-bit +1
        {0x0000, 0, {0x1F}, 0xFFFF, 0x0000},          // 5-bit -1
        {0xFFFF, 0, {0x80}, 0xFFFF, 0x0000},          // ,X+
        {0xFFFF, 0, {0x81}, 0xFFFF, 0x0001},          // ,X++
        {0x0000, 0, {0x82}, 0xFFFF, 0xFFFF},          // ,-X
        {0x0001, 0, {0x83}, 0xFFFF, 0xFFFF},          // ,--X
        {0xFF00, 0x0200, {0x8B}, 0x0100, 0xFF00},     // D,X
        {0xFFF0, 0, {0x89, 0x00, 0x20}, 0x0010, 0xFFF0},  // off16,X
        {0x0005, 0, {0x88, 0xF0}, 0xFFF5, 0x0005},        // off8,X negative
    };
    for (const Case& c : cases) {
        fresh_cpu();
        cpu.X = c.x;
        cpu.D = c.d;
        // The address goes to Y, so X shows nothing but the update made by the post-byte.
        step_at(0x8000, joined({0x31}, c.post));  // LEAY
        EXPECT_EQ(cpu.Y, c.ea) << std::hex << int(c.post[0]);
        EXPECT_EQ(cpu.X, c.x_after) << std::hex << int(c.post[0]);
    }
}

// Every indexed opcode adds the post-byte's extra cycles to its base count.
TEST(Indexed, ExtraCyclesAddToEveryIndexedOpcode) {
    struct Page {
        std::vector<uint8_t> prefix;
        std::vector<uint8_t> ops;
    };
    std::vector<uint8_t> page0;
    for (int op = 0x30; op <= 0x33; ++op) page0.push_back(uint8_t(op));
    // The gaps in this row, such as $61 and $65, are opcodes without a defined instruction.
    for (int op : {0x60, 0x63, 0x64, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6C, 0x6D, 0x6E, 0x6F}) page0.push_back(uint8_t(op));
    for (int op = 0xA0; op <= 0xAF; ++op) page0.push_back(uint8_t(op));
    for (int op = 0xE0; op <= 0xEF; ++op) page0.push_back(uint8_t(op));
    const Page pages[] = {
        {{}, page0},
        {{0x10}, {0xA3, 0xAC, 0xAE, 0xAF, 0xEE, 0xEF}},
        {{0x11}, {0xA3, 0xAC}},
    };
    for (const Page& page : pages) {
        for (uint8_t op : page.ops) {
            int cycles[2];
            // Both runs use the same bytes after the post-byte; ,X leaves them unread, while
            // [off16,X] takes them as the offset $0010.
            const uint8_t posts[2] = {0x84, 0x99};  // ,X (0 extra) and [off16,X] (7 extra)
            for (int i = 0; i < 2; ++i) {
                fresh_cpu();
                // JSR, opcode $AD, pushes its return address, so the stack is placed well away
                // from the code at $2000.
                cpu.S = 0x8000;
                cycles[i] = step_at(0x2000, joined(page.prefix, {op, posts[i], 0x00, 0x10}));
            }
            // Compares the two runs with each other, so no base count has to be listed for each
            // opcode.
            EXPECT_EQ(cycles[1], cycles[0] + 7) << std::hex << int(op);
        }
    }
}
