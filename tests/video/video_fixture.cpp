/*
 * Drives the emulated beam and the window for the video tests without the real run loop. step_beam
 * advances the global beam position, draws up to it and closes finished lines; run_lines and
 * run_frame repeat it over a range of lines with changing instruction lengths. The picture is then
 * read back from the surface, below its 20 status rows, either pixel by pixel or as a whole
 * against the model. VideoTest resets the shared globals before each test, because the window and
 * the machine state outlive a single test.
 */
#include "video_fixture.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "machine/memory_map.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "shell/app.h"
#include "shell/settings.h"
#include "ui/panel.h"
#include "ui/status_bar.h"
#include "shell/window.h"

namespace {

class SdlVideoEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
};

// Registered while statics are initialised, before any test runs. GoogleTest owns the object and
// deletes it.
[[maybe_unused]] auto* const sdl_environment =
    ::testing::AddGlobalTestEnvironment(new SdlVideoEnvironment);

// Instruction lengths the emulated processor takes in turn.
constexpr std::array<int, 7> instruction_cycles = {2, 3, 5, 4, 6, 7, 3};
// Kept between calls and tests, so that lines begin and end at varying points of an instruction.
std::size_t next_instruction = 0;

}  // namespace

void open_window(int width, int height)
{
    // An unchanged, drawable window is kept, which saves a mode change per test; callers must
    // therefore not expect a fresh surface or a restarted beam.
    if (screen_surface && screen_surface == SDL_GetVideoSurface() && picture_drawable() &&
        settings.window_width == width && settings.window_height == height)
        return;
    set_window_size(width, height + 20);
    ASSERT_NE(screen_surface, nullptr);
    ASSERT_EQ(settings.window_width, width);
    ASSERT_EQ(settings.window_height, height);
}

void use_distinct_palette()
{
    // Multiplying by 5 modulo 16 gives a different green for each n, so all three components
    // differ from colour to colour.
    for (int n = 0; n < 16; ++n)
        set_palette_colour(n, n, (n * 5) % 16, 15 - n);
}

uint32_t surface_pixel(SDL_Surface* surface, int x, int row)
{
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    const auto* bytes = static_cast<const uint8_t*>(surface->pixels);
    // The pitch counts bytes, so the row is added before the cast to 32-bit pixels.
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(bytes + row * surface->pitch)[x];
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    return pixel;
}

uint32_t picture_pixel(int x, int row) { return surface_pixel(screen_surface, x, 20 + row); }

void step_beam(int cycles)
{
    // Taken before the line number can change, so that end_of_line closes the line just drawn. At
    // cycle 62 an instruction of 5 cycles first draws up to 67, then wraps to cycle 3 of the next
    // line.
    const bool visible = beam_line >= 48 && beam_line <= 263;
    beam_cycle += cycles;
    if (visible)
        render_to_beam();
    if (beam_cycle >= 64) {
        beam_cycle -= 64;
        if (visible)
            end_of_line();
        beam_line = beam_line == 311 ? 0 : beam_line + 1;
    }
}

void run_lines(int first, int last)
{
    beam_line = first;
    // The loop ends when the beam leaves first..last, so the range must leave out at least one of
    // the 312 lines. Leftover cycles stay in beam_cycle for the next call.
    while (beam_line >= first && beam_line <= last) {
        step_beam(instruction_cycles[next_instruction]);
        next_instruction = (next_instruction + 1) % instruction_cycles.size();
    }
}

void run_frame()
{
    beam_cycle = 0;
    run_lines(48, 263);
}

std::string check_picture(uint8_t display_mode, SDL_Surface* surface)
{
    if (!surface)
        surface = screen_surface;
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    FrameBuffer frame;
    // The model sees only the picture, so its first pixel is 20 rows into the surface.
    frame.pixels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + 20 * surface->pitch);
    frame.width = settings.window_width;
    frame.height = settings.window_height;
    frame.pitch = surface->pitch;
    std::string result = check_frame_buffer(display_mode, frame);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    return result;
}

void VideoTest::SetUp()
{
    ram.fill(0);
    display_page = 0;
    border_colour = 0;
    select_renderer(0);
    ui_mode = ui_none;
    status_bar_surface = nullptr;
    emulation_paused = 0;
    // Returns to the native size after a test that resized. An already matching window is left
    // alone, which is why start_picture is called separately.
    open_window(672, 432);
    start_picture();  // drawing state back at the top of the frame
}

void VideoTest::TearDown()
{
    ui_mode = ui_none;
    status_bar_surface = nullptr;
}
