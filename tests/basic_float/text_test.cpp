// Numbers to text as PRINT shows them, and text to numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "float_machine.h"
#include "support/flat_memory.h"

namespace {

Num num(long double v) { return from_long_double(v); }

// Checks the routine's contract on every call: X must come back pointing at kNumBuf, B must equal
// the length of the text, and FAC must still hold the number. The cycles are added to *cycles, so
// a caller can sum many calls but has to start the total itself.
std::string text_of(FloatMachine& m, const Num& n, long* cycles = nullptr) {
    m.set_fac(n);
    long c = m.call("fp_to_text");
    if (cycles) *cycles += c;
    EXPECT_EQ(m.x(), kNumBuf);
    std::string s = m.buffer_text(kNumBuf);
    EXPECT_EQ(m.b(), s.size()) << s;
    EXPECT_EQ(m.fac(), n) << "FAC is kept";
    return s;
}

// The PRINT text of an exactly known value from its decimal digits
// (rounded halves up to nine digits), written the way the firmware must.
std::string reference_text(const Num& n) {
    if (n.exp == 0) return " 0";
    char exact[128];
    std::snprintf(exact, sizeof exact, "%.60Le", std::fabs(to_long_double(n)));
    // exact: d.dddd...e+XX
    std::string digits;
    for (const char* p = exact; *p && *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    // The point moves from behind the first digit to in front of it, hence the + 1: 123.456 is
    // printed as 1.23456...e+02, so e10 is 3 and the value is 0.123456 * 10^3.
    int e10 = std::atoi(std::strchr(exact, 'e') + 1) + 1;  // value = 0.digits * 10^e10
    std::string nine = digits.substr(0, 9);
    if (digits[9] >= '5') {  // halves up
        int i = 8;
        while (i >= 0 && nine[i] == '9') nine[i--] = '0';
        // All nine digits were 9, so the carry makes a new leading 1 and adds a decimal place:
        // 999999999.5 goes from e10 = 9 to 10, which moves it into the exponent form, 1E+09.
        if (i < 0) {
            nine = "100000000";
            ++e10;
        } else {
            ++nine[i];
        }
    }
    while (nine.size() > 1 && nine.back() == '0') nine.pop_back();
    std::string out = n.neg ? "-" : " ";
    int nd = static_cast<int>(nine.size());
    // Allows at most one zero between the point and the first digit, and at most nine digits
    // before the point: 0.01 has e10 = -1 and prints as .01, 0.001 has e10 = -2 and prints as
    // 1E-03. The choice has to come after the rounding, because a carry changes e10.
    if (e10 >= -1 && e10 <= 9) {
        if (e10 <= 0) {
            out += "." + std::string(-e10, '0') + nine;
        } else if (nd <= e10) {
            // Puts back the stripped zeros that hold places: 10 arrives as "1" with e10 = 2 and
            // needs one.
            out += nine + std::string(e10 - nd, '0');
        } else {
            out += nine.substr(0, e10) + "." + nine.substr(e10);
        }
    } else {
        out += nine.substr(0, 1);
        if (nd > 1) out += "." + nine.substr(1);
        char ex[16];
        // With one digit before the point the exponent is e10 - 1. Its sign is written apart from
        // the absolute value, so that two digits always follow: 0.0015 has e10 = -2 and gives
        // E-03.
        std::snprintf(ex, sizeof ex, "E%c%02d", e10 - 1 < 0 ? '-' : '+', std::abs(e10 - 1));
        out += ex;
    }
    return out;
}

TEST(FloatText, PrintForms) {
    FloatMachine m;
    struct Case {
        long double x;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, " 0"},
        {1, " 1"},
        {-1, "-1"},
        {10, " 10"},
        {123, " 123"},
        {-45.5L, "-45.5"},
        {0.5L, " .5"},
        {-0.5L, "-.5"},
        {0.25L, " .25"},
        {0.1L, " .1"},
        {0.01L, " .01"},
        {0.001L, " 1E-03"},
        {0.0015L, " 1.5E-03"},
        {1e9L, " 1E+09"},
        {999999999, " 999999999"},
        {123456789, " 123456789"},
        {1234567890, " 1.23456789E+09"},
        {1e10L, " 1E+10"},
        {-1e10L, "-1E+10"},
        {3.14159265358979L, " 3.14159265"},
        {1.0L / 3, " .333333333"},
        {2.0L / 3, " .666666667"},
        {100000000, " 100000000"},
        {65535, " 65535"},
        {-32768, "-32768"},
        {1e38L, " 1E+38"},
        {1.7e38L, " 1.7E+38"},
        {1e-38L, " 1E-38"},
        {0.0123L, " .0123"},
        {123.456L, " 123.456"},
        {1.5e-10L, " 1.5E-10"},
        {12345.6789L, " 12345.6789"},
        {0.099999999L, " .099999999"},
        {0.0099999999L, " 9.9999999E-03"},
        {9999999999.0L, " 1E+10"},
        {999999999.5L, " 1E+09"},
        {123456789.5L, " 123456790"},  // a tie in the tenth digit goes up
        {2.5e-5L, " 2.5E-05"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(m, num(c.x)), c.text) << (double)c.x;
    // The smallest and largest numbers.
    EXPECT_EQ(text_of(m, Num{false, 1, 0x80000000u}), " 2.93873588E-39");
    // The exponent is biased by 128 and the mantissa counts as a fraction of 2^32. So 1 with
    // 0x80000000, above, is 0.5 * 2^-127 = 2^-128, and 255 with all mantissa bits set lies just
    // below 2^127.
    EXPECT_EQ(text_of(m, Num{false, 255, 0xFFFFFFFFu}), " 1.70141183E+38");
    // The reference agrees with the table.
    for (const Case& c : cases) EXPECT_EQ(reference_text(num(c.x)), c.text) << (double)c.x;
}

TEST(FloatText, IntegersBelowABillionPrintExactly) {
    FloatMachine m;
    std::mt19937_64 rng(11);
    for (int i = 0; i < 3000; ++i) {
        // Without the shift nearly all values would have eight or nine digits; 0 to 29 bits spread
        // them over the shorter lengths, down to 0.
        long v = static_cast<long>(rng() % 1000000000) >> (rng() % 30);
        if (rng() & 1) v = -v;
        char want[32];
        std::snprintf(want, sizeof want, "%c%ld", v < 0 ? '-' : ' ', std::labs(v));
        ASSERT_EQ(text_of(m, num(v)), want);
    }
}

TEST(FloatText, RandomValuesRoundToNineDigits) {
    FloatMachine m;
    std::mt19937_64 rng(12);
    int off = 0;
    for (int i = 0; i < 3000; ++i) {
        Num n;
        n.neg = rng() & 1;
        n.exp = 1 + static_cast<int>(rng() % 255);
        // Every second value takes an exponent from 111 to 200, about 2^-18 to 2^72, so that the
        // range where an exact match is demanded is well covered. The others range over 1 to 255.
        if (i % 2) n.exp = 128 - 17 + static_cast<int>(rng() % 90);  // 1e-5 .. 1e22
        n.mant = static_cast<uint32_t>(rng()) | 0x80000000u;
        long double mag = std::fabs(to_long_double(n));
        std::string got = text_of(m, n), want = reference_text(n);
        if (mag >= 1e-5L && mag < 1e22L) {
            // The scale by an exact power of ten rounds only once.
            ASSERT_EQ(got, want) << describe(n);
        } else if (got != want) {
            // Larger scales take two steps: the last digit may differ by one.
            long double g = std::strtold(got.c_str(), nullptr), w = std::strtold(want.c_str(), nullptr);
            // One unit in the ninth digit weighs most when the digits are 1.00000000, where it is
            // 1e-8 of the value.
            ASSERT_LE(std::fabs(g - w) / std::fabs(w), 1.01e-8L) << describe(n) << " " << got << " " << want;
            ++off;
        }
    }
    // The tolerance above would also pass a routine that is off by one at every large scale, so
    // the number of differing texts is limited as well.
    EXPECT_LT(off, 60);
}

struct ParseCase {
    const char* text;
    long double value;
    int length;  // characters taken
};

// Leaves X behind the last character taken or, on failure, carry set and the error code in B. FAC
// is returned in either case, so a caller must look at carry before it uses the number.
Num parse(FloatMachine& m, const std::string& text, long* cycles = nullptr) {
    m.put_text(text);
    m.set_x(kTextArea);
    long c = m.call("fp_parse");
    if (cycles) *cycles += c;
    return m.fac();
}

TEST(FloatText, ParseForms) {
    FloatMachine m;
    // The length is as much under test as the value, since it shows where the scan stops: 1.2.3
    // ends before its second point, 3EX gives back the E, and &HAG takes the A but not the G.
    const std::vector<ParseCase> cases = {
        {"0", 0, 1},
        {"1", 1, 1},
        {"12", 12, 2},
        {"1.5", 1.5L, 3},
        {".5", 0.5L, 2},
        {"0.25", 0.25L, 4},
        {"1.50", 1.5L, 4},
        {"1E3", 1000, 3},
        {"1e3", 1000, 3},
        {"1.5E-3", 0.0015L, 6},
        {"2.5E+2", 250, 6},
        {"1E", 1, 1},          // no exponent digits: the E is not part of it
        {"1E+", 1, 1},
        {"3EX", 3, 1},
        {"1.2.3", 1.2L, 3},
        {"00012", 12, 5},
        {"000.000", 0, 7},
        {"0E99", 0, 4},
        {"123456789", 123456789, 9},
        {"4294967295", 4294967295.0L, 10},
        {"0.1", 0.1L, 3},
        {"1E-50", 0, 5},       // too small: 0
        {"1E38", 1e38L, 4},
        {"65535:", 65535, 5},
        {"10 ", 10, 2},
        {"7A", 7, 1},
        {"&H1F", 31, 4},
        {"&h1f", 31, 4},
        {"&HFF", 255, 4},
        {"&H7FFF", 32767, 6},
        {"&HFFFF", -1, 6},      // 16-bit signed, as the integers
        {"&H8000", -32768, 6},
        {"&H0", 0, 3},
        {"&HAG", 10, 3},
        {".", 0, 1},
    };
    for (const ParseCase& c : cases) {
        Num got = parse(m, c.text);
        EXPECT_FALSE(m.carry()) << c.text;
        EXPECT_EQ(got, num(c.value)) << c.text << " got " << describe(got);
        EXPECT_EQ(m.x(), kTextArea + c.length) << c.text;
    }
    // More than twelve digits: the first twelve (the rest dropped), so
    // within a unit.
    for (const ParseCase& c : std::vector<ParseCase>{{"1234567890123", 1234567890123.0L, 13},
                                                     {"3.14159265358979", 3.14159265358979L, 16}}) {
        Num got = parse(m, c.text), want = num(c.value);
        EXPECT_FALSE(m.carry()) << c.text;
        EXPECT_EQ(got.exp, want.exp) << c.text;
        EXPECT_LE(std::llabs(static_cast<long long>(got.mant) - want.mant), 1) << c.text;
        EXPECT_EQ(m.x(), kTextArea + c.length) << c.text;
    }
    struct Bad {
        const char* text;
        uint8_t code;
    };
    // A sign or a leading blank is a syntax error to this routine, as is empty text or &H without
    // a digit. 2E38 overflows because the largest number is about 1.7E38, and &H10000 is the first
    // value past 16 bits.
    for (const Bad& c : std::vector<Bad>{{"1E39", kErrOverflow},
                                         {"2E38", kErrOverflow},
                                         {"99999E99", kErrOverflow},
                                         {"&H10000", kErrOverflow},
                                         {"A", kErrSyntax},
                                         {"-1", kErrSyntax},
                                         {" 1", kErrSyntax},
                                         {"&G", kErrSyntax},
                                         {"&H", kErrSyntax},
                                         {"", kErrSyntax}}) {
        parse(m, c.text);
        EXPECT_TRUE(m.carry()) << c.text;
        EXPECT_EQ(m.b(), c.code) << c.text;
    }
}

// The digits d (below 10^12) times 10^e exactly, rounded once: d 5^e 2^e
// for e >= 0, else d 2^s / 5^-e to more than 34 bits with a sticky bit.
Ref exact_decimal(uint64_t d, int e) {
    // The cut also keeps p within 128 bits. The values it drops are far less than half the
    // smallest number, 2^-128 or about 2.9E-39, so they would round to 0 anyway.
    if (d == 0 || e < -54) return Ref{};  // (below 10^-42: 0)
    unsigned __int128 p = 1;
    for (int i = 0; i < std::abs(e); ++i) p *= 5;
    if (e >= 0) {
        unsigned __int128 m;
        // The factor 2^e stays out of the product and goes to round_exact as an exponent. A
        // product that still passes 128 bits is beyond the end of the range, 2^127, before that
        // factor is even counted, so Overflow is certain.
        if (__builtin_mul_overflow(static_cast<unsigned __int128>(d), p, &m)) return Ref{true, kErrOverflow, {}};
        return round_exact(false, m, e);
    }
    // d / p: its integer part, then bits one at a time (the remainder stays
    // below p <= 5^54 < 2^126).
    unsigned __int128 q = d / p, r = d % p;
    int frac = 0;
    // Long division in binary until q holds at least 41 bits. For 1E-1, p is 5 and r runs 1, 2, 4,
    // then 8 - 5 = 3 and 6 - 5 = 1, which gives the bits 0, 0, 1, 1 of 1/5. The loop ends because
    // d is not 0 here.
    while ((q >> 40) == 0) {
        r <<= 1;
        q <<= 1;
        if (r >= p) {
            r -= p;
            q |= 1;
        }
        ++frac;
    }
    // The new lowest bit only tells that something nonzero was cut off. Without it a value just
    // above the midpoint of two numbers would look like a tie and could be rounded down to the
    // even one. This shift is the - 1 in the exponent below.
    q = (q << 1) | (r != 0 ? 1 : 0);
    return round_exact(false, q, -frac - 1 + e);
}

TEST(FloatText, ParseRandomDecimals) {
    FloatMachine m;
    std::mt19937_64 rng(13);
    for (int i = 0; i < 3000; ++i) {
        int digits = 1 + static_cast<int>(rng() % 9);
        std::string text;
        uint64_t d = 0;
        for (int k = 0; k < digits; ++k) {
            int digit = static_cast<int>(rng() % 10);
            d = d * 10 + digit;
            text += static_cast<char>('0' + digit);
        }
        int point = static_cast<int>(rng() % (digits + 1));
        text.insert(text.begin() + point, '.');
        int e = static_cast<int>(rng() % 27) - 13;
        // A third of the cases go further out, with exponents from -40 to 29. The values still
        // stay under 10^9 * 10^29 = 1E38, which is why none of them may report an overflow.
        if (i % 3 == 0) e = static_cast<int>(rng() % 70) - 40;
        text += "E" + std::to_string(e);
        Num got = parse(m, text);
        ASSERT_FALSE(m.carry()) << text;
        // Each digit behind the point lowers the power of ten by one: 12.345E2 has d = 12345, five
        // digits and the point after two, so it is 12345 * 10^(2 - 3).
        Ref want = exact_decimal(d, e - (digits - point));
        ASSERT_EQ(got, want.value) << text << " got " << describe(got) << " want " << describe(want.value);
    }
}

// Up to nine significant digits (and up to twelve, all kept), at every
// scale from 10^-60 to 10^40: the nearest number (ties to even), 0 below
// the smallest, Overflow above the largest.
TEST(FloatText, ParseIsCorrectlyRoundedAtEveryScale) {
    FloatMachine m;
    std::mt19937_64 rng(15);
    long most = 0, total = 0;
    int count = 0;
    for (int scale = -60; scale <= 40; ++scale) {
        for (int i = 0; i < 80; ++i) {
            int digits = i < 70 ? 1 + static_cast<int>(rng() % 9) : 10 + static_cast<int>(rng() % 3);
            uint64_t d = 0;
            std::string text;
            for (int k = 0; k < digits; ++k) {
                int digit = static_cast<int>(rng() % 10);
                // A leading zero would not count as a significant digit, and this also keeps d
                // above 0.
                if (k == 0 && digit == 0) digit = 1 + static_cast<int>(rng() % 9);
                d = d * 10 + digit;
                text += static_cast<char>('0' + digit);
            }
            // The point somewhere in the digits, the exponent making up the rest.
            int point = static_cast<int>(rng() % (digits + 1));
            text.insert(text.begin() + point, '.');
            // The value is d * 10^scale wherever the point falls: for d = 123 and scale 5, a point
            // after the first digit gives 1.23E7. The expected result therefore needs only d and
            // scale.
            int e = scale + (digits - point);
            text += "E" + std::to_string(e);
            long c = 0;
            Num got = parse(m, text, &c);
            most = std::max(most, c);
            total += c;
            ++count;
            Ref want = exact_decimal(d, scale);
            if (want.error) {
                ASSERT_TRUE(m.carry()) << text;
                ASSERT_EQ(m.b(), kErrOverflow) << text;
            } else {
                ASSERT_FALSE(m.carry()) << text;
                ASSERT_EQ(got, want.value) << text << " got " << describe(got) << " want " << describe(want.value);
            }
        }
    }
    // The cases the old scaling by 10^13 then the rest rounded twice, and
    // the ends of the range.
    for (const char* text : {"1E38", "1.7E38", "2.99792458E-30", "1.70141183E38", "1.70141184E38", "2.93873588E-39",
                             "2.9387358E-39", "1E-39", "1.47E-39", "123456789E-47", "999999999E29", "4294967295E-20",
                             "1E-51", "1E-52"}) {
        // Takes the text apart for exact_decimal: 2.99792458E-30 has eight digits behind the point
        // and becomes 299792458 with e = -38. The parser gets the text unchanged.
        std::string t = text;
        std::size_t epos = t.find('E');
        std::string mant = t.substr(0, epos);
        int e = std::stoi(t.substr(epos + 1));
        std::size_t dot = mant.find('.');
        if (dot != std::string::npos) {
            e -= static_cast<int>(mant.size() - dot - 1);
            mant.erase(dot, 1);
        }
        Ref want = exact_decimal(std::stoull(mant), e);
        Num got = parse(m, t);
        if (want.error) {
            EXPECT_TRUE(m.carry()) << t;
        } else {
            EXPECT_FALSE(m.carry()) << t;
            EXPECT_EQ(got, want.value) << t << " got " << describe(got) << " want " << describe(want.value);
        }
    }
    std::printf("  parse at every scale: mean %ld cycles, most %ld\n", total / count, most);
}

TEST(FloatText, PrintThenParseGivesNineDigitsBack) {
    FloatMachine m;
    std::mt19937_64 rng(14);
    for (int i = 0; i < 1000; ++i) {
        Num n{(rng() & 1) != 0, 100 + static_cast<int>(rng() % 60), static_cast<uint32_t>(rng()) | 0x80000000u};
        std::string t = text_of(m, n);
        // The first character is the sign or the blank in its place, and the parser accepts
        // neither. What comes back is the magnitude, so it is compared with the absolute value of
        // n.
        std::string body = t.substr(1);
        Num back = parse(m, body);
        long double rel = std::fabs(to_long_double(back) - std::fabs(to_long_double(n))) / std::fabs(to_long_double(n));
        ASSERT_LE(rel, 5.5e-9L) << t;  // half the ninth digit, and the parse
    }
}

TEST(FloatText, DigitsForPrintUsing) {
    FloatMachine m;
    // The value is 0.text * 10^exponent, rounded to the digits asked for. -9.99 in two digits
    // gives "10" with exponent 2: the carry adds a place, but the text keeps its length. Neither
    // sign nor point is among the digits.
    struct Case {
        long double x;
        int digits;
        const char* text;
        int exponent;
    };
    for (const Case& c : std::vector<Case>{{123.456L, 4, "1235", 3},
                                           {123.456L, 9, "123456000", 3},
                                           {0.000999L, 2, "10", -2},
                                           {-9.99L, 2, "10", 2},
                                           {9.99L, 3, "999", 1},
                                           {0.5L, 1, "5", 0},
                                           {1e20L, 1, "1", 21},
                                           {0, 3, "000", 0}}) {
        Num n = num(c.x);
        m.set_fac(n);
        m.set_d(static_cast<uint16_t>(c.digits));
        m.call("fp_to_digits");
        std::string got(reinterpret_cast<const char*>(&flat_memory[kNumBuf]), c.digits);
        EXPECT_EQ(got, c.text) << (double)c.x;
        // A holds the exponent as a signed byte, and the cast reads it as one, such as -2 for
        // 0.000999.
        EXPECT_EQ(static_cast<int8_t>(m.a()), c.exponent) << (double)c.x;
        EXPECT_EQ(m.fac(), n) << "FAC kept";
    }
}

TEST(FloatText, CycleCounts) {
    FloatMachine m;
    std::mt19937_64 rng(15);
    long text_cycles = 0, int_cycles = 0, parse_cycles = 0;
    const int n = 300;
    for (int i = 0; i < n; ++i) {
        Num x{(rng() & 1) != 0, 110 + static_cast<int>(rng() % 40), static_cast<uint32_t>(rng()) | 0x80000000u};
        text_of(m, x, &text_cycles);
        text_of(m, num(static_cast<long double>(rng() % 1000)), &int_cycles);
        parse(m, std::to_string(rng() % 100000) + "." + std::to_string(rng() % 1000), &parse_cycles);
    }
    std::printf("  fp_to_text (values 1e-5..1e7)       %6ld\n", text_cycles / n);
    std::printf("  fp_to_text (integers 0..999)        %6ld\n", int_cycles / n);
    std::printf("  fp_parse (\"ddddd.ddd\")               %6ld\n", parse_cycles / n);
    EXPECT_GT(text_cycles, 0);
}

}  // namespace
