/*
 * Assembles a 6809 source once per suite and runs its routines one at a time on the emulated
 * processor. SetUp copies the assembled bytes into flat memory before each test, so a test starts
 * from the original code whatever the last one overwrote. A test then calls layout, whose pointers
 * the table builders read and advance, adds variables before arrays, and enters a routine through
 * call. That steps the processor until PC reaches one of two marker labels, one for a normal
 * return and one for a raised error.
 */
#include "string_routines.h"

#include "cpu6809/cpu.h"
#include "support/flat_memory.h"

using namespace basic_ram;

std::unique_ptr<AsmResult> StringRoutines::assembled;
std::map<uint16_t, std::function<void()>> StringRoutines::hooks;

// Both labels only need distinct addresses: call stops as soon as PC equals either, so the
// branches to self are not executed there.
const char* const string_routines_source = R"(
        INCLUDE "include/kavrel.inc"
        INCLUDE "basic/basic.inc"
        INCLUDE "keyword_tokens.inc"
        ORG $0100
        SETDP BASIC_DP
harness_return
        BRA harness_return
basic_error
        BRA basic_error
        INCLUDE "basic/strings.inc"
)";

namespace {

constexpr long cycle_limit = 50'000'000;

}  // namespace

void StringRoutines::assemble_harness(const char* source)
{
    assembled = std::make_unique<AsmResult>();
    assemble_text(*assembled, source, "<harness>",
                  {std::string(KAVREL_SOURCE_DIR) + "/firmware", std::string(KAVREL_BINARY_DIR) + "/generated/firmware"});
    // The errors are reported by each case's SetUp: a failure raised here,
    // in a suite's set-up, would only mark the suite's cases skipped.
}

void StringRoutines::TearDownTestSuite()
{
    // Hooks are static and keyed by address, so left in place they would fire in the next suite's
    // harness.
    assembled.reset();
    hooks.clear();
}

void StringRoutines::raise(int error)
{
    // B carries the code because call reads it back from there once PC is at basic_error.
    cpu.set_B(static_cast<uint8_t>(error));
    cpu.PC = symbol("basic_error");
}

void StringRoutines::SetUp()
{
    ASSERT_TRUE(assembled) << "no harness assembled";
    std::string errors;
    for (const std::string& e : assembled->errors) errors += e + "\n";
    ASSERT_TRUE(assembled->ok()) << errors;
    cpu_init();
    flat_memory_install(false, 0xA5);
    // The index is wider than 16 bits because a uint16_t would wrap to 0 and never end the loop.
    for (unsigned a = 0; a < 0x10000; ++a)
        if (assembled->written[a]) flat_memory[a] = assembled->memory[a];
}

uint16_t StringRoutines::symbol(const std::string& name)
{
    auto it = assembled->symbols.find(name);
    if (it == assembled->symbols.end()) {
        ADD_FAILURE() << "no symbol " << name;
        return 0;
    }
    return static_cast<uint16_t>(it->second);
}

CallResult StringRoutines::call(const std::string& label, Registers regs)
{
    const uint16_t back = symbol("harness_return");
    const uint16_t error = symbol("basic_error");
    cpu.X = regs.X;
    cpu.Y = regs.Y;
    cpu.U = regs.U;
    cpu.D = regs.D;
    cpu.set_DP(0x68);
    // Imitates a JSR: the return address sits at $66FE, so the routine's final RTS pops it and
    // leaves S at $6700, the value checked below.
    cpu.S = static_cast<uint16_t>(stack_top - 2);
    set_word(cpu.S, back);
    cpu.PC = symbol(label);
    CallResult r;
    while (cpu.PC != back && cpu.PC != error) {
        auto hook = hooks.find(cpu.PC);
        if (hook != hooks.end()) {
            uint16_t at = cpu.PC;
            hook->second();
            // A hook that moved PC goes back to the loop test, so raise ends the run before
            // another instruction executes.
            if (cpu.PC != at) continue;
        }
        int cycles = cpu_step();
        if (cycles < 0) {
            ADD_FAILURE() << "unknown opcode at " << std::hex << cpu.PC;
            break;
        }
        r.cycles += cycles;
        if (r.cycles > cycle_limit) {
            ADD_FAILURE() << label << " does not return";
            break;
        }
    }
    // An error abandons the stack at whatever depth it had, so balance is checked only on the
    // other exits.
    if (cpu.PC == error) r.error = cpu.B();
    else EXPECT_EQ(cpu.S, stack_top) << label << " left the stack unbalanced";
    r.regs = {cpu.X, cpu.Y, cpu.U, cpu.D};
    r.cc = cpu.CC;
    return r;
}

uint8_t StringRoutines::peek(uint16_t a) { return flat_memory[a]; }
void StringRoutines::poke(uint16_t a, uint8_t v) { flat_memory[a] = v; }
uint16_t StringRoutines::word(uint16_t a) { return flat_memory_word(a); }
void StringRoutines::set_word(uint16_t a, uint16_t v) { flat_memory_set_word(a, v); }

void StringRoutines::put_bytes(uint16_t a, const std::string& bytes)
{
    for (char c : bytes) flat_memory[a++] = static_cast<uint8_t>(c);
}

std::string StringRoutines::described(uint16_t d)
{
    std::string s;
    // A descriptor is a length byte followed by a big-endian address: 05 70 00 means five bytes at
    // $7000.
    uint16_t at = word(d + 1);
    for (int i = 0; i < peek(d); ++i) s += static_cast<char>(flat_memory[static_cast<uint16_t>(at + i)]);
    return s;
}

void StringRoutines::layout(const std::string& program_text, uint16_t area)
{
    set_word(txttab, program);
    put_bytes(program, program_text);
    uint16_t end = static_cast<uint16_t>(program + program_text.size() + 2);
    set_word(vartab, end);
    // Equal pointers mean empty tables.
    set_word(arytab, end);
    set_word(aryend, end);
    // Blocks are stacked downward from memtop, so STRFREE at memtop means an empty area; an area
    // of $100 puts STRBOT at $DF00.
    set_word(strbot, static_cast<uint16_t>(memtop - area));
    set_word(strfree, memtop);
    set_word(tempptr, tempstr);
}

uint16_t StringRoutines::add_variable(const std::string& name, uint8_t type)
{
    uint16_t at = word(arytab);
    EXPECT_EQ(at, word(aryend)) << "variables go before the arrays";
    // The type takes the top two bits and the name length the low six, so a string named AB gives
    // $82.
    poke(at, static_cast<uint8_t>(type | name.size()));
    put_bytes(at + 1, name);
    uint16_t value = static_cast<uint16_t>(at + 1 + name.size());
    for (int i = 0; i < 5; ++i) poke(value + i, 0);
    // An empty string points at program text, as a fresh variable may.
    if (type == vt_string) set_word(value + 1, program);
    // Every type gets five value bytes. AB added at $700C has its value at $700F and moves both
    // pointers to $7014, keeping the array table empty.
    set_word(arytab, value + 5);
    set_word(aryend, value + 5);
    return value;
}

uint16_t StringRoutines::add_array(const std::string& name, uint8_t type, const std::vector<uint16_t>& dims)
{
    uint16_t at = word(aryend);
    unsigned elements = 1;
    for (uint16_t d : dims) elements *= d;
    unsigned element_size = type == vt_string ? 3 : type == vt_integer ? 2 : 5;
    // Type byte, name, size word, dimension count, then a word per dimension. A string array A of
    // 3 by 2 has a head of 9 and a size of 9 + 18 = 27.
    unsigned head = 1 + static_cast<unsigned>(name.size()) + 2 + 1 + 2 * static_cast<unsigned>(dims.size());
    unsigned size = head + elements * element_size;
    poke(at, static_cast<uint8_t>(type | name.size()));
    put_bytes(at + 1, name);
    uint16_t p = static_cast<uint16_t>(at + 1 + name.size());
    // The size includes the head, so entry address plus size is the next array.
    set_word(p, static_cast<uint16_t>(size));
    poke(p + 2, static_cast<uint8_t>(dims.size()));
    for (std::size_t i = 0; i < dims.size(); ++i) set_word(static_cast<uint16_t>(p + 3 + 2 * i), dims[i]);
    uint16_t first = static_cast<uint16_t>(at + head);
    // Numeric elements get a pattern that would look like descriptors
    // pointing into the area, so that a collector reading them would fail.
    for (unsigned i = 0; i < elements * element_size; ++i) poke(first + i, 0xD0 + (i % 3) * 8);
    if (type == vt_string)
        for (unsigned i = 0; i < elements; ++i) {
            poke(first + 3 * i, 0);
            set_word(first + 3 * i + 1, program);
        }
    set_word(aryend, static_cast<uint16_t>(at + size));
    return first;
}

uint16_t StringRoutines::temp_copy(const std::string& text)
{
    put_bytes(scratch, text);
    CallResult r = call("str_copy_in", {scratch, 0, 0, static_cast<uint16_t>(text.size())});
    // This only records a failure; X is returned even after an error.
    EXPECT_EQ(r.error, -1);
    return r.regs.X;
}

bool StringRoutines::blocks_tile_area()
{
    uint16_t top = memtop;
    uint16_t bottom = word(strfree);
    if (bottom < word(strbot)) {
        ADD_FAILURE() << "STRFREE below STRBOT";
        return false;
    }
    while (top > bottom) {
        // A block is an owner word, n bytes and a length byte at its high end, hence the walk from
        // the top down. With 5 at $DFFF, the block starts at $E000 - 8 = $DFF8.
        unsigned n = peek(top - 1);
        // Rejecting a block larger than the space left keeps top from passing bottom or wrapping
        // below zero.
        if (n == 0 || static_cast<unsigned>(top - bottom) < n + 3) {
            ADD_FAILURE() << "a block of " << n << " bytes ends at $" << std::hex << top;
            return false;
        }
        top = static_cast<uint16_t>(top - n - 3);
        uint16_t owner = word(top);
        if (owner > 1) {
            ADD_FAILURE() << "owner word $" << std::hex << owner << " at $" << top << " outside a collection";
            return false;
        }
    }
    return top == bottom;
}
