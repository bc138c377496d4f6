/*
 * Runs single routines of the bank on the emulated processor and turns their registers, memory and
 * printed text into values a test can check. SetUp must come first: it loads the image, plants the
 * trap opcodes and lays out an empty program. Then call() steps the processor until a trap stops
 * it, and either plays the kernel routine at that address or ends the call. store() and list() go
 * through call(), while program() walks the memory they leave behind. Memory, registers and the
 * key buffer are shared, so they carry over from one call to the next.
 */
#include "bank1_harness.h"


#include "../firmware/firmware_files.h"
#include "cpu6809/cpu.h"
#include "support/flat_memory.h"

namespace {

constexpr uint16_t sentinel = 0xE000;  // return address; holds an opcode that traps
constexpr uint8_t trap_opcode = 0x87;  // an opcode the processor does not implement
constexpr uint16_t k_putc = 0xE800, k_getc = 0xE803, k_ktst = 0xE806, k_inkey = 0xE81E;

}  // namespace

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

uint16_t Bank1::sym(const std::string& name) { return firmware_symbol("basic1", name); }

// Tests also call this midway to start over with an empty program; keys, output and stack_top keep
// their values then.
void Bank1::SetUp()
{
    flat_memory_install(false, 0);
    const auto bank = firmware_file("basic1.bin");
    ASSERT_EQ(bank.size(), 0x4000u) << "build the firmware first";
    flat_memory_load(0x0000, bank);
    for (uint16_t a : {sentinel, k_putc, k_getc, k_ktst, k_inkey})
        flat_memory[a] = trap_opcode;
    cpu_init();
    // An empty program, as NEW leaves it.
    const uint16_t program = sym("PROGRAM");
    // The zero word is the end marker of the line chain, so the variables start 2 bytes after
    // TXTTAB.
    set_word(sym("TXTTAB"), program);
    set_word(program, 0);
    for (const char* p : {"VARTAB", "ARYTAB", "ARYEND"})
        set_word(sym(p), static_cast<uint16_t>(program + 2));
    set_word(sym("OUTVEC"), k_putc);
    set_word(sym("STRBOT"), 0xE000 - 512);
    flat_memory[sym("LANG_MSG")] = 1;
}

uint16_t Bank1::word(uint16_t address) const { return flat_memory_word(address); }
void Bank1::set_word(uint16_t address, uint16_t value) { flat_memory_set_word(address, value); }

bool Bank1::call(uint16_t entry, uint16_t d, uint16_t x, uint16_t u)
{
    // The pushed return address leads to the sentinel: with stack_top $DF00, S starts at $DEFE and
    // is $DF00 again after the final return, which the check below relies on.
    cpu.S = static_cast<uint16_t>(stack_top - 2);
    flat_memory_set_word(cpu.S, sentinel);
    cpu.PC = entry;
    cpu.D = d;
    cpu.X = x;
    cpu.U = u;
    cpu.Y = 0x1234;
    cpu.set_DP(static_cast<uint8_t>(sym("BASIC_DP")));
    cycles = 0;
    for (long steps = 0; steps < 20000000; ++steps) {
        const int r = cpu_step();
        if (r >= 0) {
            cycles += r;
            continue;
        }
        // The processor has already stepped past the one-byte opcode, so the trap's address is one
        // less than PC.
        const uint16_t at = static_cast<uint16_t>(cpu.PC - 1);
        if (-r != trap_opcode) {
            ADD_FAILURE() << "unknown opcode " << -r << " at " << at;
            return false;
        }
        if (at == sentinel) {
            EXPECT_EQ(cpu.S, stack_top) << "stack not balanced";
            EXPECT_EQ(cpu.Y, 0x1234) << "Y not kept";
            return true;
        }
        // The kernel's key buffer: K_KTST brings the keys typed into it, as
        // the keyboard poll does; K_GETC and K_INKEY take from it first.
        const uint16_t head = sym("KEY_HEAD"), tail = sym("KEY_TAIL"), buffer = sym("KEY_BUF");
        const uint8_t mask = static_cast<uint8_t>(sym("KEY_BUF_MASK"));
        const bool buffered = flat_memory[head] != flat_memory[tail];
        // Buffered keys go out before the queue, since they were typed earlier; this keeps the
        // order when K_KTST has run in between.
        if ((at == k_getc || at == k_inkey) && buffered) {
            cpu.set_A(flat_memory[buffer + flat_memory[tail]]);
            flat_memory[tail] = static_cast<uint8_t>((flat_memory[tail] + 1) & mask);
            cpu.CC |= CC_C;
        } else if (at == k_ktst) {
            // The whole queue moves over at once, so a key typed behind others is visible in the
            // buffer too.
            for (; !keys.empty(); keys.pop_front()) {
                flat_memory[buffer + flat_memory[head]] = keys.front();
                flat_memory[head] = static_cast<uint8_t>((flat_memory[head] + 1) & mask);
            }
        } else if (at == k_putc) {
            output += static_cast<char>(cpu.A());
        } else if (at == k_getc) {
            if (keys.empty()) {
                ADD_FAILURE() << "waits for a key that never comes";
                return false;
            }
            cpu.set_A(keys.front());
            keys.pop_front();
        } else if (at == k_inkey) {
            if (keys.empty()) {
                cpu.set_A(0);
                cpu.CC &= static_cast<uint8_t>(~CC_C);
            } else {
                cpu.set_A(keys.front());
                keys.pop_front();
                cpu.CC |= CC_C;
            }
        } else {
            ADD_FAILURE() << "trap at " << at;
            return false;
        }
        // Pops the address pushed by the caller, as RTS would. No cycles are added for it.
        cpu.PC = flat_memory_word(cpu.S);  // the kernel routine returns
        cpu.S = static_cast<uint16_t>(cpu.S + 2);
    }
    ADD_FAILURE() << "the routine did not return (PC " << std::hex << cpu.PC << ")";
    return false;
}

bool Bank1::carry() const { return (cpu.CC & CC_C) != 0; }

std::string Bank1::take_output()
{
    std::string s;
    s.swap(output);
    return s;
}

Bytes Bank1::tok(const std::string& keyword) { return {static_cast<uint8_t>(sym("TOK_" + keyword))}; }
Bytes Bank1::fn(const std::string& function)
{
    return {static_cast<uint8_t>(sym("TOK_PREFIX")), static_cast<uint8_t>(sym("FN_" + function))};
}
// 10 becomes NUM_BYTE 10, and 256 becomes NUM_WORD 1 0, high byte first.
Bytes Bank1::num(unsigned value)
{
    if (value < 256)
        return {static_cast<uint8_t>(sym("NUM_BYTE")), static_cast<uint8_t>(value)};
    return {static_cast<uint8_t>(sym("NUM_WORD")), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}
Bytes Bank1::flt(const std::string& text)
{
    // The five bytes after the marker are the same for every text; then come the length and the
    // characters, so "1.50" has length 4.
    Bytes b = {static_cast<uint8_t>(sym("NUM_FLOAT")), 0x81, 0x40, 0, 0, 0, static_cast<uint8_t>(text.size())};
    return b + txt(text);
}
Bytes Bank1::txt(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool Bank1::store(uint16_t number, const Bytes& body)
{
    // An empty body leaves just the 0 in KBUF, which makes the call a deletion.
    uint16_t a = sym("KBUF");
    for (uint8_t b : body)
        flat_memory[a++] = b;
    flat_memory[a] = 0;
    EXPECT_TRUE(call(sym("B1_STORE"), number));
    return carry();
}

std::string Bank1::list(uint16_t first, uint16_t last)
{
    // Drops text left from earlier calls, so that the result holds this listing alone.
    take_output();
    EXPECT_TRUE(call(sym("B1_LIST"), first, last));
    return take_output();
}

std::vector<std::pair<uint16_t, Bytes>> Bank1::program()
{
    std::vector<std::pair<uint16_t, Bytes>> lines;
    uint16_t at = word(sym("TXTTAB"));
    while (word(at) != 0 && lines.size() < 1000) {
        const uint16_t next = word(at);
        EXPECT_GT(next, at + 4) << "link of line at " << at;
        // A link that does not leave room for the header and the closing 0 would give a bad range
        // below or loop, so the walk stops.
        if (next <= at + 4)
            break;
        // A line is link (2), number (2), body, 0: a one-byte body at address a has its link at a
        // + 6 and its body at a + 4.
        Bytes body(flat_memory.begin() + at + 4, flat_memory.begin() + next - 1);
        EXPECT_EQ(flat_memory[next - 1], 0) << "line at " << at << " does not end with 0";
        lines.emplace_back(word(at + 2), body);
        at = next;
    }
    EXPECT_EQ(word(sym("VARTAB")), at + 2) << "VARTAB is not past the end marker";
    return lines;
}
