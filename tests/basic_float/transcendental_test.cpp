// SIN COS TAN ATN EXP LOG and ^ against long double, in units of the last
// place of the 32-bit mantissa.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "float_machine.h"

namespace {

constexpr long double kMaxUlps = 4.0L;
constexpr long double kTwoUlps = 2.0L;  // the functions worked in fixed point

Num num(long double v) { return from_long_double(v); }

// |got - exact| in units of the last place of the exact value.
long double ulps(const Num& got, long double exact) {
    // No unit can be measured against an exact 0, so only a result of 0 passes; anything else gets
    // an error far beyond every limit used here.
    if (exact == 0) return got.exp == 0 ? 0 : 1e30L;
    int e = 0;
    // frexp puts the exact value in the form of the mantissa, 0.5 to 1 times 2^e, so the last of
    // 32 bits is worth 2^(e - 32). For 3, e is 2 and the unit is 2^-30.
    std::frexp(exact, &e);
    long double ulp = std::ldexp(1.0L, e - 32);
    return std::fabs(to_long_double(got) - exact) / ulp;
}

// Totals that run_unary adds to and never clears, so each run needs a fresh one if its printed
// line is to be about that run alone. worst_at stays at its default when every result is exact.
struct Stats {
    long double worst = 0;
    long double sum = 0;
    long cycles = 0;
    int count = 0;
    Num worst_at;
};

// Puts each argument in FAC, takes the result from FAC and stops at the first one outside
// max_ulps. It returns void because gtest's ASSERT macros return from the function they stand in;
// the calling test then goes on. args must not be empty, as the means divide by the count.
void run_unary(const char* name, const char* routine, const std::function<long double(long double)>& f,
               const std::vector<Num>& args, Stats& st, long double max_ulps = kMaxUlps) {
    FloatMachine m;
    for (const Num& a : args) {
        m.set_fac(a);
        st.cycles += m.call(routine);
        ASSERT_FALSE(m.carry()) << name << " " << describe(a) << " error " << int(m.b());
        // The reference uses the argument as the Num holds it. With the value it was made from,
        // the rounding to 32 bits would be charged to the routine, and near a multiple of pi that
        // would swamp the routine's own error.
        long double exact = f(to_long_double(a));
        long double u = ulps(m.fac(), exact);
        st.sum += u;
        ++st.count;
        if (u > st.worst) {
            st.worst = u;
            st.worst_at = a;
        }
        ASSERT_LE(u, max_ulps) << name << "(" << describe(a) << ") = " << describe(m.fac()) << ", exact "
                               << (double)exact;
    }
    std::printf("  %-4s worst %.2f ulp, mean %.3f ulp, %6ld cycles (worst at %s)\n", name, (double)st.worst,
                (double)(st.sum / st.count), st.cycles / st.count, describe(st.worst_at).c_str());
}

std::vector<Num> random_args(uint64_t seed, int n, const std::function<long double(std::mt19937_64&)>& gen) {
    std::mt19937_64 rng(seed);
    std::vector<Num> v;
    for (int i = 0; i < n; ++i) v.push_back(num(gen(rng)));
    return v;
}

long double uniform(std::mt19937_64& rng, long double lo, long double hi) {
    // The shift leaves 53 random bits and the divisor is 2^53, so the fraction runs from 0 to just
    // under 1.
    return lo + (hi - lo) * static_cast<long double>(rng() >> 11) / 9007199254740992.0L;
}

// Spread over many sizes: sign * 10^(uniform exponent).
long double log_uniform(std::mt19937_64& rng, long double lo_exp, long double hi_exp) {
    // Drawing the exponent evenly gives each power of ten the same share. Drawn evenly up to 1E38,
    // nine values in ten would lie above 1E37 and small ones would hardly occur.
    long double v = std::pow(10.0L, uniform(rng, lo_exp, hi_exp));
    return (rng() & 1) ? -v : v;
}

TEST(FloatTranscendental, Sin) {
    Stats st;
    // The first set covers a few quadrants either side of 0 densely. The second goes from 1E-12 to
    // 1E38, where the reduction has to take off enormous multiples of pi/2.
    auto args = random_args(31, 1500, [](std::mt19937_64& r) { return uniform(r, -10, 10); });
    auto wide = random_args(32, 500, [](std::mt19937_64& r) { return log_uniform(r, -12, 38); });
    args.insert(args.end(), wide.begin(), wide.end());
    for (long double x : {0.0L, 1e-30L, 0.5L, 1.0L, 3.14159265358979L, 1e6L, 1e20L, 1.7e38L, -7.0L})
        args.push_back(num(x));
    run_unary("SIN", "ft_sin", [](long double x) { return std::sin(x); }, args, st, kTwoUlps);
}

TEST(FloatTranscendental, Cos) {
    Stats st;
    auto args = random_args(33, 1500, [](std::mt19937_64& r) { return uniform(r, -10, 10); });
    auto wide = random_args(34, 500, [](std::mt19937_64& r) { return log_uniform(r, -12, 38); });
    args.insert(args.end(), wide.begin(), wide.end());
    run_unary("COS", "ft_cos", [](long double x) { return std::cos(x); }, args, st, kTwoUlps);
}

// For each exponent, the mantissa whose value comes closest to a multiple
// of pi/2 (found from the continued fraction of 2^e * 2/pi): the rest
// starts up to 38 bits down, the hardest the reduction meets.
struct HardArgument {
    // Without the bias: the value is mantissa * 2^(exponent - 32), so the first entry is
    // 0.785398... * 2, next to pi/2.
    int exponent;
    uint32_t mantissa;
};
// Neighbouring exponents often share a mantissa, because twice a near multiple of pi/2 is a near
// multiple again: 3373259426 is about pi/2, pi and 2 pi for exponents 1, 2 and 3.
const HardArgument kHardReductions[] = {
    {1, 3373259426u},   {2, 3373259426u},   {3, 3373259426u},   {5, 3162430712u},   {6, 3162430712u},
    {7, 3953038390u},   {8, 3953038390u},   {13, 2634535377u},  {14, 3754151146u},  {15, 3754151146u},
    {16, 3754151146u},  {17, 3564786195u},  {18, 2720930884u},  {21, 4163207621u},  {22, 4163207621u},
    {23, 3292463896u},  {24, 3292463896u},  {25, 4115579870u},  {30, 2549491779u},  {31, 2549491779u},
    {32, 3083975227u},  {33, 3083975227u},  {34, 2950354365u},  {35, 3017164796u},  {36, 3017164796u},
    {40, 2348808693u},  {41, 3900358639u},  {42, 3900358639u},  {44, 2731325236u},  {45, 4096987854u},
    {48, 3634021676u},  {49, 3634021676u},  {50, 3634021676u},  {53, 3435104585u},  {55, 2349202084u},
    {56, 3523803126u},  {57, 4111103647u},  {58, 4111103647u},  {59, 4111103647u},  {62, 4022109770u},
    {63, 4022109770u},  {64, 4022109770u},  {65, 3666171179u},  {66, 2838613032u},  {70, 3429805420u},
    {73, 3681117783u},  {76, 2899433802u},  {77, 2899433802u},  {79, 2360525425u},  {80, 2360525425u},
    {81, 2360525425u},  {82, 3426937072u},  {83, 3426937072u},  {84, 4283671340u},  {89, 2677857861u},
    {90, 4123878575u},  {91, 3400868218u},  {92, 3400868218u},  {93, 3400868218u},  {95, 3278690249u},
    {96, 3278690249u},  {97, 3673254284u},  {98, 3673254284u},  {100, 3935129052u}, {103, 2918612443u},
    {104, 2918612443u}, {105, 2918612443u}, {106, 2918612443u}, {107, 3769192440u}, {111, 3579476969u},
    {112, 3579476969u}, {113, 2566820463u}, {114, 3073148716u}, {115, 3073148716u}, {116, 3841435895u},
    {117, 3841435895u}, {118, 3841435895u}, {119, 3841435895u}, {122, 3341340542u}, {123, 3341340542u},
    {124, 3341340542u}, {125, 3341340542u}, {126, 3341340542u},
};

TEST(FloatTranscendental, SinCosAndTanNearMultiplesOfHalfPi) {
    std::vector<Num> args;
    for (const HardArgument& h : kHardReductions) {
        args.push_back(Num{false, 128 + h.exponent, h.mantissa});
        args.push_back(Num{true, 128 + h.exponent, h.mantissa});
    }
    Stats sin_stats, cos_stats, tan_stats;
    run_unary("SIN", "ft_sin", [](long double x) { return std::sin(x); }, args, sin_stats, kTwoUlps);
    run_unary("COS", "ft_cos", [](long double x) { return std::cos(x); }, args, cos_stats, kTwoUlps);
    // The same points strain the three routines differently. Near even multiples of pi/2 SIN and
    // TAN are tiny, near odd ones COS is tiny and TAN huge, so the small remainder must be right
    // to its own last places, not just to those of the argument.
    run_unary("TAN", "ft_tan", [](long double x) { return std::tan(x); }, args, tan_stats, kTwoUlps);
}

TEST(FloatTranscendental, Tan) {
    Stats st;
    auto args = random_args(35, 1500, [](std::mt19937_64& r) { return uniform(r, -10, 10); });
    auto wide = random_args(36, 500, [](std::mt19937_64& r) { return log_uniform(r, -12, 38); });
    args.insert(args.end(), wide.begin(), wide.end());
    run_unary("TAN", "ft_tan", [](long double x) { return std::tan(x); }, args, st, kTwoUlps);
}

// TAN's zones are 32nds of r = x - n pi/2: both sides of each edge,
// straight (x) and through the reduction in an odd quadrant (pi/2 + x) and
// an even one (pi + x); r just above pi/4 (up to 2^-16 above, which the
// reduction lets through: tan r above 1) after n pi/2 of several sizes, in
// steps of about 2^-32 absolute; and r in the first zones down to 2^-16.
TEST(FloatTranscendental, TanAtZoneEdges) {
    const long double pi = 3.141592653589793238462643383279503L;
    std::vector<Num> args;
    // The last edge, 25/32 = 0.78125, is the last one below pi/4 = 0.7854.
    for (int k = 1; k <= 25; ++k) {
        const long double edge = k / 32.0L;
        for (long double d : {0.0L, 0x1p-30L, -0x1p-30L, 0x1p-20L, -0x1p-20L}) {
            for (long double base : {0.0L, pi / 2, pi, -pi / 2}) {
                args.push_back(num(base + edge + d));
                args.push_back(num(-(base + edge + d)));
            }
        }
    }
    for (long double base : {0.0L, pi, 2 * pi, 5 * pi}) {
        const Num quarter = num(base + pi / 4);
        for (int32_t step = -64; step <= 9800; step += 24) {
            Num n = quarter;
            // The step goes straight into the mantissa, in 64 bits so that negative steps work.
            // One unit is 2^-32 at pi/4 but 2^-30 at pi + pi/4, hence the division by 4. None of
            // the four starting points is near enough to an end of the mantissa range for a step
            // to leave it, so exp can stay as it is.
            n.mant = static_cast<uint32_t>(static_cast<int64_t>(n.mant) + step / (base > 0 ? 4 : 1));  // coarser above 1
            args.push_back(n);
        }
    }
    for (int e = -16; e <= -4; ++e)
        for (long double f : {1.0L, 1.3L, 1.7L, 1.99L}) {
            args.push_back(num(std::ldexp(f, e)));
            // Just past pi/2 the tangent is about -1/r, so here the small r decides a very large
            // result.
            args.push_back(num(pi / 2 + std::ldexp(f, e)));
        }
    Stats st;
    run_unary("TAN", "ft_tan", [](long double x) { return std::tan(x); }, args, st, kTwoUlps);
}

TEST(FloatTranscendental, Atn) {
    Stats st;
    // ATN bends within this range. The wide set below adds both ends, where the result is close to
    // x itself or to pi/2.
    auto args = random_args(37, 1000, [](std::mt19937_64& r) { return uniform(r, -3, 3); });
    auto wide = random_args(38, 1000, [](std::mt19937_64& r) { return log_uniform(r, -30, 38); });
    args.insert(args.end(), wide.begin(), wide.end());
    for (long double x : {0.0L, 1.0L, -1.0L, 0.2679491924311L, 1e-38L, 1.7e38L}) args.push_back(num(x));
    run_unary("ATN", "ft_atn", [](long double x) { return std::atan(x); }, args, st, kTwoUlps);
}

// ATN works from t's zone among 32 of pi/64, the zone picked by t's first
// 16 bits against tan((k + 1/2) pi/64): both sides of every edge, numbers
// of the first mantissa byte at each end and the next one, the edges of
// the two outer zones (where u = t and u = -1/t), and the smallest and
// largest of the numbers below 2^-16 (ATN x = x) and above 2^32.
TEST(FloatTranscendental, AtnAtZoneEdges) {
    std::vector<Num> args;
    const long double pi = 3.141592653589793238462643383279503L;
    for (int k = 0; k < 32; ++k) {
        int e = 0;
        long double m = std::frexp(std::tan((k + 0.5L) * pi / 64), &e);
        // The first mantissa byte of the edge, moved back to the top. m is at least 0.5, so the
        // byte is 128 to 255 and the top bit is set. The loop then takes the first and last
        // mantissa with that byte, the first with the next byte and the last with the one before.
        uint32_t top = static_cast<uint32_t>(m * 256) << 24;
        for (uint32_t mant : {top, top | 0x00FFFFFFu, top + 0x01000000u, top - 1}) {
            // After byte 0xFF the sum wraps to 0, and below byte 0x80 the top bit is lost. Neither
            // is a normalized mantissa, so both are passed over.
            if (mant < 0x80000000u) continue;
            args.push_back(Num{false, 128 + e, mant});
            args.push_back(Num{true, 128 + e, mant});
        }
        args.push_back(num(std::tan((k + 0.5L) * pi / 64)));
        args.push_back(num(std::tan(k * pi / 64)));
    }
    // The long hexadecimal values have all 32 mantissa bits set, which makes them the last numbers
    // below 2^-16 and below 2^32. Each forms a pair with the power of 2 above it, one on either
    // side of the border.
    for (long double x : {0x1p-16L, 0x1.fffffffep-17L, 0x1p32L, 0x1.fffffffep31L, 40.75L, 64.0L, 1e30L}) {
        args.push_back(num(x));
        args.push_back(num(-x));
    }
    std::mt19937_64 rng(43);
    for (int i = 0; i < 2000; ++i) args.push_back(num(log_uniform(rng, -5, 5)));
    Stats st;
    run_unary("ATN", "ft_atn", [](long double x) { return std::atan(x); }, args, st, kTwoUlps);
}

TEST(FloatTranscendental, Exp) {
    Stats st;
    // e^88 is about 1.65E38, just under the largest number, 1.70E38, and e^-88, about 6.1E-39, is
    // still above the smallest, 2.9E-39. No argument in this range may therefore end in an error
    // or in 0.
    auto args = random_args(39, 2000, [](std::mt19937_64& r) { return uniform(r, -88, 88); });
    auto small = random_args(40, 500, [](std::mt19937_64& r) { return log_uniform(r, -12, 0); });
    args.insert(args.end(), small.begin(), small.end());
    for (long double x : {0.0L, 1.0L, -1.0L, 88.0L, -88.0L, 1e-30L}) args.push_back(num(x));
    run_unary("EXP", "ft_exp", [](long double x) { return std::exp(x); }, args, st, kTwoUlps);
}

TEST(FloatTranscendental, Log) {
    Stats st;
    // log_uniform makes about half its values negative, which LOG refuses, so the sign is taken
    // off.
    auto args = random_args(41, 2000, [](std::mt19937_64& r) { return std::fabs(log_uniform(r, -38, 38)); });
    auto near1 = random_args(42, 500, [](std::mt19937_64& r) { return uniform(r, 0.5L, 2.0L); });
    args.insert(args.end(), near1.begin(), near1.end());
    for (long double x : {1.0L, 2.0L, 0.5L, 10.0L, 1.0000001L, 0.9999999L, 1e-38L, 1.7e38L}) args.push_back(num(x));
    run_unary("LOG", "ft_log", [](long double x) { return std::log(x); }, args, st, kTwoUlps);
}

// Around 1, where ln x is small and any digit lost would show: every
// power of 2 away from 1 on both sides, and the edges of the table's
// steps (1/64 apart).
TEST(FloatTranscendental, LogNearOne) {
    Stats st;
    std::vector<Num> args;
    for (int k = 1; k <= 32; ++k) {
        // ln x is about 2^-k in size here and the limit is in units of that small result, so an
        // error that would vanish beside 1 fails the test. 1 - 2^-32 is the number next below 1;
        // above 1 the numbers are 2^-31 apart.
        args.push_back(num(1.0L + std::ldexp(1.0L, -k)));
        args.push_back(num(1.0L - std::ldexp(1.0L, -k)));
    }
    // Steps of 1/128 from 0.5 to 1.5 meet each edge and the middle between two edges, with 1e-9 to
    // either side. j = 64 lands on 1 itself, whose logarithm must be exactly 0.
    for (int j = 0; j <= 128; ++j)
        for (long double d : {-1e-9L, 0.0L, 1e-9L}) args.push_back(num(0.5L + j / 128.0L + d));
    auto near1 = random_args(45, 2000, [](std::mt19937_64& r) { return uniform(r, 0.97L, 1.03L); });
    args.insert(args.end(), near1.begin(), near1.end());
    run_unary("LOG", "ft_log", [](long double x) { return std::log(x); }, args, st, kTwoUlps);
}

TEST(FloatTranscendental, DomainErrors) {
    FloatMachine m;
    for (long double x : {0.0L, -1.0L, -1e-30L}) {
        m.set_fac(num(x));
        m.call("ft_log");
        EXPECT_TRUE(m.carry()) << (double)x;
        EXPECT_EQ(m.b(), kErrIllegalFunction);
    }
    // e^89 is about 4.5E38, past the largest number. The far larger arguments must end in the same
    // error.
    for (long double x : {89.0L, 1000.0L, 1e30L}) {
        m.set_fac(num(x));
        m.call("ft_exp");
        EXPECT_TRUE(m.carry()) << (double)x;
        EXPECT_EQ(m.b(), kErrOverflow);
    }
    // e^-89 is about 2.2E-39, under the smallest number. A result too small is no error, unlike
    // one too large: it becomes 0 with carry clear.
    for (long double x : {-89.0L, -1000.0L, -1e30L}) {
        m.set_fac(num(x));
        m.call("ft_exp");
        EXPECT_FALSE(m.carry()) << (double)x;
        EXPECT_EQ(m.fac(), Num{}) << (double)x;
    }
}

// The base goes in ARG and the power in FAC, where the result comes back. An error returns the
// same Num{} as a true 0, so a caller that must tell them apart reads carry, and B for the code,
// before its next call.
Num power(FloatMachine& m, long double x, long double y, long* cycles = nullptr) {
    m.set_arg(num(x));
    m.set_fac(num(y));
    long c = m.call("ft_pow");
    if (cycles) *cycles += c;
    return m.carry() ? Num{} : m.fac();  // (FAC is not a number after an error)
}

TEST(FloatTranscendental, PowerExactCases) {
    FloatMachine m;
    struct Case {
        long double x, y, want;
    };
    // 0^0 counts as 1, 2^-128 is the smallest number and must not fall to 0, and 4^0.5 has a power
    // that is not whole. The powers 40001 and 1E10 of -1 lie beyond the 16-bit integers, yet their
    // parity must still be right: odd gives -1, even gives 1.
    for (const Case& c : std::vector<Case>{{2, 10, 1024},
                                           {2, -3, 0.125L},
                                           {3, 4, 81},
                                           {-2, 3, -8},
                                           {-2, 4, 16},
                                           {10, 9, 1e9L},
                                           {0, 0, 1},
                                           {5, 0, 1},
                                           {0, 3, 0},
                                           {1, 1e30L, 1},
                                           {-1, 32767, -1},
                                           {1.5L, 2, 2.25L},
                                           {2, 126, std::ldexp(1.0L, 126)},
                                           {2, -128, std::ldexp(1.0L, -128)},
                                           {4, 0.5L, 2},
                                           {-3, 1, -3},
                                           {-2, -3, -0.125L},
                                           {-0.5L, 3, -0.125L},
                                           {-1.5L, 3, -3.375L},
                                           {-1, 40001, -1},
                                           {-1, 1e10L, 1}}) {
        Num got = power(m, c.x, c.y);
        EXPECT_FALSE(m.carry()) << (double)c.x << "^" << (double)c.y;
        EXPECT_EQ(got, num(c.want)) << (double)c.x << "^" << (double)c.y << " got " << describe(got);
    }
    // K^2 is K*K exactly for any K.
    std::mt19937_64 rng(43);
    for (int i = 0; i < 500; ++i) {
        // Exponents 100 to 159 put the size of K between 2^-29 and 2^31, so its square stays in
        // range and the reference is a rounded product, not an error.
        Num k{(rng() & 1) != 0, 100 + static_cast<int>(rng() % 60), static_cast<uint32_t>(rng()) | 0x80000000u};
        m.set_arg(k);
        m.set_fac(num(2));
        m.call("ft_pow");
        Ref sq = ref_mul(k, k);
        ASSERT_EQ(m.fac(), sq.value) << describe(k);
    }
    struct Bad {
        long double x, y;
        uint8_t code;
    };
    // 2^128 and 10^39 lie past the end of the range, just under 2^127. A negative base has no real
    // result for a power that is not whole, and 0 to a negative power is a division by 0.
    for (const Bad& c : std::vector<Bad>{{-2, 0.5L, kErrIllegalFunction},
                                         {0, -1, kErrDivisionByZero},
                                         {10, 39, kErrOverflow},
                                         {2, 128, kErrOverflow},
                                         {1e20L, 2.5L, kErrOverflow}}) {
        power(m, c.x, c.y);
        EXPECT_TRUE(m.carry()) << (double)c.x << "^" << (double)c.y;
        EXPECT_EQ(m.b(), c.code) << (double)c.x << "^" << (double)c.y;
    }
    long square_cycles = 0;
    for (int k = 1; k <= 100; ++k) power(m, k * 9.5L, 2, &square_cycles);
    std::printf("  K^2  %6ld cycles\n", square_cycles / 100);
    // 1E-39 is less than half the smallest number, so 0 is the nearest. The carry check after it
    // belongs to this call.
    EXPECT_EQ(power(m, 10, -39), Num{}) << "below the smallest number: 0";
    EXPECT_FALSE(m.carry());
}

TEST(FloatTranscendental, PowerAccuracy) {
    FloatMachine m;
    std::mt19937_64 rng(44);
    long double worst = 0;
    long cycles = 0;
    const int n = 1500;
    for (int i = 0; i < n; ++i) {
        long double x = std::fabs(log_uniform(rng, -5, 5));
        long double y = uniform(rng, -8, 8);
        if (i % 3 == 0) y = std::round(uniform(rng, -60, 60));
        // Both arguments pass through Num first, as they do in power. An error in y is multiplied
        // by ln x in the exponent, so unrounded values would charge the routine with an error it
        // did not make.
        long double exact = std::pow(to_long_double(num(x)), to_long_double(num(y)));
        // Near the ends of the range Overflow or 0 may be the right answer, which a count of units
        // cannot judge.
        if (std::fabs(exact) > 1e37L || std::fabs(exact) < 1e-37L) continue;
        Num got = power(m, x, y, &cycles);
        ASSERT_FALSE(m.carry()) << (double)x << "^" << (double)y;
        long double u = ulps(got, exact);
        worst = std::max(worst, u);
        ASSERT_LE(u, kTwoUlps) << (double)x << "^" << (double)y << " got " << describe(got);
    }
    std::printf("  ^    worst %.2f ulp, %6ld cycles\n", (double)worst, cycles / n);
    // A negative base to a whole power: the sign from the power's parity.
    worst = 0;
    for (int k = 0; k < 200; ++k) {
        long double x = -uniform(rng, 0.5L, 1.5L);
        // Whole powers this size fit the mantissa without rounding, so the reference below can use
        // y directly. They go past the signed 16-bit range, and most leave the number range unless
        // the base is close to -1.
        long double y = std::round(uniform(rng, -40000, 40000));
        long double exact = std::pow(to_long_double(num(x)), y);
        if (std::fabs(exact) > 1e37L || std::fabs(exact) < 1e-37L) continue;
        Num got = power(m, x, y);
        ASSERT_FALSE(m.carry()) << (double)x << "^" << (double)y;
        EXPECT_EQ(got.neg, exact < 0) << (double)x << "^" << (double)y;
        // ln |x| is good to 2^-38 of itself near 1, y ln |x| to 2^-44 of
        // itself: the error grows with |y ln x| (up to 85 here).
        long double big = std::fabs(y * std::log(std::fabs(to_long_double(num(x)))));
        long double u = ulps(got, exact);
        worst = std::max(worst, u);
        // At the largest value of big, about 85, this allows 2 + 85/32, or nearly 4.7 units; for
        // small powers it stays close to two.
        EXPECT_LE(u, kTwoUlps + big / 32) << (double)x << "^" << (double)y;
    }
    std::printf("  (-x)^n worst %.2f ulp\n", (double)worst);
}

// Whole powers with a result the format holds come out exact, 1.5^100
// within two units, and 10^38 as the number nearest to it (which PRINT
// shows as 1E+38).
TEST(FloatTranscendental, PowerGoals) {
    FloatMachine m;
    struct Whole {
        long double x, y;
    };
    // Each result fits in 32 mantissa bits: 6^12 = 2176782336 and 7^11 = 1977326743 are below
    // 2^32, and 1.25^7 is 78125 / 2^14. The comparison can therefore ask for equality, with no
    // allowance in the last place.
    for (const Whole& c : std::vector<Whole>{{3, 5}, {7, 11}, {10, 5}, {10, 8}, {10, 9}, {2, 31}, {5, 13}, {0.5L, 40},
                                             {-3, 7}, {1.25L, 7}, {6, 12}}) {
        long double exact = std::pow(c.x, c.y);
        Num got = power(m, c.x, c.y);
        EXPECT_EQ(got, num(exact)) << (double)c.x << "^" << (double)c.y << " got " << describe(got);
    }
    Num p = power(m, 1.5L, 100);
    EXPECT_LE(ulps(p, std::pow(1.5L, 100.0L)), kTwoUlps) << describe(p);
    std::printf("  1.5^100 %.2f ulp\n", (double)ulps(p, std::pow(1.5L, 100.0L)));
    // 10^38 is 5^38 * 2^38, and 5^38 needs 89 bits, so no number holds it exactly. A result one
    // unit away would differ from the one that 1E38 converts to.
    Num t = power(m, 10, 38);
    EXPECT_EQ(t, num(1e38L)) << describe(t);
    m.set_fac(t);
    m.call("fp_to_text");
    EXPECT_EQ(m.buffer_text(kNumBuf), " 1E+38");
}

TEST(FloatTranscendental, StackUse) {
    FloatMachine m;
    int deepest = 0;
    struct Call {
        const char* routine;
        // For ft_pow, arg is the base and fac the power. The other routines are given their input
        // in fac, and the 0 in arg only fills the field.
        long double arg, fac;
    };
    for (const Call& c : std::vector<Call>{{"ft_pow", 0.3L, 7.7L},
                                           {"ft_pow", 1.1L, 1000},
                                           {"ft_pow", 2, -128},
                                           {"ft_sin", 0, 1e30L},
                                           {"ft_tan", 0, 100},
                                           {"ft_atn", 0, 5},
                                           {"ft_log", 0, 3},
                                           {"ft_exp", 0, 3},
                                           {"fp_to_text", 0, 1.5e-30L},
                                           {"ft_sqr", 0, 2}}) {
        m.set_arg(num(c.arg));
        m.set_fac(num(c.fac));
        m.call(c.routine);
        std::printf("  %-10s %3d bytes of stack\n", c.routine, m.stack_depth());
        deepest = std::max(deepest, m.stack_depth());
    }
    EXPECT_LE(deepest, 64);  // within the margin BASIC keeps below its stack
}

TEST(FloatTranscendental, Sizes) {
    FloatMachine m;
    std::printf("  float.inc %zu bytes, float0.inc %zu, fptext.inc %zu, ftrans.inc %zu\n", m.float_size(),
                m.float0_size(), m.fptext_size(), m.ftrans_size());
    // Each bank holds float.inc: bank 0 with float0.inc and the interpreter,
    // bank 1 with fptext.inc, fsqr.inc and the editor, bank 2 with ftrans.inc
    // and the machine's statements.
    EXPECT_LE(m.float_size(), 2700u);
    // The limits are separate for each part, so a failure names the one that grew. A byte added to
    // float.inc, checked above, costs room in all three banks; one added to the other parts costs
    // it in a single bank.
    EXPECT_LE(m.float0_size(), 300u);
    EXPECT_LE(m.fptext_size(), 1800u);
    EXPECT_LE(m.ftrans_size(), 7400u);
}

}  // namespace
