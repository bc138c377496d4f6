// Whole programs assembled and run on the processor, their results checked
// against the same computations done in C++.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu_test_support.h"

namespace {

// The outcome of one run. Tests compare trap with the byte that ends their program, because a trap
// of 0 or of another value means it never reached its end.
struct ProgramRun {
    int trap = 0;  // positive trap code that ended the run, 0 if the limit was reached
    // The step that traps is left out of both totals, because the loop breaks before adding it.
    uint64_t cycles = 0;
    uint64_t instructions = 0;
    int interrupts = 0;  // IRQ requests made while I was clear
};

// Runs from pc until the first trap. With irq_period, an IRQ is requested
// every irq_period cycles (between steps, as the machine's run loop does).
ProgramRun run_program(uint16_t pc, uint64_t max_instructions, int irq_period = 0) {
    ProgramRun run;
    cpu.PC = pc;
    // Cycles left before the next request. It can drop below zero, since a request waits for the
    // current step to finish.
    int until_irq = irq_period;
    while (run.instructions < max_instructions) {
        int c = cpu_step();
        if (c < 0) {
            // The sign is turned so that the code reads like the bytes: $3E gives 0x3E, and $10
            // $14, which the step returns as -4116, gives 0x1014.
            run.trap = -c;
            break;
        }
        run.cycles += static_cast<uint64_t>(c);
        ++run.instructions;
        if (irq_period) {
            until_irq -= c;
            if (until_irq <= 0) {
                // Adding the period rather than resetting to it carries the overshoot forward.
                // With 3 cycles left and a step of 7, the count goes to -4 and then to 46, so the
                // average rate holds.
                until_irq += irq_period;
                if (!(cpu.CC & CC_I)) ++run.interrupts;
                cpu_irq();
            }
        }
    }
    return run;
}

uint32_t lcg_state = 1;
// Returns the top byte of the state, as the low bits of such a generator repeat after short
// periods. The unsigned arithmetic wraps modulo 2^32. Tests set lcg_state first, so their data
// doesn't depend on which tests ran before.
uint8_t next_random_byte() {
    lcg_state = lcg_state * 1664525u + 1013904223u;
    return static_cast<uint8_t>(lcg_state >> 24);
}

// The reference for crc_source: each byte enters at the high end and eight shifts push it through.
// Empty data returns the start value 0xFFFF.
uint16_t crc16_ccitt(const std::vector<uint8_t>& data) {
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : data) {
        // The shift binds tighter than ^, so the byte lands in the high half: 0xFFFF with 0x31
        // becomes 0xCEFF.
        crc = static_cast<uint16_t>(crc ^ byte << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Bitwise CRC of the bytes at $5000, with their count in the word at $0F00, leaving the result in
// D. The CRC lives in memory because LDB #8 destroys half of D. BCC tests the bit shifted out by
// ROLA, which works because STD leaves carry alone. The count is tested after the first byte, so
// it must be at least 1. The variables follow the trap byte, where they are never executed.
const char crc_source[] = R"(
DATA    EQU $5000
        ORG $1000
start   LDS #$8000
        LDX #DATA
        LDD #$FFFF
        STD crc
        LDY length
byte    LDA crc
        EORA ,X+
        STA crc
        LDB #8
        STB bits
bit     LDD crc
        ASLB
        ROLA
        STD crc
        BCC noxor
        LDD crc
        EORA #$10
        EORB #$21
        STD crc
noxor   DEC bits
        BNE bit
        LEAY -1,Y
        BNE byte
        LDD crc
        FCB $3E
crc     RMB 2
bits    RMB 1
length  EQU $0F00
)";

}  // namespace

// One flag byte per number, set to 1 and cleared for composites. Y counts the flags still set when
// X reaches them, and D walks the multiples from twice the prime: for 3 it clears 6, 9, 12 and so
// on. D stays below 4000, so adding the step can't wrap past the CMPD limit.
TEST(Program, SieveOfEratosthenes) {
    fresh_cpu(false);
    ASSERT_TRUE(assemble_into_memory(R"(
N       EQU 2000
FLAGS   EQU $4000
        ORG $1000
start   LDS #$8000
        LDX #FLAGS
        LDY #N
        LDA #1
setall  STA ,X+
        LEAY -1,Y
        BNE setall
        CLR FLAGS
        CLR FLAGS+1
        LDX #2
        LDY #0
outer   LDA FLAGS,X
        BEQ next
        LEAY 1,Y
        TFR X,D
        STD step
        ADDD step
mark    CMPD #N
        BHS next
        TFR D,U
        CLR FLAGS,U
        ADDD step
        BRA mark
next    LEAX 1,X
        CMPX #N
        BLO outer
        STY count
        FCB $3E
step    RMB 2
count   RMB 2
)"));
    ProgramRun run = run_program(0x1000, 10000000);
    EXPECT_EQ(run.trap, 0x3E);
    std::vector<bool> prime(2000, true);
    prime[0] = prime[1] = false;
    int count = 0;
    for (int i = 2; i < 2000; ++i) {
        if (!prime[i]) continue;
        ++count;
        for (int j = 2 * i; j < 2000; j += i) prime[j] = false;
    }
    EXPECT_EQ(count, 303);
    EXPECT_EQ(cpu.Y, count);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(flat_memory[0x4000 + i], prime[i] ? 1 : 0) << i;
    // The program pushes nothing, so S must still hold the value from LDS.
    EXPECT_EQ(cpu.S, 0x8000);
}

TEST(Program, Crc16OfTheCheckString) {
    fresh_cpu(false);
    ASSERT_TRUE(assemble_into_memory(crc_source));
    const std::string check = "123456789";
    flat_memory_load(0x5000, std::vector<uint8_t>(check.begin(), check.end()));
    flat_memory_set_word(0x0F00, static_cast<uint16_t>(check.size()));
    ProgramRun run = run_program(0x1000, 1000000);
    EXPECT_EQ(run.trap, 0x3E);
    EXPECT_EQ(cpu.D, 0x29B1);  // the published check value of CRC-16/CCITT-FALSE
}

TEST(Program, Crc16OfRandomData) {
    fresh_cpu(false);
    ASSERT_TRUE(assemble_into_memory(crc_source));
    lcg_state = 99;
    std::vector<uint8_t> data(3000);
    for (uint8_t& b : data) b = next_random_byte();
    flat_memory_load(0x5000, data);
    flat_memory_set_word(0x0F00, static_cast<uint16_t>(data.size()));
    ProgramRun run = run_program(0x1000, 10000000);
    EXPECT_EQ(run.trap, 0x3E);
    EXPECT_EQ(cpu.D, crc16_ccitt(data));
}

// Each pair takes 4 bytes of input and 8 of output: a 32-bit product, then quotient and remainder.
// mul16 adds four byte products at their offsets and carries into the top byte by hand. div16
// shifts the dividend out of the quotient word into the remainder, and INC sets the bit that ASL
// left at 0 whenever the divisor fits. The remainder can't outgrow 16 bits, since it never exceeds
// the leading bits of the dividend.
TEST(Program, SixteenBitMultiplyAndDivide) {
    fresh_cpu(false);
    ASSERT_TRUE(assemble_into_memory(R"(
PAIRS   EQU $5000
OUT     EQU $6000
        ORG $1000
start   LDS #$8000
        LDX #PAIRS
        LDU #OUT
        LDY count
loop    BSR mul16
        LEAU 4,U
        JSR div16
        LEAU 4,U
        LEAX 4,X
        LEAY -1,Y
        BNE loop
        FCB $10,$14

* 0,X times 2,X into the 32-bit word at 0,U
mul16   CLR 0,U
        CLR 1,U
        LDA 1,X
        LDB 3,X
        MUL
        STD 2,U
        LDA 0,X
        LDB 3,X
        MUL
        ADDD 1,U
        STD 1,U
        BCC .m1
        INC 0,U
.m1     LDA 1,X
        LDB 2,X
        MUL
        ADDD 1,U
        STD 1,U
        BCC .m2
        INC 0,U
.m2     LDA 0,X
        LDB 2,X
        MUL
        ADDD 0,U
        STD 0,U
        RTS

* 0,X divided by 2,X: quotient at 0,U, remainder at 2,U
div16   LDD 0,X
        STD 0,U
        CLR 2,U
        CLR 3,U
        LDB #16
        STB bits
.loop   ASL 1,U
        ROL 0,U
        ROL 3,U
        ROL 2,U
        LDD 2,U
        SUBD 2,X
        BLO .skip
        STD 2,U
        INC 1,U
.skip   DEC bits
        BNE .loop
        RTS
bits    RMB 1
count   EQU $0F00
)"));
    std::vector<std::pair<uint16_t, uint16_t>> pairs = {
        {0xFFFF, 0xFFFF}, {0, 1234}, {1, 0xFFFF}, {0x8000, 0x8000}, {0x00FF, 0x00FF}, {0x1234, 0x0001},
        {0x7FFF, 0x0002}, {0x0100, 0x0100}};
    lcg_state = 7;
    while (pairs.size() < 300) {
        uint16_t a = static_cast<uint16_t>(next_random_byte() << 8 | next_random_byte());
        uint16_t b = static_cast<uint16_t>(next_random_byte() << 8 | next_random_byte());
        // A divisor below 256 gives long quotients, while two full-size random words mostly give
        // very small ones. Zero divisors are dropped and drawn again.
        if (pairs.size() % 3 == 0) b &= 0x00FF;
        if (b != 0) pairs.push_back({a, b});
    }
    for (size_t i = 0; i < pairs.size(); ++i) {
        flat_memory_set_word(static_cast<uint16_t>(0x5000 + 4 * i), pairs[i].first);
        flat_memory_set_word(static_cast<uint16_t>(0x5002 + 4 * i), pairs[i].second);
    }
    flat_memory_set_word(0x0F00, static_cast<uint16_t>(pairs.size()));
    ProgramRun run = run_program(0x1000, 10000000);
    EXPECT_EQ(run.trap, 0x1014);
    for (size_t i = 0; i < pairs.size(); ++i) {
        auto [a, b] = pairs[i];
        uint16_t out = static_cast<uint16_t>(0x6000 + 8 * i);
        uint32_t product = static_cast<uint32_t>(flat_memory_word(out)) << 16 | flat_memory_word(out + 2);
        // Widening first matters: 0xFFFF * 0xFFFF is 0xFFFE0001, which overflows the int that two
        // uint16_t values are promoted to.
        EXPECT_EQ(product, uint32_t(a) * b) << a << "*" << b;
        EXPECT_EQ(flat_memory_word(out + 4), a / b) << a << "/" << b;
        EXPECT_EQ(flat_memory_word(out + 6), a % b) << a << "%" << b;
    }
}

// Passes repeat until one makes no swap. BLE is the signed comparison and also leaves equal bytes
// in place; swapping those would keep the passes going forever. One pass has 99 comparisons, so
// the swapped byte can't wrap back to 0.
TEST(Program, BubbleSortOfSignedBytes) {
    fresh_cpu(false);
    ASSERT_TRUE(assemble_into_memory(R"(
DATA    EQU $5000
N       EQU 100
        ORG $1000
start   LDS #$8000
pass    CLR swapped
        LDX #DATA
        LDB #N-1
inner   LDA ,X
        CMPA 1,X
        BLE inorder
        PSHS A
        LDA 1,X
        STA ,X
        PULS A
        STA 1,X
        INC swapped
inorder LEAX 1,X
        DECB
        BNE inner
        TST swapped
        BNE pass
        FCB $02
swapped RMB 1
)"));
    lcg_state = 3;
    std::vector<int8_t> data(100);
    for (int8_t& v : data) v = static_cast<int8_t>(next_random_byte());
    for (size_t i = 0; i < data.size(); ++i) flat_memory[0x5000 + i] = static_cast<uint8_t>(data[i]);
    ProgramRun run = run_program(0x1000, 10000000);
    EXPECT_EQ(run.trap, 0x02);
    std::sort(data.begin(), data.end());
    for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(static_cast<int8_t>(flat_memory[0x5000 + i]), data[i]) << i;
    EXPECT_EQ(cpu.S, 0x8000);
}

// Each call keeps n on the stack, pushes fib(n-1) above it and reloads n from 2,S. ADDD ,S++ adds
// and pops the first result, then LEAS drops n. Values below 2 return themselves.
TEST(Program, RecursiveFibonacci) {
    fresh_cpu(false);
    ASSERT_TRUE(assemble_into_memory(R"(
        ORG $1000
start   LDS #$8000
        LDD #20
        LBSR fib
        FCB $3E
* D = fib(D)
fib     CMPD #2
        BLO done
        PSHS D
        SUBD #1
        BSR fib
        PSHS D
        LDD 2,S
        SUBD #2
        BSR fib
        ADDD ,S++
        LEAS 2,S
done    RTS
)"));
    ProgramRun run = run_program(0x1000, 10000000);
    EXPECT_EQ(run.trap, 0x3E);
    uint16_t a = 0, b = 1;
    for (int i = 0; i < 20; ++i) {
        uint16_t t = static_cast<uint16_t>(a + b);
        a = b;
        b = t;
    }
    EXPECT_EQ(cpu.D, a);
    EXPECT_EQ(a, 6765);
    EXPECT_EQ(cpu.S, 0x8000);
}

// The low byte counts with ADDA, because INC would not give DAA a carry to work from. At $99 the
// sum is $9A, DAA turns it into $00 with carry, and that carry survives STA and LDA to reach ADCA.
TEST(Program, DecimalCounterWithDaa) {
    fresh_cpu(false);
    ASSERT_TRUE(assemble_into_memory(R"(
        ORG $1000
start   CLR num
        CLR num+1
        LDY #9876
count   LDA num+1
        ADDA #1
        DAA
        STA num+1
        LDA num
        ADCA #0
        DAA
        STA num
        LEAY -1,Y
        BNE count
        FCB $3E
num     RMB 2
)"));
    ProgramRun run = run_program(0x1000, 1000000);
    EXPECT_EQ(run.trap, 0x3E);
    EXPECT_EQ(flat_memory_word(cpu.PC), 0x9876);  // num follows the trap byte
}

// A timer-like IRQ every 50 cycles; the handler counts ticks until the main
// loop sees ten of them.
TEST(Program, InterruptDrivenCounter) {
    fresh_cpu(false);
    ASSERT_TRUE(assemble_into_memory(R"(
        ORG $1000
start   LDS #$8000
        CLR ticks
        LDX #0
        ANDCC #$EF
loop    LEAX 1,X
        LDA ticks
        CMPA #10
        BLO loop
        ORCC #$10
        FCB $3E
handler INC ticks
        RTI
ticks   RMB 1
        ORG $FFF8
        FDB handler
)"));
    ProgramRun run = run_program(0x1000, 100000, 50);
    EXPECT_EQ(run.trap, 0x3E);
    EXPECT_EQ(run.interrupts, 10);
    EXPECT_EQ(cpu.S, 0x8000);
    EXPECT_EQ(cpu.CC & CC_I, CC_I);
    // More passes than ticks shows that the main loop advanced between interrupts, with RTI
    // restoring X each time.
    EXPECT_GT(cpu.X, 10);
}
