// The arithmetic package (firmware/basic/float.inc, then ftrans.inc) assembled at
// $1000 with BASIC's direct page, run on the 6809 core over flat memory,
// and an exact host model of the number format to check it against.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// BASIC's direct page and the accumulators' places in it.
constexpr uint16_t kFacExp = 0x6800;
constexpr uint16_t kFacSgn = 0x6805;
constexpr uint16_t kFacX = 0x6806;
constexpr uint16_t kArgExp = 0x6807;
constexpr uint16_t kNumBuf = 0x6B80;
constexpr uint16_t kRndSeed = 0x6880;
constexpr uint16_t kTextArea = 0x7000;  // where tests put text to parse
constexpr uint16_t kPackedArea = 0x7100;  // a packed number for load/store
constexpr uint8_t kErrOverflow = 6;
constexpr uint8_t kErrDivisionByZero = 11;
constexpr uint8_t kErrIllegalFunction = 5;
constexpr uint8_t kErrSyntax = 2;

// A number of the format: value = mant * 2^(exp - 128 - 32), mant with its
// top bit set; exp == 0 is the value 0 (mant 0, positive).
struct Num {
    bool neg = false;
    int exp = 0;
    uint32_t mant = 0;
    bool operator==(const Num&) const = default;
};

// Packed form: exponent, sign and 7 bits, 3 bytes.
struct Packed {
    uint8_t b[5] = {};
};
Packed pack(const Num& n);
Num unpack(const Packed& p);
long double to_long_double(const Num& n);
std::string describe(const Num& n);  // "-0.C90FDAA2*2^2 (-3.14159...)"

// Result of a reference operation.
struct Ref {
    bool error = false;
    uint8_t code = 0;
    Num value;
};
// Rounds (neg, mag * 2^e2) to the format: nearest, ties to even, then 0
// below the range and Overflow above it.
Ref round_exact(bool neg, unsigned __int128 mag, int e2);
Ref ref_add(const Num& a, const Num& b);  // a + b
Ref ref_mul(const Num& a, const Num& b);
Ref ref_div(const Num& a, const Num& b);  // a / b
Ref ref_sqrt(const Num& a);
Num from_long_double(long double v);  // nearest (ties to even); no range check

// The package in the emulated processor.
class FloatMachine {
public:
    FloatMachine();  // assembles once, then a fresh memory each time
    uint16_t address(const std::string& name) const;
    // Calls the routine; returns its cycles (JSR and RTS included). Y and U
    // must come back unchanged (checked with gtest).
    long call(const std::string& name);
    void set_fac(const Num& n);
    void set_arg(const Num& n);
    Num fac() const;  // checks the unpacked form is clean (gtest)
    Num arg() const;
    bool carry() const;
    bool zero_flag() const;
    uint8_t a() const;
    uint8_t b() const;
    uint16_t d() const;
    uint16_t x() const;
    void set_d(uint16_t v);
    void set_x(uint16_t v);
    void put_text(const std::string& text);      // at kTextArea, 0 after it
    std::string buffer_text(uint16_t at) const;  // up to the 0
    std::size_t float_size() const;              // bytes of float.inc (banks 0, 1, 2)
    std::size_t float0_size() const;             // bytes of float0.inc (bank 0)
    std::size_t fptext_size() const;             // bytes of fptext.inc (bank 1)
    std::size_t ftrans_size() const;             // bytes of ftrans.inc (bank 2)
    int stack_depth() const { return stack_depth_; }  // of the last call, its return address included

private:
    int stack_depth_ = 0;
};
