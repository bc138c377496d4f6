// Frames drawn and presented only when they count: the machine tells its
// host which frames changed the picture, draws no frame that a later one
// supersedes before the next present, and every frame it reports holds
// exactly the picture that drawing every frame gives. The machine alone,
// with a frame buffer of the test's own and no toolkit.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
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

// What the host was told at each frame end: the frame's number, whether
// the picture changed, and a digest of the frame buffer then.
struct FrameReport {
    long long frame;
    bool changed;
    uint64_t digest;
};

std::vector<uint32_t> pixels;
FrameBuffer frame;
std::vector<FrameReport> reports;

uint64_t digest_of_frame_buffer()
{
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the pixels
    for (int row = 0; row < frame.height; ++row) {
        const uint32_t* line = frame.pixels + static_cast<std::ptrdiff_t>(row) * (frame.pitch / 4);
        for (int x = 0; x < frame.width; ++x) {
            hash ^= line[x];
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

void record_frame(bool changed) { reports.push_back({frame_number, changed, digest_of_frame_buffer()}); }

// Changes part of the picture now and then, at no fixed place in the frame:
// one byte of the shown page, the border and colour 2, then waits a
// pseudo-random while (up to about one and a half frames).
constexpr const char* changing_program = R"(
        ORG $A000
start   ORCC #$50
        LDX #$4000
        LDY #1234
loop    INC ,X
        LEAX 37,X
        CMPX #$5F40
        BLO wait
        LEAX -8000,X
wait    LEAY 4321,Y
        TFR Y,D
        ANDA #$0F
delay   SUBD #1
        BNE delay
        LDA ,X
        ANDA #$0F
        STA $E7DD
        LDA #4
        STA $E7DB
        LDA ,X
        STA $E7DA
        STA $E7DA
        BRA loop
)";

// Changes nothing the picture shows.
constexpr const char* idle_program = R"(
        ORG $A000
start   ORCC #$50
        BRA *
)";

class Frames : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = Settings{};
        reset_machine_host();
        machine_host.frame_end = record_frame;
        draw_every_frame = false;
        reports.clear();
    }
    void TearDown() override
    {
        draw_every_frame = false;
        reset_machine_host();
        start_picture(FrameBuffer{});
    }

    // Powers the machine on with a width x height frame buffer, then starts
    // `program` (at $A000) instead of the firmware.
    static void power_on_with(int width, int height, const char* program)
    {
        pixels.assign(static_cast<std::size_t>(width) * height, 0);
        frame = FrameBuffer{pixels.data(), width, height, width * 4};
        date_source = fixed_date;
        cpu_init();
        power_on();
        sample_carry = 0;
        present_horizon = 0;
        start_picture(frame);
        const AsmResult assembled = assemble_text(program);
        ASSERT_TRUE(assembled.ok()) << assembled.errors.front();
        uint16_t lowest = 0, highest = 0;
        ASSERT_TRUE(assembled.written_range(lowest, highest));
        for (uint32_t a = lowest; a <= highest; ++a)
            mem_write(static_cast<uint16_t>(a), assembled.memory[a]);
        cpu.PC = 0xA000;
    }

    static void run_buffers(int count)
    {
        std::vector<uint8_t> samples(audio_buffer_samples);
        for (int i = 0; i < count; ++i)
            audio_callback(nullptr, samples.data(), audio_buffer_samples);
    }

    static int changed_reports()
    {
        int n = 0;
        for (const FrameReport& r : reports)
            n += r.changed;
        return n;
    }
};

struct SpeedCase {
    int cpu_speed;
    int frame_skip;
    int width, height;
    int buffers;
};

TEST_F(Frames, EveryReportedFrameHoldsThePictureThatDrawingEveryFrameGives)
{
    const SpeedCase cases[] = {
        {9000, 1, 672, 432, 12},
        {9000, 1, 700, 324, 8},
        {1000, 2, 672, 432, 40},
        {1000, 1, 1344, 864, 30},
        {3000, 3, 336, 216, 20},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.cpu_speed) + ", frame skip " + std::to_string(c.frame_skip) +
                     ", " + std::to_string(c.width) + "x" + std::to_string(c.height));
        settings.cpu_speed = c.cpu_speed;
        settings.frame_skip = c.frame_skip;

        // Today's design: every frame the skip lets through drawn whole.
        draw_every_frame = true;
        reports.clear();
        power_on_with(c.width, c.height, changing_program);
        run_buffers(c.buffers);
        std::map<long long, uint64_t> every_frame;
        for (const FrameReport& r : reports)
            every_frame[r.frame] = r.digest;
        const long long frames = frame_number;

        // The same run, drawing only what counts.
        draw_every_frame = false;
        reports.clear();
        power_on_with(c.width, c.height, changing_program);
        run_buffers(c.buffers);
        ASSERT_EQ(frame_number, frames) << "the same run";
        ASSERT_GT(changed_reports(), 3);
        for (const FrameReport& r : reports) {
            ASSERT_EQ(every_frame.count(r.frame), 1u) << "frame " << r.frame << " is one the skip lets through";
            EXPECT_EQ(r.digest, every_frame[r.frame]) << "frame " << r.frame << (r.changed ? " (changed)" : " (unchanged)");
        }
        if (c.cpu_speed == 9000) {
            // About 21 frames per buffer: all but the last one or two are
            // superseded before the next present.
            EXPECT_LE(static_cast<int>(reports.size()), 2 * c.buffers + 1);
            EXPECT_GE(static_cast<int>(reports.size()), c.buffers);
        }
    }
}

TEST_F(Frames, AnIdleMachineReportsNoChange)
{
    power_on_with(672, 432, idle_program);
    run_buffers(4);  // the picture of power-on is drawn
    reports.clear();
    run_buffers(40);  // about 1.9 s
    ASSERT_GT(reports.size(), 40u);
    EXPECT_EQ(changed_reports(), 0);
}

struct ChangeCase {
    const char* name;
    std::function<void()> change;
    bool shows;
};

TEST_F(Frames, AChangeToWhatThePictureShowsIsReportedOnce)
{
    const ChangeCase cases[] = {
        {"byte of the shown page, first half", [] { mem_write(0x4000 + 123, static_cast<uint8_t>(mem_read(0x4000 + 123) ^ 0x5A)); }, true},
        {"byte of the shown page, other half",
         [] {
             mem_write(0xE7C3, static_cast<uint8_t>(mem_read(0xE7C3) ^ 0x01));
             mem_write(0x5F3F, static_cast<uint8_t>(mem_read(0x5F3F) ^ 0xFF));
         },
         true},
        {"palette colour", [] {
             mem_write(0xE7DB, 6);
             mem_write(0xE7DA, static_cast<uint8_t>(palette_bytes[6] ^ 0x11));
             mem_write(0xE7DA, palette_bytes[7]);
         }, true},
        {"display mode", [] { mem_write(0xE7DC, 0x7B); }, true},
        {"border colour", [] { mem_write(0xE7DD, static_cast<uint8_t>((mem_read(0xE7DD) & 0xF0) | ((border_colour + 1) & 15))); }, true},
        {"shown page", [] { mem_write(0xE7DD, static_cast<uint8_t>(0x40 | border_colour)); }, true},
        {"host drew over the picture", [] { invalidate_picture(); }, true},
        {"same byte again", [] { mem_write(0x4000 + 50, mem_read(0x4000 + 50)); }, false},
        {"byte past the 8000 shown", [] { mem_write(0x4000 + 8000, static_cast<uint8_t>(mem_read(0x4000 + 8000) ^ 1)); }, false},
        {"a page not shown", [] { mem_write(0xA800, static_cast<uint8_t>(mem_read(0xA800) ^ 1)); }, false},
        {"same palette colour", [] {
             mem_write(0xE7DB, 2);
             mem_write(0xE7DA, palette_bytes[2]);
             mem_write(0xE7DA, palette_bytes[3]);
         }, false},
        {"same mode", [] { mem_write(0xE7DC, io_registers[io_index(0xE7DC)]); }, false},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        power_on_with(672, 432, idle_program);
        mem_write(0xE7DC, 0x00);
        mem_write(0xE7DB, 0);
        for (int i = 0; i < 32; ++i)
            mem_write(0xE7DA, static_cast<uint8_t>(i * 7));
        run_buffers(4);
        reports.clear();
        run_buffers(2);
        ASSERT_EQ(changed_reports(), 0);
        const long long change_frame = frame_number;
        reports.clear();
        c.change();
        run_buffers(4);
        // A change shows in the frame in progress (from the beam on) or,
        // when the beam has left the drawn lines, in the next; nothing after
        // it changes.
        EXPECT_EQ(changed_reports(), c.shows ? 1 : 0);
        if (c.shows) {
            ASSERT_GE(reports.size(), 2u);
            std::string seen;
            for (const FrameReport& r : reports)
                seen += std::to_string(r.frame) + (r.changed ? "+ " : "- ");
            EXPECT_TRUE(reports[0].changed || reports[1].changed)
                << "one of the first two frames after the change; seen " << seen << " change at " << change_frame;
        }
    }
}

TEST_F(Frames, TheHorizonKeepsOnlyTheLastFrameBeforeIt)
{
    settings.frame_skip = 1;
    power_on_with(672, 432, changing_program);
    run_buffers(2);
    reports.clear();
    // The host presents only in 50 frames: after the frame in progress
    // (its drawing was chosen before: one that a frame of the next buffer
    // replaces, never drawn, reported only if nothing changed in it), only
    // the last frame that completes by then is drawn and reported.
    const long long first = frame_number;
    present_horizon = 50LL * lines_per_frame * cycles_per_line;
    run_cycles(static_cast<int>(50LL * lines_per_frame * cycles_per_line));
    ASSERT_GE(reports.size(), 1u);
    ASSERT_LE(reports.size(), 2u);
    if (reports.size() == 2) {
        EXPECT_EQ(reports[0].frame, first + 1);
        EXPECT_FALSE(reports[0].changed);
    }
    EXPECT_EQ(reports.back().frame, first + 50);
    EXPECT_TRUE(reports.back().changed);
}

}  // namespace
