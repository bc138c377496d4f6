// The string area routines of BASIC's bank 0 (strings.inc), assembled alone
// with the in-process assembler and run on the 6809 core over a flat
// memory, with hand-built variable and array tables around them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/asm/assembler.h"

// BASIC's addresses the tests build on (they mirror basic.inc).
namespace basic_ram {
constexpr uint16_t txttab = 0x6840, vartab = 0x6842, arytab = 0x6844, aryend = 0x6846;
constexpr uint16_t strbot = 0x6848, strfree = 0x684A, tempptr = 0x687D;
constexpr uint16_t tempstr = 0x6BB0, kbuf = 0x6A00, scratch = 0x6BD0;
constexpr uint16_t memtop = 0xE000, program = 0x7000;
constexpr int temp_count = 10;
constexpr uint8_t vt_single = 0x00, vt_integer = 0x40, vt_string = 0x80, vt_function = 0xC0;
}  // namespace basic_ram

struct Registers {
    uint16_t X = 0, Y = 0, U = 0, D = 0;
};

struct CallResult {
    Registers regs;
    uint8_t cc = 0;
    int error = -1;     // the BASIC error raised, -1 when the routine returned
    long cycles = 0;
};

// The source every test of the fixture runs: strings.inc with a return
// point and a stand-in for BASIC's error routine.
extern const char* const string_routines_source;

class StringRoutines : public ::testing::Test {
protected:
    static void SetUpTestSuite() { assemble_harness(string_routines_source); }
    static void TearDownTestSuite();
    void SetUp() override;

    // Assembles a harness (its INCLUDEs found from firmware/).
    static void assemble_harness(const char* source);
    // Routines the test answers itself: when the processor reaches the
    // address, the function runs instead (then the RTS there, unless it
    // sent the processor elsewhere, e.g. to raise(error)).
    static std::map<uint16_t, std::function<void()>> hooks;
    static void raise(int error);
    // S when a routine is called.
    static inline uint16_t stack_top = 0x6700;

    // Calls the routine named label with these registers (DP = BASIC's).
    static CallResult call(const std::string& label, Registers regs);
    static uint16_t symbol(const std::string& name);

    // Memory helpers.
    static uint8_t peek(uint16_t a);
    static void poke(uint16_t a, uint8_t v);
    static uint16_t word(uint16_t a);
    static void set_word(uint16_t a, uint16_t v);
    static void put_bytes(uint16_t a, const std::string& bytes);
    // The string a descriptor at d describes.
    static std::string described(uint16_t d);

    // An empty machine: program text from PROGRAM (its bytes given), the
    // variable tables empty right after it, a string area of `area` bytes.
    static void layout(const std::string& program_text, uint16_t area);
    // Appends a simple variable (name, type) to the table: the address of
    // its value. Must be called before any array is added.
    static uint16_t add_variable(const std::string& name, uint8_t type);
    // Appends an array with these dimension sizes: the address of its
    // first element.
    static uint16_t add_array(const std::string& name, uint8_t type, const std::vector<uint16_t>& dims);

    // A new temporary descriptor holding a copy of text (copied in from
    // outside the area): its address.
    static uint16_t temp_copy(const std::string& text);
    // Walks the area's blocks from STRFREE to the top; false (with a test
    // failure) when they do not tile it.
    static bool blocks_tile_area();

    static std::unique_ptr<AsmResult> assembled;
};
