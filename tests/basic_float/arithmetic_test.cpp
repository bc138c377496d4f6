// + - * / and the moves, tests and integer conversions of the arithmetic
// package against the exact host model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "float_machine.h"
#include "support/flat_memory.h"

namespace {

// Sets up operands in a FloatMachine, calls a routine of the package by name and compares
// registers, carry and results with values worked out on the host. For two operands ARG is the
// left and FAC the right, and the result comes back in FAC; carry set means an error whose code is
// in B. Random operands come from generators with fixed seeds, so a failing case comes up again on
// the next run. The random arithmetic tests stop at their first failure, while the last test
// mainly prints average cycle counts.
constexpr int kRandomCases = 4000;

Num num(long double v) { return from_long_double(v); }

// Both exponent bounds are included. The top mantissa bit is forced on, which keeps the number
// normalized. With a lower bound of 0 the result can have exponent 0 beside a nonzero mantissa, so
// such a caller must turn it into the plain zero itself.
Num random_num(std::mt19937_64& rng, int exp_lo, int exp_hi) {
    Num n;
    n.neg = (rng() & 1) != 0;
    n.exp = exp_lo + static_cast<int>(rng() % static_cast<uint64_t>(exp_hi - exp_lo + 1));
    n.mant = static_cast<uint32_t>(rng()) | 0x80000000u;
    // Some mantissas with long runs of zeros or ones (ties, carries).
    switch (rng() % 8) {
        // Each of the three shapes comes up about once in eight and keeps the top bit set: here
        // the low 16 bits are zeros, next the low 24 bits are ones, and last only the top bit is
        // left, a power of two.
        case 0: n.mant &= 0xFFFF0000u; break;
        case 1: n.mant |= 0x00FFFFFFu; break;
        case 2: n.mant = 0x80000000u; break;
        default: break;
    }
    return n;
}

// A second operand near the first's size (where + and - do real work).
Num random_near(std::mt19937_64& rng, const Num& a, int spread) {
    Num b = random_num(rng, 1, 255);
    // The offset runs from -spread to +spread: a spread of 2 takes rng() % 5, which is 0 to 4,
    // less 2. The clamp then keeps the exponent off 0, which would mean zero, and within the
    // one-byte maximum of 255.
    int e = a.exp + static_cast<int>(rng() % static_cast<uint64_t>(2 * spread + 1)) - spread;
    b.exp = std::clamp(e, 1, 255);
    return b;
}

struct BinaryCase {
    Num a, b;
};

std::string binary_name(const char* op, const Num& a, const Num& b) {
    return describe(a) + " " + op + " " + describe(b);
}

// Runs FAC = ARG op FAC and checks it against the reference.
void check_binary(FloatMachine& m, const char* routine, const char* op, const Num& a, const Num& b,
                  const Ref& want, long* cycles = nullptr) {
    // The left operand goes to ARG and the right one to FAC, so for - and / the order matters:
    // fp_sub gives a - b and fp_div gives a / b.
    m.set_arg(a);
    m.set_fac(b);
    long c = m.call(routine);
    // Added, not assigned, so that a caller can pass the same counter through a whole loop and
    // take the average at the end.
    if (cycles) *cycles += c;
    std::string what = binary_name(op, a, b);
    // Tested before the error branch, so ARG must survive a call that fails as well.
    EXPECT_EQ(m.arg(), a) << what << ": ARG is kept";
    // A failed ASSERT leaves only this helper, not the test that called it. That is why the random
    // loops look at HasFailure() after each call.
    ASSERT_EQ(m.carry(), want.error) << what;
    // After an error only the code in B is compared; what FAC holds then is not looked at.
    if (want.error) {
        EXPECT_EQ(m.b(), want.code) << what;
        return;
    }
    Num got = m.fac();
    EXPECT_EQ(got, want.value) << what << "\n  got  " << describe(got) << "\n  want " << describe(want.value);
}

Num neg(Num n) {
    // Zero keeps its sign. The tests work out a - b as a + neg(b), and 0 - 0 must not be handed to
    // the reference as a sum with a negative zero.
    if (n.exp) n.neg = !n.neg;
    return n;
}

// Of every four cases one pairs unrelated exponents, two keep them within 2 of each other and one
// within 40. The close ones make mantissas overlap and cancel; the spread of 40 passes the 32 bits
// of a mantissa, so the smaller operand may count only for rounding or not at all.
TEST(FloatArithmetic, AddRandomOperandsRoundCorrectly) {
    FloatMachine m;
    std::mt19937_64 rng(1);
    for (int i = 0; i < kRandomCases; ++i) {
        Num a = random_num(rng, 1, 255);
        Num b = (i % 4 == 0) ? random_num(rng, 1, 255) : random_near(rng, a, i % 2 ? 2 : 40);
        check_binary(m, "fp_add", "+", a, b, ref_add(a, b));
        if (::testing::Test::HasFailure()) return;
    }
}

// The same mix as for +, with tighter spreads: within 1, where leading bits cancel most, and
// within 36, just past the mantissa's width.
TEST(FloatArithmetic, SubRandomOperandsRoundCorrectly) {
    FloatMachine m;
    std::mt19937_64 rng(2);
    for (int i = 0; i < kRandomCases; ++i) {
        Num a = random_num(rng, 1, 255);
        Num b = (i % 4 == 0) ? random_num(rng, 1, 255) : random_near(rng, a, i % 2 ? 1 : 36);
        check_binary(m, "fp_sub", "-", a, b, ref_add(a, neg(b)));
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(FloatArithmetic, MulRandomOperandsRoundCorrectly) {
    FloatMachine m;
    std::mt19937_64 rng(3);
    for (int i = 0; i < kRandomCases; ++i) {
        Num a = random_num(rng, 1, 255);
        Num b = random_num(rng, 1, 255);
        // Odd cases make the two exponents add up to 252 to 260 before clamping, which puts the
        // product near 1 and so tests rounding. With free exponents many products would overflow
        // or underflow and never reach the mantissa comparison.
        if (i % 2) b.exp = std::clamp(256 - a.exp + static_cast<int>(rng() % 9) - 4, 1, 255);
        check_binary(m, "fp_mul", "*", a, b, ref_mul(a, b));
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(FloatArithmetic, DivRandomOperandsRoundCorrectly) {
    FloatMachine m;
    std::mt19937_64 rng(4);
    for (int i = 0; i < kRandomCases; ++i) {
        Num a = random_num(rng, 1, 255);
        Num b = random_num(rng, 1, 255);
        // Odd cases keep the exponents within 4 of each other, so the quotient is near 1 and in
        // range; even cases leave them free and also reach overflow and underflow.
        if (i % 2) b.exp = std::clamp(a.exp + static_cast<int>(rng() % 9) - 4, 1, 255);
        check_binary(m, "fp_div", "/", a, b, ref_div(a, b));
        if (::testing::Test::HasFailure()) return;
    }
}

// A mantissa of one or two bytes (a whole number below 65536, many a
// constant) takes a shorter way through * and /: both orders, against any
// other operand, including the longest carries.
TEST(FloatArithmetic, ShortOperandsRoundCorrectly) {
    FloatMachine m;
    std::mt19937_64 rng(8);
    long mul_cycles = 0, div_cycles = 0;
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        Num a = random_num(rng, 1, 255);
        Num b = random_num(rng, 100, 160);
        b.mant &= (i % 2) ? 0xFF000000u : 0xFFFF0000u;  // one byte or two
        // Every seventh case sets all the bits that the mask above kept, giving 0xFF000000 or
        // 0xFFFF0000, the largest short mantissas.
        if (i % 7 == 0) b.mant |= (i % 2) ? 0xFF000000u : 0xFFFF0000u;
        if (i % 11 == 0) a.mant = 0xFFFFFFFFu;
        check_binary(m, "fp_mul", "*", a, b, ref_mul(a, b), &mul_cycles);
        // The short operand is now in ARG and not in FAC. The cycles of this order are left out of
        // the average.
        check_binary(m, "fp_mul", "*", b, a, ref_mul(b, a));
        check_binary(m, "fp_div", "/", a, b, ref_div(a, b), &div_cycles);
        if (::testing::Test::HasFailure()) return;
    }
    std::printf("  fp_mul by 1-2 bytes %6ld, fp_div by 1-2 bytes %6ld cycles\n", mul_cycles / n, div_cycles / n);
}

// A Num is worth mant / 2^32 * 2^(exp - 128), so 1 has exponent 129 and mantissa 0x80000000.
// Exponent 0 is kept for zero, which makes this one, 2^-128, the smallest above it.
Num smallest() { return Num{false, 1, 0x80000000u}; }
// Just under 2^127: with every mantissa bit set and the top exponent, any rounding up has to
// overflow.
Num largest() { return Num{false, 255, 0xFFFFFFFFu}; }

TEST(FloatArithmetic, EdgeCases) {
    FloatMachine m;
    const Num zero{};
    const Num one = num(1), two = num(2), three = num(3), half = num(0.5L);
    // One step above 1, that is 1 + 2^-31, with an odd last mantissa bit.
    const Num just_above_one{false, 129, 0x80000001u};
    struct Case {
        const char* routine;
        const char* op;
        Num a, b;
    };
    const std::vector<Case> cases = {
        {"fp_add", "+", zero, zero},
        {"fp_add", "+", zero, num(-5)},
        {"fp_add", "+", num(-5), zero},
        {"fp_add", "+", num(5), num(-5)},   // exactly 0: positive
        {"fp_add", "+", num(-5), num(5)},
        {"fp_sub", "-", num(5), num(5)},
        {"fp_sub", "-", zero, zero},        // 0 - 0 is +0
        {"fp_sub", "-", zero, num(7)},
        {"fp_sub", "-", num(7), zero},
        {"fp_add", "+", largest(), largest()},  // overflow
        {"fp_add", "+", largest(), Num{false, 223, 0x80000000u}},  // a half ulp: tie, odd goes up: overflow
        {"fp_add", "+", largest(), Num{false, 222, 0x80000000u}},  // a quarter ulp: stays
        {"fp_sub", "-", smallest(), Num{false, 1, 0x80000001u}},  // below the smallest: 0
        {"fp_sub", "-", Num{false, 2, 0x80000000u}, Num{false, 1, 0x80000001u}},
        {"fp_add", "+", one, Num{false, 96, 0x80000000u}},    // 1 + 2^-33: a tie, stays even
        {"fp_add", "+", just_above_one, Num{false, 96, 0x80000000u}},  // odd: goes up
        {"fp_add", "+", one, Num{false, 96, 0x80000001u}},    // just over the tie: up
        {"fp_sub", "-", one, Num{false, 97, 0x80000000u}},    // 1 - 2^-32 exactly
        {"fp_sub", "-", one, Num{false, 96, 0x80000000u}},    // 1 - 2^-33: a tie below 1
        {"fp_sub", "-", one, Num{false, 60, 0x80000000u}},    // far below: 1
        {"fp_add", "+", Num{false, 255, 0xFFFFFFFFu}, Num{true, 255, 0xFFFFFFFEu}},
        {"fp_mul", "*", zero, num(3)},
        {"fp_mul", "*", num(-3), zero},
        {"fp_mul", "*", largest(), two},  // overflow
        {"fp_mul", "*", smallest(), half},  // underflow: 0
        {"fp_mul", "*", smallest(), one},
        {"fp_mul", "*", num(-2), num(-3)},
        {"fp_mul", "*", Num{false, 129, 0xFFFFFFFFu}, Num{false, 129, 0xFFFFFFFFu}},
        {"fp_mul", "*", Num{false, 129, 0x80000001u}, Num{false, 129, 0x80000001u}},
        {"fp_div", "/", one, three},
        {"fp_div", "/", one, zero},   // division by zero
        {"fp_div", "/", zero, zero},  // division by zero too
        {"fp_div", "/", zero, three},
        {"fp_div", "/", largest(), half},   // overflow
        {"fp_div", "/", smallest(), two},   // underflow: 0
        {"fp_div", "/", num(-6), num(3)},
        {"fp_div", "/", num(1), Num{false, 128, 0xFFFFFFFFu}},
        {"fp_div", "/", Num{false, 128, 0xFFFFFFFFu}, Num{false, 129, 0x80000000u}},
    };
    for (const Case& c : cases) {
        // Picks the reference by the routine's name. Subtraction is an addition of neg(b), and any
        // name other than the first three is taken as division, so a row for a new routine needs
        // its own branch here.
        Ref want = std::string(c.routine) == "fp_add"   ? ref_add(c.a, c.b)
                   : std::string(c.routine) == "fp_sub" ? ref_add(c.a, neg(c.b))
                   : std::string(c.routine) == "fp_mul" ? ref_mul(c.a, c.b)
                                                        : ref_div(c.a, c.b);
        // There is no early return in this loop, so one failing row does not hide the others.
        check_binary(m, c.routine, c.op, c.a, c.b, want);
    }
    // The reference itself on a few known results.
    EXPECT_TRUE(ref_add(largest(), largest()).error);
    // Fixed answers for the reference: the rows above only show that it agrees with the package,
    // which would also hold if both were wrong in the same way.
    EXPECT_EQ(ref_add(num(5), num(-5)).value, zero);
    EXPECT_EQ(ref_div(one, zero).code, kErrDivisionByZero);
    EXPECT_EQ(ref_add(one, Num{false, 96, 0x80000000u}).value, one);
    EXPECT_EQ(ref_mul(smallest(), half).value, zero);
}

// 1/3 rounds up to mantissa 0xAAAAAAAB with exponent 127. Three times that is 1 + 2^-33, a quarter
// of the step above 1, so the product must round back to exactly 1.
TEST(FloatArithmetic, OneThirdTimesThreeIsOne) {
    FloatMachine m;
    m.set_arg(num(1));
    m.set_fac(num(3));
    m.call("fp_div");
    m.set_arg(m.fac());
    m.set_fac(num(3));
    m.call("fp_mul");
    EXPECT_EQ(m.fac(), num(1));
}

TEST(FloatArithmetic, LoadAndStoreKeepEveryBit) {
    FloatMachine m;
    std::mt19937_64 rng(5);
    for (int i = 0; i < 500; ++i) {
        Num n = random_num(rng, 0, 255);
        // Exponent 0 arrives with a random sign and mantissa, which a load could not be expected
        // to give back; the plain zero stands in for it.
        if (n.exp == 0) n = Num{};
        Packed p = pack(n);
        for (int k = 0; k < 5; ++k) flat_memory[kPackedArea + k] = p.b[k];
        flat_memory[kFacX] = 0x55;  // must be cleared
        m.set_x(kPackedArea);
        m.call("fp_load_fac");
        ASSERT_EQ(m.fac(), n) << describe(n);
        EXPECT_EQ(flat_memory[kFacX], 0);
        m.set_x(kPackedArea);
        m.call("fp_load_arg");
        Num a = m.arg();
        EXPECT_EQ(a, n) << describe(n);
        // Filled with a foreign value so that bytes stored in the round before cannot pass for
        // this one's. The offset of 8 keeps the target clear of the 5 source bytes.
        for (int k = 0; k < 5; ++k) flat_memory[kPackedArea + 8 + k] = 0xEE;
        m.set_x(kPackedArea + 8);
        // FAC is not set again: it still holds n from fp_load_fac, so this also needs fp_load_arg
        // to have left FAC alone.
        m.call("fp_store_fac");
        EXPECT_EQ(m.x(), kPackedArea + 8) << "X kept";
        for (int k = 0; k < 5; ++k) ASSERT_EQ(flat_memory[kPackedArea + 8 + k], p.b[k]) << describe(n);
    }
}

TEST(FloatArithmetic, CopiesAndSwap) {
    FloatMachine m;
    Num a = num(-12.5L), b = num(3e20L);
    m.set_fac(a);
    m.set_arg(b);
    m.call("fp_swap");
    EXPECT_EQ(m.fac(), b);
    EXPECT_EQ(m.arg(), a);
    m.call("fp_fac_to_arg");
    EXPECT_EQ(m.arg(), b);
    // ARG equals FAC at this point, so without a different value the copy back would prove
    // nothing.
    m.set_arg(a);
    m.call("fp_arg_to_fac");
    EXPECT_EQ(m.fac(), a);
}

TEST(FloatArithmetic, CompareAndTest) {
    FloatMachine m;
    const std::vector<long double> values = {0, 1, -1, 2, -2, 0.5L, -0.5L, 1e30L, -1e30L, 1e-30L, 3, 3.0000001L};
    for (long double x : values)
        for (long double y : values) {
            m.set_arg(num(x));
            m.set_fac(num(y));
            m.call("fp_cmp");
            // A tells how ARG stands to FAC: 0xFF for less, 0 for equal, 1 for greater. The zero
            // flag must agree with it.
            int want = x < y ? 0xFF : x == y ? 0 : 1;
            EXPECT_EQ(m.a(), want) << (double)x << " vs " << (double)y;
            EXPECT_EQ(m.zero_flag(), want == 0);
        }
    for (long double x : values) {
        m.set_fac(num(x));
        m.call("fp_tst");
        EXPECT_EQ(m.a(), x < 0 ? 0xFF : x == 0 ? 0 : 1) << (double)x;
    }
    // Mantissas that differ in their last byte only.
    m.set_arg(Num{true, 140, 0x80000001u});
    m.set_fac(Num{true, 140, 0x80000002u});
    m.call("fp_cmp");
    // Both are negative, so the larger mantissa is the smaller number: ARG is nearer to zero and
    // therefore greater.
    EXPECT_EQ(m.a(), 1);
}

TEST(FloatArithmetic, SignFunctions) {
    FloatMachine m;
    // The last two lie near the ends of the range, which runs from about 2.9E-39 to 1.7E38 in
    // size.
    for (long double x : {0.0L, 2.5L, -2.5L, 1e-38L, -1e38L}) {
        m.set_fac(num(x));
        m.call("fp_neg");
        EXPECT_EQ(m.fac(), num(-x)) << (double)x;
        m.set_fac(num(x));
        m.call("fp_abs");
        EXPECT_EQ(m.fac(), num(std::fabs(x))) << (double)x;
        m.set_fac(num(x));
        m.call("fp_sgn");
        EXPECT_EQ(m.fac(), num(x > 0 ? 1 : x < 0 ? -1 : 0)) << (double)x;
    }
}

TEST(FloatArithmetic, IntIsFloorAndFixTruncates) {
    FloatMachine m;
    const std::vector<long double> values = {0, 0.5L, -0.5L, 1, -1, 2.5L, -2.5L, 3.999L, -3.999L, 1e-30L,
                                             -1e-30L, 65535.5L, -65535.5L, 2147483647.5L, -2147483648.5L,
                                             4294967295.0L, 1e12L, -1e12L, 255.75L, -256.0L, -255.00390625L,
                                             -0.99999999L, 16777215.5L, -16777215.5L};
    for (long double x : values) {
        Num n = num(x);
        // The expected results come from the value as held, not from the literal. -2147483648.5,
        // for one, needs 33 bits and does not fit the 32-bit mantissa.
        long double exact = to_long_double(n);
        m.set_fac(n);
        m.call("fp_int");
        // INT goes down and FIX towards zero, so they part on negative fractions: -2.5 gives -3
        // and -2, and -1E-30 gives -1 and 0.
        EXPECT_EQ(m.fac(), num(std::floor(exact))) << "INT " << (double)exact;
        m.set_fac(n);
        m.call("fp_fix");
        EXPECT_EQ(m.fac(), num(std::trunc(exact))) << "FIX " << (double)exact;
    }
    std::mt19937_64 rng(6);
    for (int i = 0; i < 2000; ++i) {
        // Exponents up to 128 are below 1, those from 129 to 159 can have a whole part and a
        // fraction, and from 160 on every mantissa bit is whole and the number must come back
        // unchanged.
        Num n = random_num(rng, 110, 170);
        long double exact = to_long_double(n);
        m.set_fac(n);
        m.call("fp_int");
        ASSERT_EQ(m.fac(), num(std::floor(exact))) << "INT " << describe(n);
        m.set_fac(n);
        m.call("fp_fix");
        ASSERT_EQ(m.fac(), num(std::trunc(exact))) << "FIX " << describe(n);
    }
}

TEST(FloatArithmetic, FromIntegers) {
    FloatMachine m;
    for (int v : {0, 1, -1, 2, 127, 128, 255, 256, 1000, -1000, 32767, -32767, -32768, 12345, -255, -256}) {
        // The cast gives the two's complement word that D holds, so -1 goes in as 0xFFFF and
        // -32768 as 0x8000.
        m.set_d(static_cast<uint16_t>(v));
        m.call("fp_from_int");
        EXPECT_EQ(m.fac(), num(v)) << v;
        EXPECT_FALSE(m.carry());
    }
    // From 32768 up the top bit of D is set, and the result must still be positive, unlike with
    // fp_from_int.
    for (unsigned v : {0u, 1u, 255u, 256u, 32768u, 40000u, 65535u}) {
        m.set_d(static_cast<uint16_t>(v));
        m.call("fp_from_uint");
        EXPECT_EQ(m.fac(), num(v)) << v;
    }
    for (unsigned v : {0u, 1u, 7u, 128u, 255u}) {
        m.set_d(static_cast<uint16_t>(0xAB00 | v));  // A is not part of it
        m.call("fp_from_byte");
        EXPECT_EQ(m.fac(), num(v)) << v;
    }
}

struct IntCase {
    long double x;
    bool error;
    // Not looked at when error is true; those rows just carry 0.
    int value;
};

void check_int_cases(FloatMachine& m, const char* routine, uint8_t code, const std::vector<IntCase>& cases) {
    for (const IntCase& c : cases) {
        m.set_fac(num(c.x));
        m.call(routine);
        // A mismatch ends the rows for this routine only; the caller goes on to its next routine.
        ASSERT_EQ(m.carry(), c.error) << routine << " " << (double)c.x;
        if (c.error)
            EXPECT_EQ(m.b(), code) << routine << " " << (double)c.x;
        else
            EXPECT_EQ(m.d(), static_cast<uint16_t>(c.value)) << routine << " " << (double)c.x;
    }
}

TEST(FloatArithmetic, ToIntegers) {
    FloatMachine m;
    // Cuts the fraction off first and checks the range after it, so 32767.9 and -32768.9 still fit
    // while 32768 and -32769 are errors.
    check_int_cases(m, "fp_to_int", kErrOverflow,
                    {{0, false, 0},           {0.9L, false, 0},          {-0.9L, false, 0},
                     {1, false, 1},           {-1, false, -1},           {2.5L, false, 2},
                     {-2.5L, false, -2},      {32767, false, 32767},     {32767.9L, false, 32767},
                     {32768, true, 0},        {-32768, false, -32768},   {-32768.9L, false, -32768},
                     {-32769, true, 0},       {1e10L, true, 0},          {-1e10L, true, 0},
                     {255, false, 255},       {256, false, 256},         {-12345.6L, false, -12345}});
    // Rounds to the nearest whole number with halves going away from zero: 2.5 gives 3 and -2.5
    // gives -3. The range is checked after rounding, so 32767.4 fits and 32767.5 does not.
    check_int_cases(m, "fp_cint", kErrOverflow,
                    {{0, false, 0},           {0.4L, false, 0},          {0.5L, false, 1},
                     {-0.5L, false, -1},      {1.5L, false, 2},          {2.5L, false, 3},
                     {-2.5L, false, -3},      {2.4999L, false, 2},       {-2.4999L, false, -2},
                     {32767.4L, false, 32767}, {32767.5L, true, 0},      {-32768.4L, false, -32768},
                     {-32768.5L, true, 0},    {32768, true, 0},          {0.25L, false, 0},
                     {1e-20L, false, 0},      {255.5L, false, 256},      {-65535.5L, true, 0}});
    // Takes -32768 to 65535 after cutting the fraction off. Negative numbers come back as their
    // two's complement word, so -1 and 65535 give the same D. Outside that range the error is a
    // different one from the two routines above.
    check_int_cases(m, "fp_to_uint", kErrIllegalFunction,
                    {{0, false, 0},           {65535, false, 65535},     {65535.9L, false, 65535},
                     {65536, true, 0},        {-1, false, 65535},        {-32768, false, 32768},
                     {-32769, true, 0},       {40000.7L, false, 40000},  {-0.5L, false, 0},
                     {1e20L, true, 0},        {-1e20L, true, 0},         {59392, false, 59392}});
}

// A running sum of cycles and the number of calls behind it; the average is taken only when
// printing, so a count of 0 must not reach that loop.
struct Timing {
    const char* name;
    long total = 0;
    long count = 0;
};

TEST(FloatArithmetic, CycleCounts) {
    FloatMachine m;
    std::mt19937_64 rng(7);
    Timing add{"fp_add (exponents within 12)"}, sub{"fp_sub (exponents within 12)"}, mul{"fp_mul"},
        div{"fp_div"}, load{"fp_load_fac"}, store{"fp_store_fac"}, cmp{"fp_cmp"}, from_int{"fp_from_int"};
    for (int i = 0; i < 1000; ++i) {
        // Exponents from 100 to 160, with the second within 12, keep every sum, product and
        // quotient in range, so the averages hold no calls cut short by an error.
        Num a = random_num(rng, 100, 160);
        Num b = random_near(rng, a, 12);
        long c = 0;
        m.set_arg(a);
        m.set_fac(b);
        c = m.call("fp_add");
        add.total += c, ++add.count;
        // Both operands are loaded again before each routine, since the call before left its
        // result in FAC.
        m.set_arg(a);
        m.set_fac(b);
        c = m.call("fp_sub");
        sub.total += c, ++sub.count;
        m.set_arg(a);
        m.set_fac(b);
        c = m.call("fp_mul");
        mul.total += c, ++mul.count;
        m.set_arg(a);
        m.set_fac(b);
        c = m.call("fp_div");
        div.total += c, ++div.count;
        Packed p = pack(a);
        for (int k = 0; k < 5; ++k) flat_memory[kPackedArea + k] = p.b[k];
        m.set_x(kPackedArea);
        load.total += m.call("fp_load_fac"), ++load.count;
        m.set_x(kPackedArea);
        store.total += m.call("fp_store_fac"), ++store.count;
        m.set_arg(a);
        m.set_fac(b);
        cmp.total += m.call("fp_cmp"), ++cmp.count;
        // The subtraction is unsigned and wraps below zero, but the low 16 bits are still right: 0
        // - 1000 becomes 64536, the word for -1000. D thus covers -1000 to 1000.
        m.set_d(static_cast<uint16_t>(rng() % 2001 - 1000));
        from_int.total += m.call("fp_from_int"), ++from_int.count;
    }
    // The benchmark's shapes: K+1, K/2, K/2*3 for K = 1..1000.
    Timing k_plus_1{"fp_add K+1"}, k_div_2{"fp_div K/2"}, k_mul_3{"fp_mul K/2*3"}, k_div_k{"fp_div K/K"};
    for (int k = 1; k <= 1000; ++k) {
        m.set_arg(num(k));
        m.set_fac(num(k));
        k_div_k.total += m.call("fp_div"), ++k_div_k.count;
        m.set_arg(num(k));
        m.set_fac(num(1));
        k_plus_1.total += m.call("fp_add"), ++k_plus_1.count;
        m.set_arg(num(k));
        m.set_fac(num(2));
        k_div_2.total += m.call("fp_div"), ++k_div_2.count;
        // Takes K/2 straight from FAC, so this must directly follow the division.
        m.set_arg(m.fac());
        m.set_fac(num(3));
        k_mul_3.total += m.call("fp_mul"), ++k_mul_3.count;
    }
    std::printf("  cycles per call (average, JSR included):\n");
    for (const Timing* t : {&add, &sub, &mul, &div, &load, &store, &cmp, &from_int, &k_plus_1, &k_div_2, &k_mul_3, &k_div_k})
        std::printf("  %-32s %6ld\n", t->name, t->total / t->count);
    std::printf("  float.inc: %zu bytes\n", m.float_size());
    // No cycle count is held to a limit; this only shows that calls do report cycles.
    EXPECT_GT(add.total, 0);
}

}  // namespace
