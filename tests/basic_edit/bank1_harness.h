// BASIC's bank 1 run on the bare processor over a flat 64 KB RAM: the bank
// at $0000-$3FFF as the build assembled it, BASIC's RAM as the interpreter
// lays it out, and the kernel entries that bank 1 uses (character out, key
// in, key test) answered by the test: characters are collected, keys come
// from a queue. Programs are built from token bytes named as in basic.inc.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

class Bank1 : public ::testing::Test {
protected:
    void SetUp() override;

    // A symbol of bank 1 (token values, entries, RAM addresses).
    static uint16_t sym(const std::string& name);

    // Calls the bank 1 routine at `entry` with the registers given, DP set
    // to BASIC's; runs until it returns. False (and a test failure) when it
    // does not come back in time or runs into something else.
    bool call(uint16_t entry, uint16_t d = 0, uint16_t x = 0, uint16_t u = 0);
    bool carry() const;
    long long cycles = 0;  // the processor cycles of the last call, kernel entries left out

    // The text printed through the character out entry since the last take.
    std::string take_output();
    std::deque<uint8_t> keys;  // what the key-in entries give, in order

    // Body bytes.
    static Bytes tok(const std::string& keyword);   // TOK_keyword
    static Bytes fn(const std::string& function);   // $FF, FN_function
    static Bytes num(unsigned value);               // NUM_BYTE or NUM_WORD
    static Bytes flt(const std::string& text);      // NUM_FLOAT with that text (value bytes 0)
    static Bytes txt(const std::string& text);

    // B1_STORE of `body` as line `number`; gives the carry.
    bool store(uint16_t number, const Bytes& body);
    // B1_LIST of lines first..last; gives what was printed.
    std::string list(uint16_t first = 0, uint16_t last = 65535);

    // The stored program as (number, body) pairs, after checking that its
    // links, its end marker and VARTAB agree.
    std::vector<std::pair<uint16_t, Bytes>> program();
    uint16_t word(uint16_t address) const;
    void set_word(uint16_t address, uint16_t value);

    uint16_t stack_top = 0xDF00;

private:
    std::string output;
};

Bytes operator+(Bytes a, const Bytes& b);
