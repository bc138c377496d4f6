/*
 * Calls single routines of the firmware's bank 2 from a test and reads back their registers,
 * screen and sound. SetUp() places a small 6809 program at $9000; call() and call_sound() leave
 * the registers and entry address at $9100, point the CPU at that program and wait for the done
 * flag at $9117. Graphics routines get their coordinates through args() first, and the picture is
 * then checked either as drawn in the frame buffer or as stored in video RAM.
 */
#include "bank2_machine.h"

#include "tools/asm/assembler.h"
#include "cpu6809/cpu.h"
#include "machine/io_registers.h"
#include "machine/memory_map.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "shell/audio.h"

namespace {

constexpr uint16_t caller = 0x9000;     // the calling program
constexpr uint16_t in_regs = 0x9100;    // A, B, X, entry
constexpr uint16_t out_regs = 0x9110;   // D, X, Y, CC, done
constexpr uint16_t caller_stack = 0x9F00;
constexpr uint16_t aryend = 0x6846;     // BASIC's end of arrays (PAINT's limit)
constexpr uint16_t gfx_args = 0x68C0;
constexpr int picture_left = 16;        // the border column, at 672 wide
constexpr int picture_top = 16;         // the 8 border lines, 2 rows each

// CC is pushed right after the call because the stores that follow change flags. The done flag is
// written last, so whoever sees it set finds all results in place, and the endless loop then keeps
// the CPU from running on. Y goes in as $1234, which shows whether a routine kept it.
const char* const caller_source = R"(
        ORG $9000
        LDS #$9F00
        LDA #$68
        TFR A,DP
        CLR $600D               ; no blinking cursor
        LDA #2
        LDB #1
        JSR $E83C               ; bank 2 of the internal ROM in the window
        LDY #$1234
        LDA $9100
        LDB $9101
        LDX $9102
        JSR [$9104]
        PSHS CC
        STD $9110
        STX $9112
        STY $9114
        PULS A
        STA $9116
        STS $9118
        LDA #1
        STA $9117
wait    BRA wait
)";

}  // namespace

uint16_t Bank2Machine::word(uint16_t address) { return static_cast<uint16_t>(mem_read(address) << 8 | mem_read(address + 1)); }
// High byte first, as the 6809 stores words: $7000 goes in as $70, $00.
void Bank2Machine::set_word(uint16_t address, uint16_t value)
{
    mem_write(address, static_cast<uint8_t>(value >> 8));
    mem_write(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value));
}
void Bank2Machine::poke(uint16_t address, uint8_t value) { mem_write(address, value); }
uint8_t Bank2Machine::peek(uint16_t address) { return mem_read(address); }

void Bank2Machine::SetUp()
{
    FirmwareMachine::SetUp();
    static AsmResult program;
    static bool assembled = false;
    // The program is assembled once for all tests. The flag is set after the check, so a failed
    // assembly is tried and reported again in the next test.
    if (!assembled) {
        assemble_text(program, caller_source);
        ASSERT_TRUE(program.ok()) << program.errors.front();
        assembled = true;
    }
    {
        EmulationLock lock;
        // Just 128 bytes are looked at, so a caller program that grows past $907F would lose its
        // end.
        for (uint32_t a = caller; a < caller + 0x80; ++a)
            if (program.written[a])
                mem_write(static_cast<uint16_t>(a), program.memory[a]);
        set_word(aryend, 0x7000);
        poke(0x600E, 0);  // the cursor is not drawn
    }
    // a clear screen in the start screen's colours
    ASSERT_TRUE(call(0xE824).returned);
}

Bank2Result Bank2Machine::call(uint16_t entry, uint8_t a, uint8_t b, uint16_t x, int frames)
{
    {
        EmulationLock lock;
        poke(in_regs, a);
        poke(in_regs + 1, b);
        set_word(in_regs + 2, x);
        set_word(in_regs + 4, entry);
        // The flag must be cleared before the CPU starts, or the 1 left by the previous call would
        // count as this one's return.
        poke(out_regs + 7, 0);
        cpu.PC = caller;
    }
    Bank2Result r;
    for (int f = 0; f < frames && !r.returned; ++f) {
        run(1);
        EmulationLock lock;
        r.returned = peek(out_regs + 7) == 1;
    }
    EmulationLock lock;
    const uint16_t d = word(out_regs);
    r.a = static_cast<uint8_t>(d >> 8);
    r.b = static_cast<uint8_t>(d);
    r.x = word(out_regs + 2);
    r.y = word(out_regs + 4);
    r.carry = (peek(out_regs + 6) & CC_C) != 0;
    EXPECT_TRUE(r.returned) << "entry $" << std::hex << entry << " did not come back";
    // The caller stores S after taking CC off again, so any other value means that the routine
    // left the stack unbalanced.
    EXPECT_EQ(word(out_regs + 8), caller_stack) << "the stack is as it was";
    return r;
}

// Works like call(), but steps the CPU itself instead of running whole frames, so that each change
// of the DAC level gets its time in cycles. The times count from the start of the caller program,
// its own set-up included.
Bank2Result Bank2Machine::call_sound(uint16_t entry, uint8_t a, uint8_t b, uint16_t x, std::vector<Edge>& edges,
                                     long long& cycles, long long limit)
{
    Bank2Result r;
    {
        EmulationLock lock;
        poke(in_regs, a);
        poke(in_regs + 1, b);
        set_word(in_regs + 2, x);
        set_word(in_regs + 4, entry);
        poke(out_regs + 7, 0);
        cpu.PC = caller;
        edges.clear();
        cycles = 0;
        int level = dac_level;
        long long count = 0;
        while (cycles < limit) {
            cycles += 1 + run_cycles(1);
            if (dac_level != level) {
                level = dac_level;
                edges.push_back({cycles, level});
            }
            // The done flag is looked at every 256 steps, to save time. `cycles` can therefore run
            // on a little after the return, and a return just before the limit can go unnoticed.
            if ((++count & 255) == 0 && peek(out_regs + 7) == 1) {
                r.returned = true;
                break;
            }
        }
        const uint16_t d = word(out_regs);
        r.a = static_cast<uint8_t>(d >> 8);
        r.b = static_cast<uint8_t>(d);
        r.x = word(out_regs + 2);
        r.y = word(out_regs + 4);
        r.carry = (peek(out_regs + 6) & CC_C) != 0;
    }
    EXPECT_TRUE(r.returned) << "entry $" << std::hex << entry << " did not come back";
    return r;
}

// Five words and then two bytes: the radius lies at offset 8, before the colour, although it comes
// later in the parameters. Negative coordinates go in as two's complement, -1 as $FFFF.
void Bank2Machine::args(int x1, int y1, int x2, int y2, uint8_t colour, int r, uint8_t border)
{
    EmulationLock lock;
    set_word(gfx_args + 0, static_cast<uint16_t>(x1));
    set_word(gfx_args + 2, static_cast<uint16_t>(y1));
    set_word(gfx_args + 4, static_cast<uint16_t>(x2));
    set_word(gfx_args + 6, static_cast<uint16_t>(y2));
    set_word(gfx_args + 8, static_cast<uint16_t>(r));
    poke(gfx_args + 10, colour);
    poke(gfx_args + 11, border);
}

// Gives the palette number of a pixel as drawn, -1 if its colour is not in the palette, or -2 if
// its block is mixed. Pixel (10, 5) starts at column 16 + 20 = 36 and row 16 + 10 = 26 of the
// frame.
int Bank2Machine::shown(int x, int y)
{
    run(1);  // a whole frame drawn since the last change
    EmulationLock lock;
    const FrameBuffer& frame = frame_buffer();
    EXPECT_EQ(frame.width, 672);
    EXPECT_EQ(frame.height, 432);
    int colour = -1;
    for (int dy = 0; dy < 2; ++dy) {
        // The pitch counts bytes, so the row is found through a byte pointer before it is read as
        // 32-bit pixels.
        const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(frame.pixels) +
                                                            (picture_top + 2 * y + dy) * frame.pitch);
        for (int dx = 0; dx < 2; ++dx) {
            const uint32_t p = row[picture_left + 2 * x + dx];
            int c = -1;
            for (int n = 0; n < 16 && c < 0; ++n)
                if (palette_pixels[static_cast<std::size_t>(n)] == p)
                    c = n;
            if (dx == 0 && dy == 0)
                colour = c;
            else if (c != colour)
                return -2;  // the 2 x 2 block is not one colour
        }
    }
    return colour;
}

// Reads the colour from video RAM: the attribute byte at y * 40 + x / 8 and the form byte $2000
// above it, whose leftmost pixel is bit 7. A set bit takes the colour in bits 3-5, a clear one
// that in bits 0-2; bits 6 and 7 add 8 when they are clear. Attribute $47 thus gives 0 for set
// pixels and 15 for the others.
int Bank2Machine::stored_colour(int x, int y)
{
    const std::size_t at = static_cast<std::size_t>(y * 40 + x / 8);
    const uint8_t attr = ram[at];
    const uint8_t form = ram[0x2000 + at];
    if (form & (0x80 >> (x & 7)))
        return ((attr >> 3) & 7) + ((attr & 0x40) ? 0 : 8);
    return (attr & 7) + ((attr & 0x80) ? 0 : 8);
}

int Bank2Machine::count(int c)
{
    int n = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            n += stored(x, y) == c;
    return n;
}

// The picture takes 40 * 200 = 8000 bytes of each $2000 area. The 192 bytes left over in each get
// a mark, a different one per area, for outside_intact() to check after drawing.
void Bank2Machine::mark_outside()
{
    for (std::size_t at = 8000; at < 0x2000; ++at) {
        ram[at] = 0xA5;
        ram[0x2000 + at] = 0x5A;
    }
}

bool Bank2Machine::outside_intact()
{
    for (std::size_t at = 8000; at < 0x2000; ++at)
        if (ram[at] != 0xA5 || ram[0x2000 + at] != 0x5A)
            return false;
    return true;
}

Bank2Result Bank2Machine::pset(int x, int y, uint8_t c)
{
    args(x, y, 0, 0, c);
    return call(d_pset);
}
