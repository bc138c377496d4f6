/*
 * Runs assembled 6809 float routines on an emulated CPU and models the same number format on the
 * host to check them. The source is assembled once per process into a shared image, which each
 * FloatMachine constructor copies into the global flat memory after initialising the processor. A
 * test then sets operands, runs a routine with call() and reads memory, registers and flags back.
 * CPU and memory are global, so constructing a second machine resets the state the first one works
 * on. The ref_ functions compute in integers and leave any rounding to round_exact.
 */
#include "float_machine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "cpu6809/cpu.h"
#include "support/flat_memory.h"
#include "tools/asm/assembler.h"

namespace {

constexpr uint16_t kCodeBase = 0x1000;
constexpr uint16_t kReturnAddress = 0x0FF0;  // the caller's PC after RTS
constexpr uint16_t kStackTop = 0x8000;
// Must match the SETDP $68 in the assembled source and the page of kFacExp ($6800), since
// direct-page operands are assembled on that assumption.
constexpr uint8_t kBasicDp = 0x68;
constexpr uint16_t kYMark = 0x5A5A;
constexpr uint16_t kUMark = 0xA5C3;
constexpr long kMaxCycles = 2000000;

struct Image {
    std::unique_ptr<AsmResult> asm_result = std::make_unique<AsmResult>();
    std::size_t size = 0;
};

// The static local makes the assembly run on the first use only. Errors are not reported here but
// by the FloatMachine constructor, inside a test. The labels placed between the INCLUDE lines are
// what the *_size() methods subtract.
const Image& image() {
    static Image img = [] {
        Image i;
        const std::string source =
            "        INCLUDE \"basic/basic.inc\"\n"
            "        ORG $1000\n"
            "        SETDP $68\n"
            "fp_package_start\n"
            "        INCLUDE \"basic/float.inc\"\n"
            "fp_core_end\n"
            "        INCLUDE \"basic/float0.inc\"\n"
            "fp_bank0_end\n"
            "        INCLUDE \"basic/fptext.inc\"\n"
            "fp_package_end\n"
            "        INCLUDE \"basic/ftrans.inc\"\n"
            "ft_package_end\n"
            "        INCLUDE \"basic/fsqr.inc\"\n";
        assemble_text(*i.asm_result, source, "float_harness.asm", {std::string(KAVREL_SOURCE_DIR) + "/firmware"});
        uint16_t lo = 0, hi = 0;
        if (i.asm_result->written_range(lo, hi)) i.size = static_cast<std::size_t>(hi - lo + 1);
        return i;
    }();
    return img;
}

// Any nonzero sign byte reads as negative here; fac() checks separately that it is exactly $00 or
// $FF.
Num read_num(uint16_t at) {
    Num n;
    n.exp = flat_memory[at];
    n.mant = static_cast<uint32_t>(flat_memory[at + 1]) << 24 | flat_memory[at + 2] << 16 |
             flat_memory[at + 3] << 8 | flat_memory[at + 4];
    n.neg = flat_memory[at + 5] != 0;
    return n;
}

void write_num(uint16_t at, const Num& n) {
    flat_memory[at] = static_cast<uint8_t>(n.exp);
    flat_memory[at + 1] = static_cast<uint8_t>(n.mant >> 24);
    flat_memory[at + 2] = static_cast<uint8_t>(n.mant >> 16);
    flat_memory[at + 3] = static_cast<uint8_t>(n.mant >> 8);
    flat_memory[at + 4] = static_cast<uint8_t>(n.mant);
    flat_memory[at + 5] = n.neg ? 0xFF : 0x00;
    // The byte after the sign is cleared too; for the FAC it is kFacX, so nothing left by an
    // earlier routine enters the next operation.
    flat_memory[at + 6] = 0;
}

int bit_length(unsigned __int128 v) {
    int n = 0;
    while (v) {
        v >>= 1;
        ++n;
    }
    return n;
}

}  // namespace

Packed pack(const Num& n) {
    Packed p;
    if (n.exp == 0) return p;
    p.b[0] = static_cast<uint8_t>(n.exp);
    // A nonzero mantissa has its top bit set, so that bit need not be stored and its place carries
    // the sign. For -1 (exp 129, mant 0x80000000) the bytes are 81 80 00 00 00.
    p.b[1] = static_cast<uint8_t>(((n.mant >> 24) & 0x7F) | (n.neg ? 0x80 : 0));
    p.b[2] = static_cast<uint8_t>(n.mant >> 16);
    p.b[3] = static_cast<uint8_t>(n.mant >> 8);
    p.b[4] = static_cast<uint8_t>(n.mant);
    return p;
}

Num unpack(const Packed& p) {
    Num n;
    if (p.b[0] == 0) return n;
    n.exp = p.b[0];
    n.neg = (p.b[1] & 0x80) != 0;
    n.mant = 0x80000000u | static_cast<uint32_t>(p.b[1] & 0x7F) << 24 | p.b[2] << 16 | p.b[3] << 8 | p.b[4];
    return n;
}

long double to_long_double(const Num& n) {
    if (n.exp == 0) return 0.0L;
    // 160 is the exponent bias of 128 plus the 32 bits by which the integer mantissa exceeds a
    // fraction: 1 is 0x80000000 * 2^(129 - 160).
    long double v = std::ldexp(static_cast<long double>(n.mant), n.exp - 160);
    return n.neg ? -v : v;
}

std::string describe(const Num& n) {
    char text[96];
    std::snprintf(text, sizeof text, "%s0.%08X*2^%d (%.12Lg)", n.neg ? "-" : "", n.mant, n.exp - 128,
                  to_long_double(n));
    return text;
}

// Rounds only once, so mag must be exact or carry a sticky low bit for whatever was cut off. An
// underflow returns plain zero without an error, and an overflow leaves value at zero with the
// code set.
Ref round_exact(bool neg, unsigned __int128 mag, int e2) {
    Ref r;
    if (mag == 0) return r;
    int len = bit_length(mag);
    int e = len + e2;  // value = 0.1xxx * 2^e
    uint64_t m;
    if (len > 32) {
        int drop = len - 32;
        unsigned __int128 kept = mag >> drop;
        unsigned __int128 rest = mag - (kept << drop);
        unsigned __int128 half = static_cast<unsigned __int128>(1) << (drop - 1);
        m = static_cast<uint64_t>(kept);
        if (rest > half || (rest == half && (m & 1))) ++m;
        // Rounding up can carry out of 32 bits. With mag = 0x1FFFFFFFF, kept is 0xFFFFFFFF and
        // rest equals half; the odd m goes up to 2^32, becomes 0x80000000 and e grows by one.
        if (m == (1ull << 32)) {
            m >>= 1;
            ++e;
        }
    } else {
        m = static_cast<uint64_t>(mag << (32 - len));
    }
    int exp = e + 128;
    if (exp < 1) return r;  // 0
    if (exp > 255) {
        r.error = true;
        r.code = kErrOverflow;
        return r;
    }
    r.value.neg = neg;
    r.value.exp = exp;
    r.value.mant = static_cast<uint32_t>(m);
    return r;
}

Ref ref_add(const Num& a, const Num& b) {
    if (a.exp == 0) return Ref{false, 0, b};
    if (b.exp == 0) return Ref{false, 0, a};
    // On equal exponents big is simply a, and its mantissa may be the smaller one; the last return
    // covers that case by flipping the sign.
    const Num& big = a.exp >= b.exp ? a : b;
    const Num& small = a.exp >= b.exp ? b : a;
    int d = big.exp - small.exp;
    if (d > 60) return Ref{false, 0, big};  // far below half an ulp
    // Aligned to the smaller exponent, nothing is lost: with d at most 60 the shifted mantissa
    // needs at most 92 bits, so the sum fits in 128.
    unsigned __int128 bm = static_cast<unsigned __int128>(big.mant) << d;
    unsigned __int128 sm = small.mant;
    int e2 = small.exp - 160;
    if (big.neg == small.neg) return round_exact(big.neg, bm + sm, e2);
    // Equal operands of opposite sign give magnitude 0, which round_exact turns into positive
    // zero.
    if (bm >= sm) return round_exact(big.neg, bm - sm, e2);
    return round_exact(!big.neg, sm - bm, e2);
}

Ref ref_mul(const Num& a, const Num& b) {
    if (a.exp == 0 || b.exp == 0) return Ref{};
    unsigned __int128 p = static_cast<unsigned __int128>(a.mant) * b.mant;
    return round_exact(a.neg != b.neg, p, a.exp - 160 + b.exp - 160);
}

Ref ref_div(const Num& a, const Num& b) {
    if (b.exp == 0) return Ref{true, kErrDivisionByZero, {}};
    if (a.exp == 0) return Ref{};
    // The 64-bit shift gives a quotient of at least 64 bits, leaving plenty below the 32 kept ones
    // for rounding. Together with the sticky bit's shift it accounts for the 65 in the exponent.
    unsigned __int128 num = static_cast<unsigned __int128>(a.mant) << 64;
    unsigned __int128 q = num / b.mant;
    unsigned __int128 rem = num % b.mant;
    q = q << 1 | (rem != 0 ? 1 : 0);  // the remainder as a sticky bit below
    return round_exact(a.neg != b.neg, q, a.exp - b.exp - 65);
}

Ref ref_sqrt(const Num& a) {
    if (a.exp == 0) return Ref{};
    if (a.neg) return Ref{true, kErrIllegalFunction, {}};
    // value = mant * 2^(exp-160); make the exponent even, then an integer root
    // of mant * 2^(64 or 65) with the remainder as a sticky bit.
    int e = a.exp - 160;
    unsigned __int128 v = static_cast<unsigned __int128>(a.mant) << 64;
    e -= 64;
    // The root halves the exponent, so it has to be even. For 4 (exp 131, mant 2^31) e is -93, so
    // v doubles to 2^96 and e becomes -94; the root 2^48 then yields 2^49 * 2^-48 = 2.
    if (e & 1) {
        v <<= 1;
        e -= 1;
    }
    // v is below 2^97, so its root is below 2^49, and mid * mid stays within 128 bits. Rounding
    // mid up lets the search end when lo and hi are adjacent.
    unsigned __int128 lo = 0, hi = static_cast<unsigned __int128>(1) << 49;
    while (lo < hi) {  // largest r with r*r <= v
        unsigned __int128 mid = (lo + hi + 1) / 2;
        if (mid * mid <= v)
            lo = mid;
        else
            hi = mid - 1;
    }
    // The root has at least 48 bits, so the sticky bit lands far below the rounding position and
    // only tells an exact tie from a value just above it.
    unsigned __int128 r = lo << 1 | (lo * lo != v ? 1 : 0);
    return round_exact(false, r, e / 2 - 1);
}

Num from_long_double(long double v) {
    Num n;
    if (v == 0) return n;
    n.neg = v < 0;
    long double m = std::fabs(v);
    int e = 0;
    long double f = std::frexp(m, &e);  // m = f * 2^e, f in [0.5, 1)
    long double scaled = std::ldexp(f, 32);
    long double whole = std::floor(scaled);
    long double rest = scaled - whole;
    uint64_t mi = static_cast<uint64_t>(whole);
    if (rest > 0.5L || (rest == 0.5L && (mi & 1))) ++mi;
    if (mi == (1ull << 32)) {
        mi >>= 1;
        ++e;
    }
    n.exp = e + 128;
    n.mant = static_cast<uint32_t>(mi);
    return n;
}

FloatMachine::FloatMachine() {
    const Image& img = image();
    EXPECT_TRUE(img.asm_result->ok()) << (img.asm_result->errors.empty() ? "" : img.asm_result->errors[0]);
    cpu_init();
    flat_memory_install(false, 0);
    // Only bytes the assembler wrote are copied; the others keep what flat_memory_install left
    // there.
    for (std::size_t a = 0; a < 0x10000; ++a)
        if (img.asm_result->written[a]) flat_memory[a] = img.asm_result->memory[a];
}

uint16_t FloatMachine::address(const std::string& name) const {
    auto it = image().asm_result->symbols.find(name);
    EXPECT_NE(it, image().asm_result->symbols.end()) << name;
    // EXPECT does not stop the test, so an unknown name still needs a value to return.
    return it == image().asm_result->symbols.end() ? 0 : static_cast<uint16_t>(it->second);
}

// Plays the part of a caller: it pushes a return address by hand and steps until PC arrives there.
// A, B, X and the condition codes are left as they are, so set_d and set_x must come before it.
// The register checks also run after a failed call.
long FloatMachine::call(const std::string& name) {
    uint16_t target = address(name);
    cpu.set_DP(kBasicDp);
    cpu.Y = kYMark;
    cpu.U = kUMark;
    cpu.S = kStackTop;
    cpu.S -= 2;
    flat_memory_set_word(cpu.S, kReturnAddress);
    cpu.PC = target;
    long cycles = 8;  // the JSR that would have called it (extended)
    // Starts below the pushed return address, so the depth is at least 2. S is sampled after every
    // instruction.
    uint16_t lowest = cpu.S;
    while (cpu.PC != kReturnAddress) {
        int c = cpu_step();
        if (cpu.S < lowest) lowest = cpu.S;
        if (c < 0) {
            ADD_FAILURE() << name << ": opcode not implemented at " << std::hex << cpu.PC;
            break;
        }
        cycles += c;
        if (cycles > kMaxCycles) {
            ADD_FAILURE() << name << ": no return";
            break;
        }
    }
    stack_depth_ = kStackTop - lowest;
    EXPECT_EQ(cpu.Y, kYMark) << name << " changed Y";
    EXPECT_EQ(cpu.U, kUMark) << name << " changed U";
    EXPECT_EQ(cpu.S, kStackTop) << name << " left the stack unbalanced";
    EXPECT_EQ(cpu.DP(), kBasicDp) << name << " changed DP";
    return cycles;
}

void FloatMachine::set_fac(const Num& n) { write_num(kFacExp, n); }
void FloatMachine::set_arg(const Num& n) { write_num(kArgExp, n); }

// Reports a malformed FAC but goes on; a zero is then returned in its plain form, so it compares
// equal to a default Num.
Num FloatMachine::fac() const {
    Num n = read_num(kFacExp);
    if (n.exp == 0) {
        EXPECT_EQ(n.mant, 0u) << "a zero FAC has a zero mantissa";
        EXPECT_FALSE(n.neg) << "a zero FAC is positive";
        n.mant = 0;
        n.neg = false;
    } else {
        EXPECT_NE(n.mant & 0x80000000u, 0u) << "FAC is normalized";
        EXPECT_TRUE(flat_memory[kFacSgn] == 0 || flat_memory[kFacSgn] == 0xFF) << "FACSGN is $00 or $FF";
    }
    return n;
}

Num FloatMachine::arg() const { return read_num(kArgExp); }
bool FloatMachine::carry() const { return (cpu.CC & CC_C) != 0; }
bool FloatMachine::zero_flag() const { return (cpu.CC & CC_Z) != 0; }
uint8_t FloatMachine::a() const { return cpu.A(); }
uint8_t FloatMachine::b() const { return cpu.B(); }
uint16_t FloatMachine::d() const { return cpu.D; }
uint16_t FloatMachine::x() const { return cpu.X; }
void FloatMachine::set_d(uint16_t v) { cpu.D = v; }
void FloatMachine::set_x(uint16_t v) { cpu.X = v; }

// Texts of up to 255 characters, with the 0 after them, end below kPackedArea.
void FloatMachine::put_text(const std::string& text) {
    uint16_t at = kTextArea;
    for (char c : text) flat_memory[at++] = static_cast<uint8_t>(c);
    flat_memory[at] = 0;
}

// Stops after 64 characters if no 0 turns up, so a missing terminator cannot make it run on.
std::string FloatMachine::buffer_text(uint16_t at) const {
    std::string s;
    while (flat_memory[at] != 0 && s.size() < 64) s += static_cast<char>(flat_memory[at++]);
    return s;
}

std::size_t FloatMachine::float_size() const {
    return static_cast<std::size_t>(address("fp_core_end") - address("fp_package_start"));
}

std::size_t FloatMachine::float0_size() const {
    return static_cast<std::size_t>(address("fp_bank0_end") - address("fp_core_end"));
}

std::size_t FloatMachine::fptext_size() const {
    return static_cast<std::size_t>(address("fp_package_end") - address("fp_bank0_end"));
}

std::size_t FloatMachine::ftrans_size() const {
    return static_cast<std::size_t>(address("ft_package_end") - address("fp_package_end"));
}
