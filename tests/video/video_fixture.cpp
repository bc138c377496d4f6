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

[[maybe_unused]] auto* const sdl_environment =
    ::testing::AddGlobalTestEnvironment(new SdlVideoEnvironment);

// Instruction lengths the emulated processor takes in turn.
constexpr std::array<int, 7> instruction_cycles = {2, 3, 5, 4, 6, 7, 3};
std::size_t next_instruction = 0;

int bit(int value, int n) { return (value >> n) & 1; }

}  // namespace

void open_window(int width, int height)
{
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
    for (int n = 0; n < 16; ++n)
        set_palette_colour(n, n, (n * 5) % 16, 15 - n);
}

uint32_t surface_pixel(SDL_Surface* surface, int x, int row)
{
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    const auto* bytes = static_cast<const uint8_t*>(surface->pixels);
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(bytes + row * surface->pitch)[x];
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    return pixel;
}

uint32_t picture_pixel(int x, int row) { return surface_pixel(screen_surface, x, 20 + row); }

void step_beam(int cycles)
{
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

std::array<int, 672> expected_line(uint8_t display_mode, int line)
{
    std::array<int, 672> half{};
    half.fill(border_colour);
    if (line < 56 || line > 255)
        return half;
    const int base = display_page * 0x4000;
    for (int k = 1; k <= 40; ++k) {
        const int offset = (line - 56) * 40 + (k - 1);
        const int low = ram[base + offset];
        const int high = ram[base + 0x2000 + offset];
        std::vector<int> pixels;
        switch (display_mode) {
        case 0x21:
            for (int j = 0; j < 8; ++j)
                pixels.push_back(2 * bit(high, 7 - j) + bit(low, 7 - j));
            break;
        case 0x41:
            for (int j = 0; j < 4; ++j)
                pixels.push_back(2 * bit(high, 7 - 2 * j) + bit(high, 6 - 2 * j));
            for (int j = 0; j < 4; ++j)
                pixels.push_back(2 * bit(low, 7 - 2 * j) + bit(low, 6 - 2 * j));
            break;
        case 0x7B:
            pixels = {high >> 4, high & 15, low >> 4, low & 15};
            break;
        case 0x2A:
            for (int j = 0; j < 8; ++j)
                pixels.push_back(bit(high, 7 - j));
            for (int j = 0; j < 8; ++j)
                pixels.push_back(bit(low, 7 - j));
            break;
        default: {
            const int fore = ((low >> 3) & 7) + (bit(low, 6) ? 0 : 8);
            const int back = (low & 7) + (bit(low, 7) ? 0 : 8);
            for (int j = 0; j < 8; ++j)
                pixels.push_back(bit(high, 7 - j) ? fore : back);
            break;
        }
        }
        const int width = 16 / static_cast<int>(pixels.size());
        for (int i = 0; i < 16; ++i)
            half[16 * k + i] = pixels[i / width];
    }
    return half;
}

std::string check_picture(uint8_t display_mode, SDL_Surface* surface)
{
    if (!surface)
        surface = screen_surface;
    const int width = settings.window_width;
    const int height = settings.window_height;
    // Host row -> frame line, host x -> half-pixel, straight from the scaling rules.
    std::vector<int> row_line(height, -1);
    for (int line = 48; line <= 263; ++line)
        for (int r = (line - 48) * height / 216; r < (line - 47) * height / 216; ++r)
            row_line[r] = line;
    std::vector<int> x_half(width, -1);
    for (int i = 0; i < 672; ++i)
        for (int x = i * width / 672; x < (i + 1) * width / 672; ++x)
            x_half[x] = i;

    int wrong = 0;
    std::string first;
    int cached_line = -1;
    std::array<int, 672> colours{};
    for (int r = 0; r < height; ++r) {
        if (row_line[r] != cached_line) {
            cached_line = row_line[r];
            colours = expected_line(display_mode, cached_line);
        }
        for (int x = 0; x < width; ++x) {
            const uint32_t expected = palette_pixels[colours[x_half[x]]];
            const uint32_t actual = surface_pixel(surface, x, 20 + r);
            if (expected != actual && wrong++ == 0) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "picture row %d (line %d) x %d: expected %08X, got %08X", r,
                              cached_line, x, expected, actual);
                first = text;
            }
        }
    }
    return wrong ? first + " (" + std::to_string(wrong) + " wrong pixels)" : std::string();
}

void fill_page(int page, uint32_t seed)
{
    uint32_t state = seed;
    for (int i = 0; i < 0x4000; ++i) {
        state = state * 1664525u + 1013904223u;
        ram[page * 0x4000 + i] = static_cast<uint8_t>(state >> 24);
    }
}

void VideoTest::SetUp()
{
    ram.fill(0);
    display_page = 0;
    border_colour = 0;
    select_renderer(0);
    ui_mode = 0;
    status_bar_surface = nullptr;
    emulation_paused = 0;
    open_window(672, 432);
    start_picture();  // drawing state back at the top of the frame
}

void VideoTest::TearDown()
{
    ui_mode = 0;
    status_bar_surface = nullptr;
}
