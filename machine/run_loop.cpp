#include "machine/run_loop.h"

#include <algorithm>

#include "cpu6809/cpu.h"
#include "machine/host.h"
#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/machine_settings.h"
#include "machine/video.h"
#include "services/traps.h"

int beam_cycle = 0;
int beam_line = 0;
int frame_counter = 0;
int line_visible = 0;
int line_start_cycle = 0;
long long frame_number = 0;
long long present_horizon = 0;
long long present_interval = 0;
long long audio_buffers_begun = 0;
bool audio_buffer_running = false;
bool draw_every_frame = false;
int sample_carry = 0;
std::atomic<int> emulation_paused{0};
uint32_t frames_run = 0;

namespace {

constexpr long long cycles_per_frame = static_cast<long long>(cycles_per_line) * lines_per_frame;

// Cycles from now to the first present at or after `cycles` from now.
long long present_after(long long cycles)
{
    if (cycles <= present_horizon)
        return present_horizon;
    if (present_interval <= 0)
        return cycles;
    const long long buffers = (cycles - present_horizon + present_interval - 1) / present_interval;
    return present_horizon + buffers * present_interval;
}

void end_frame()
{
    ++frame_number;
    if (draw_every_frame) {
        if (frame_drawing != FrameDrawing::not_shown)
            machine_host.frame_end(true);
    } else if (frame_drawing == FrameDrawing::drawn) {
        machine_host.frame_end(true);
    } else if (frame_drawing == FrameDrawing::unchanged) {
        machine_host.frame_end(false);
    }
    // `>=` so that a frame_skip lowered below the counter wraps here.
    ++frame_counter;
    if (frame_counter >= settings.frame_skip)
        frame_counter = 0;
    if (frame_counter != 0) {
        begin_frame(false);
    } else if (draw_every_frame) {
        invalidate_picture();
        begin_frame(true);
    } else {
        // This frame ends one frame from now, the next one the skip lets
        // through frame_skip frames later: when that one also ends by the
        // present that follows this one, this one would never be seen.
        const long long this_end = cycles_per_frame;
        const long long next_shown_end = this_end + settings.frame_skip * cycles_per_frame;
        const long long present = present_after(this_end);
        if (next_shown_end > present)
            begin_frame(true);
        else if (this_end > present_horizon)
            begin_superseded_frame();  // replaced by one of a later buffer
        else
            begin_frame(false);
    }
}

}  // namespace

namespace {

// The run of the processor in progress: the cycles of it that the beam and
// the timer have been brought to. Only while it lasts.
bool batch_running = false;
int batch_retired = 0;

// The beam, the frame, the present horizon and the timer after `c` cycles
// of instructions. Only the last of them may end a line (or run the timer
// out): the batches stop there.
void advance(int c)
{
    if (c <= 0)
        return;
    beam_cycle += c;
    if (line_visible)
        render_to_beam();
    // No run crosses the end of a line but with its last instruction, and
    // no instruction reaches 64 cycles: at most one line ends here.
    if (beam_cycle >= cycles_per_line) {
        beam_cycle -= cycles_per_line;
        if (line_visible)
            end_of_line();
        line_start_cycle = beam_cycle;
        if (beam_line == lines_per_frame - 1) {
            beam_line = 0;
            ++frames_run;
            end_frame();
        } else {
            ++beam_line;
        }
        line_visible = frame_drawing == FrameDrawing::drawn && beam_line >= first_drawn_line &&
                       beam_line <= last_drawn_line;
    }
    present_horizon -= c;
    timer_step(c);
}

}  // namespace

void machine_catch_up()
{
    if (!batch_running)
        return;
    const int done = cpu_run_state.cycles - batch_retired;
    if (done > 0) {
        batch_retired = cpu_run_state.cycles;
        advance(done);
    }
}

int run_cycles(int n)
{
    int sum = 0;
    while (sum < n) {
        // Up to the next event: the end of the grant, of the line, or the
        // timer's. The processor stops at the instruction that reaches it.
        const int budget = std::min({n - sum, cycles_per_line - beam_cycle, timer_cycles_to_event()});
        batch_running = true;
        batch_retired = 0;
        const int ran = cpu_run(budget);
        batch_running = false;
        advance(ran - batch_retired);
        sum += ran;
        if (cpu_run_state.trap != 0) {
            trap_dispatch(-cpu_run_state.trap);
            advance(trap_cycles);
            sum += trap_cycles;
        }
    }
    return sum - n;
}

void audio_callback(void*, uint8_t* buffer, int length)
{
    ++audio_buffers_begun;
    audio_buffer_running = true;
    // Thousandths of a cycle per sample: 45351 at nominal speed.
    const int per_sample = settings.cpu_speed * 100000 / 2205;
    // The host presents at most once in this buffer, after its last frame:
    // the buffer ends this many cycles from now (give or take what the
    // last instruction runs past its grant), and the next ones each a
    // buffer later.
    const long long buffer_cycles = (static_cast<long long>(length) * per_sample + sample_carry) / 1000;
    if (buffer_cycles >= present_horizon) {
        present_horizon = buffer_cycles;
        present_interval = static_cast<long long>(length) * per_sample / 1000;
    }
    for (int i = 0; i < length; ++i) {
        if (emulation_paused.load(std::memory_order_relaxed)) {
            buffer[i] = 128;
            continue;
        }
        const int owed = per_sample + sample_carry;
        const int grant = owed / 1000;
        sample_carry = owed - grant * 1000;
        const int overrun = run_cycles(grant);
        sample_carry -= overrun * 1000;
        keyboard_sample();
        buffer[i] = static_cast<uint8_t>(dac_level + 128);
    }
    audio_buffer_running = false;
    machine_host.samples_done();
}

void save_run_state(SnapshotWriter& out)
{
    out.u8(static_cast<uint8_t>(beam_cycle));
    out.u16(static_cast<uint16_t>(beam_line));
    out.u8(static_cast<uint8_t>(frame_counter));
    out.u8(static_cast<uint8_t>(line_start_cycle));
    out.i32(sample_carry);
    out.i64(frame_number);
    out.u32(frames_run);
}

bool load_run_state(SnapshotReader& in)
{
    const int cycle = in.u8_in(0, cycles_per_line - 1);
    const int line = static_cast<int>(in.in_range(in.u16(), 0, lines_per_frame - 1));
    const int counter = in.u8_in(0, 63);
    const int start = in.u8_in(0, cycles_per_line - 1);
    const int carry = in.i32();
    const long long frames = in.in_range(in.i64(), 0, INT64_MAX);
    const uint32_t run = in.u32();
    if (!in.ok())
        return false;
    beam_cycle = cycle;
    beam_line = line;
    frame_counter = counter;
    line_start_cycle = start;
    sample_carry = carry;
    frame_number = frames;
    frames_run = run;
    return true;
}
