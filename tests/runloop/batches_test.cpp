// The run loop runs the processor in batches up to the next event and
// brings the beam and the timer along after each: the machine must end in
// exactly the state that following every instruction gives. The reference
// runs the same program one instruction per batch (run_cycles(1) runs one
// instruction); the program reads the timer and the beam while they move,
// takes timer interrupts (the firmware's routine, which ends through its
// hook at $6012), writes the shown page and the palette in the
// middle of lines, and traps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include "cpu6809/cpu.h"
#include "machine/host.h"
#include "machine/io_registers.h"
#include "machine/machine_settings.h"
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "tools/asm/assembler.h"

namespace {

std::time_t fixed_date() { return 1700000000; }

// Reads the timer and the beam into a log at $A800 as fast as it can, with
// the timer running out about every 1000 cycles and its interrupt taken;
// changes a byte of the shown page and a colour at no fixed place in a
// line; now and then an opcode without a service.
constexpr const char* program = R"(
        ORG $A000
start   ORCC #$50
        LDS #$9F00
        LDD #irq
        STD $6012
        LDD #$0080
        STD $E7C6
        LDA #$01
        STA $E7C5
        CLR $E7C5
        LDU #$A800
        LDX #$4000
        ANDCC #$EF
loop    LDA $E7C0
        LDB $E7E7
        STD ,U++
        LDD $E7C6
        STD ,U++
        LDA $E7CA
        STA ,U+
        CMPU #$B000
        BLO logged
        LDU #$A800
logged  INC ,X
        LEAX 13,X
        CMPX #$5F40
        BLO shown
        LEAX -8000,X
shown   LDA #5
        STA $E7DB
        LDB ,X
        STB $E7DA
        STA $E7DA
        ANDB #$1F
delay   DECB
        BNE delay
        LDA ,X
        ANDA #$3F
        BNE loop
        FCB $87
        BRA loop
irq     INC $9F90
        LDA $E7C0
        STA $9F91
        RTI
)";

uint64_t digest(const std::vector<uint32_t>& pixels)
{
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t p : pixels) {
        hash ^= p;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::vector<uint32_t> pixels;
std::vector<uint64_t> frame_digests;

void record_frame(bool) { frame_digests.push_back(digest(pixels)); }

struct MachineState {
    CpuState cpu;
    std::vector<uint8_t> ram;
    std::vector<uint8_t> io;
    std::vector<uint8_t> palette;
    int timer_count, beam_line, beam_cycle, frame_counter;
    long long frame_number;
    std::vector<uint64_t> frames;
    uint64_t picture;
};

MachineState run(int cycles, bool one_instruction_at_a_time)
{
    settings = Settings{};
    settings.frame_skip = 1;
    reset_machine_host();
    machine_host.frame_end = record_frame;
    date_source = fixed_date;
    cpu_init();
    power_on();
    pixels.assign(672 * 432, 0);
    start_picture(FrameBuffer{pixels.data(), 672, 432, 672 * 4});
    present_horizon = 0;
    present_interval = 0;
    frame_digests.clear();
    const AsmResult assembled = assemble_text(program);
    EXPECT_TRUE(assembled.ok());
    uint16_t lowest = 0, highest = 0;
    EXPECT_TRUE(assembled.written_range(lowest, highest));
    for (uint32_t a = lowest; a <= highest; ++a)
        mem_write(static_cast<uint16_t>(a), assembled.memory[a]);
    cpu.PC = 0xA000;
    int done = 0;
    if (one_instruction_at_a_time) {
        while (done < cycles)
            done += 1 + run_cycles(1);
    } else {
        // Grants of a sample at nominal speed, the last one to the end.
        while (done < cycles) {
            const int grant = std::min(45, cycles - done);
            done += grant + run_cycles(grant);
        }
    }
    MachineState state{cpu,
                       std::vector<uint8_t>(ram.begin(), ram.end()),
                       std::vector<uint8_t>(io_registers.begin(), io_registers.end()),
                       std::vector<uint8_t>(palette_bytes.begin(), palette_bytes.end()),
                       timer_count,
                       beam_line,
                       beam_cycle,
                       frame_counter,
                       frame_number,
                       frame_digests,
                       digest(pixels)};
    start_picture(FrameBuffer{});
    reset_machine_host();
    return state;
}

TEST(Batches, EndInTheStateThatFollowingEveryInstructionGives)
{
    // About 6 frames, both up to the first instruction that ends at or
    // after the cycles asked for.
    const int cycles = 6 * 312 * 64;
    const MachineState batched = run(cycles, false);
    const MachineState stepped = run(cycles, true);
    ASSERT_GT(stepped.frames.size(), 4u);
    EXPECT_EQ(batched.cpu.PC, stepped.cpu.PC);
    EXPECT_EQ(batched.cpu.X, stepped.cpu.X);
    EXPECT_EQ(batched.cpu.U, stepped.cpu.U);
    EXPECT_EQ(batched.cpu.S, stepped.cpu.S);
    EXPECT_EQ(batched.cpu.D, stepped.cpu.D);
    EXPECT_EQ(batched.cpu.CC, stepped.cpu.CC);
    EXPECT_TRUE(batched.ram == stepped.ram) << "RAM (the log of the timer and beam reads)";
    EXPECT_TRUE(batched.io == stepped.io);
    EXPECT_TRUE(batched.palette == stepped.palette);
    EXPECT_EQ(batched.timer_count, stepped.timer_count);
    EXPECT_EQ(batched.beam_line, stepped.beam_line);
    EXPECT_EQ(batched.beam_cycle, stepped.beam_cycle);
    EXPECT_EQ(batched.frame_counter, stepped.frame_counter);
    EXPECT_EQ(batched.frame_number, stepped.frame_number);
    EXPECT_TRUE(batched.frames == stepped.frames) << "the frame buffer at each frame end";
    EXPECT_EQ(batched.picture, stepped.picture);
    // The program did what it is there for: interrupts taken, reads logged.
    const uint8_t interrupts = stepped.ram[0x4000 + 0x9F90 - 0x6000];
    EXPECT_GT(interrupts, 20);
}

}  // namespace
