// SQR, RND, RANDOMIZE and PI.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <vector>

#include "float_machine.h"
#include "support/flat_memory.h"

namespace {

Num num(long double v) { return from_long_double(v); }

TEST(FloatFunctions, SqrIsCorrectlyRounded) {
    FloatMachine m;
    std::mt19937_64 rng(21);
    long cycles = 0;
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        // Exponents run from 1 to 255, leaving out zero, and the forced top bit keeps the mantissa
        // normalized. The fixed seed repeats the same operands on each run.
        Num a{false, 1 + static_cast<int>(rng() % 255), static_cast<uint32_t>(rng()) | 0x80000000u};
        // Every fifth operand has only 16 significant mantissa bits.
        if (i % 5 == 0) a.mant &= 0xFFFF0000u;
        m.set_fac(a);
        cycles += m.call("ft_sqr");
        ASSERT_FALSE(m.carry()) << describe(a);
        Ref want = ref_sqrt(a);
        ASSERT_EQ(m.fac(), want.value) << describe(a) << " got " << describe(m.fac());
    }
    std::printf("  ft_sqr                           %6ld\n", cycles / n);
}

// The root's first guess comes from a table over the top 7 bits of the
// mantissa (halved for an odd exponent): every step of it, at its edges,
// both parities; then roots just beside a halfway point, where the rounding
// turns, and exact squares.
TEST(FloatFunctions, SqrAtTheTableEdgesAndNearTies) {
    FloatMachine m;
    std::vector<Num> cases;
    // Starts at 0x40 because halving a normalized mantissa brings its top byte down to 0x40..0x7F;
    // the bytes from 0x80 belong to the unhalved case.
    for (uint32_t top = 0x40; top <= 0xFF; ++top)
        for (uint32_t low : {0u, 1u, 0x00FFFFFFu, 0x00FFFFFEu, 0x00800000u, 0x007FFFFFu, 0x01000000u, 0x01FFFFFFu}) {
            uint32_t x32 = top << 24 | low;
            if (top >= 0x80) cases.push_back(Num{false, 130, x32});  // even exponent: x = the mantissa
            if (top < 0x80) {  // odd exponent: x = the mantissa / 2, its low bit either way
                cases.push_back(Num{false, 131, x32 << 1});
                cases.push_back(Num{false, 131, x32 << 1 | 1});
            }
        }
    std::mt19937_64 rng(22);
    for (int i = 0; i < 3000; ++i) {
        // Y = the root's 32 bits; the radicands around (Y + 1/2)^2, and Y^2.
        uint64_t y = (rng() & 0xFFFFFFFFu) | 0x80000000u;
        // The product needs up to 66 bits, hence the 128-bit type. The exact square ends in .25,
        // which the shift drops.
        unsigned __int128 half = (static_cast<unsigned __int128>(2 * y + 1) * (2 * y + 1)) >> 2;  // floor((Y+1/2)^2)
        for (int odd = 0; odd < 2; ++odd) {
            // X = mantissa * 2^(32 - odd): the mantissas nearest X = half.
            uint64_t mant = static_cast<uint64_t>(half >> (32 - odd));
            for (uint64_t mm : {mant - 1, mant, mant + 1})
                if (mm >> 31 == 1 && mm >> 32 == 0) cases.push_back(Num{false, 130 + odd, static_cast<uint32_t>(mm)});
        }
        uint64_t k = y >> 16;  // an exact square: (k * 2^16)^2 = k^2 * 2^32
        uint64_t sq = k * k;
        // Squares below 2^31 would not be normalized and are skipped. k = 0xC000 gives 0x90000000
        // at exponent 130, which is 2.25, with the exact root 1.5.
        if (sq >> 31 == 1) cases.push_back(Num{false, 130, static_cast<uint32_t>(sq)});
    }
    for (const Num& a : cases) {
        m.set_fac(a);
        m.call("ft_sqr");
        ASSERT_FALSE(m.carry()) << describe(a);
        ASSERT_EQ(m.fac(), ref_sqrt(a).value) << describe(a) << " got " << describe(m.fac());
    }
    // Some candidates above are filtered out, so this makes sure that enough of them were really
    // tested.
    EXPECT_GT(cases.size(), 10000u);
}

TEST(FloatFunctions, SqrEdgeCases) {
    FloatMachine m;
    for (long double x : {0.0L, 1.0L, 4.0L, 9.0L, 2.0L, 0.25L, 1e38L, 1e-38L, 1073741824.0L, 4294967296.0L}) {
        Num a = num(x);
        m.set_fac(a);
        m.call("ft_sqr");
        EXPECT_FALSE(m.carry()) << (double)x;
        EXPECT_EQ(m.fac(), ref_sqrt(a).value) << (double)x;
    }
    m.set_fac(num(4));
    m.call("ft_sqr");
    EXPECT_EQ(m.fac(), num(2));
    m.set_fac(num(1e10L));
    m.call("ft_sqr");
    EXPECT_EQ(m.fac(), num(1e5L));
    // The largest number of the format.
    m.set_fac(Num{false, 255, 0xFFFFFFFFu});
    m.call("ft_sqr");
    EXPECT_EQ(m.fac(), ref_sqrt(Num{false, 255, 0xFFFFFFFFu}).value);
    // A routine reports an error with carry set and the error code in B.
    m.set_fac(num(-1));
    m.call("ft_sqr");
    EXPECT_TRUE(m.carry());
    EXPECT_EQ(m.b(), kErrIllegalFunction);
    // The reference itself.
    EXPECT_EQ(ref_sqrt(num(16)).value, num(4));
    EXPECT_EQ(ref_sqrt(num(2)).value, num(1.41421356237309504880L));
}

// Draws with argument x: the tests below expect a positive x to advance the sequence, 0 to repeat
// the last number and a negative x to reseed.
Num rnd(FloatMachine& m, long double x) {
    m.set_fac(num(x));
    m.call("fp_rnd");
    EXPECT_FALSE(m.carry());
    return m.fac();
}

TEST(FloatFunctions, RndSequence) {
    FloatMachine m;
    std::vector<long double> first;
    double sum = 0;
    std::set<uint32_t> seen;
    int buckets[10] = {};
    const int n = 5000;
    for (int i = 0; i < n; ++i) {
        Num r = rnd(m, 1);
        long double v = to_long_double(r);
        ASSERT_GE(v, 0.0L);
        // Must come before the bucket count: v below 1 keeps the index v * 10 within 0..9.
        ASSERT_LT(v, 1.0L);
        if (i < 5) first.push_back(v);
        sum += static_cast<double>(v);
        seen.insert(r.mant ^ static_cast<uint32_t>(r.exp));
        ++buckets[static_cast<int>(v * 10)];
    }
    EXPECT_NEAR(sum / n, 0.5, 0.02);
    // Allows at most four repeats among the 5000 keys, as folding the exponent into the mantissa
    // can make different numbers collide.
    EXPECT_GT(seen.size(), static_cast<std::size_t>(n - 5));
    // Each tenth of the range should get 500 draws, give or take 125.
    for (int b : buckets) EXPECT_NEAR(b, n / 10, n / 40);
    // The state follows the generator exactly.
    uint32_t state = 0;
    // Five steps from a zero state match the five draws saved in first; unsigned arithmetic wraps
    // modulo 2^32. The number drawn is state / 2^32, which fits the 32-bit mantissa exactly, so
    // equality can be asked for.
    for (int k = 0; k < 5; ++k) state = state * 1664525u + 1013904223u;
    EXPECT_EQ(to_long_double(num(std::ldexp(static_cast<long double>(state), -32))), first[4]);
    // RND(0) repeats the last one.
    Num last = rnd(m, 1);
    EXPECT_EQ(rnd(m, 0), last);
    EXPECT_EQ(rnd(m, 0), last);
    EXPECT_NE(rnd(m, 1), last);
}

TEST(FloatFunctions, NegativeRndAndRandomizeReseed) {
    FloatMachine m;
    Num a = rnd(m, -3);
    // The second draw shows that the reseeding fixed the generator's state and not just the number
    // returned.
    Num a2 = rnd(m, 1);
    Num b = rnd(m, -3);
    Num b2 = rnd(m, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a2, b2);
    Num c = rnd(m, -4);
    EXPECT_NE(a, c);
    m.set_fac(num(42));
    m.call("fp_randomize");
    EXPECT_FALSE(m.carry());
    // fp_randomize is judged by the next draw: the same argument must lead to the same number, and
    // 43 to a different one.
    Num d = rnd(m, 1);
    m.set_fac(num(42));
    m.call("fp_randomize");
    EXPECT_EQ(rnd(m, 1), d);
    m.set_fac(num(43));
    m.call("fp_randomize");
    EXPECT_NE(rnd(m, 1), d);
}

TEST(FloatFunctions, Pi) {
    FloatMachine m;
    m.call("fp_pi");
    // The long double literal is rounded to 32 bits by num, so the constant must be the nearest
    // one, mantissa 0xC90FDAA2.
    EXPECT_EQ(m.fac(), num(3.14159265358979323846264338327950288L));
}

}  // namespace
