#include <gtest/gtest.h>

#include <SDL.h>

#include "machine/memory_map.h"
#include "machine/reset.h"
#include "machine/video.h"
#include "machine_state.h"
#include "shell/settings.h"
#include "shell/window.h"

// The SDL 1.2 compatibility layer keeps a few small blocks of its own each
// time a video mode is set; keep the leak checker to this program's leaks.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions()
{
    return "leak:libSDL2-2.0.so\nleak:libSDL-1.2.so\n";
}

namespace {

uint32_t window_pixel(int x, int row)
{
    if (SDL_MUSTLOCK(screen_surface))
        SDL_LockSurface(screen_surface);
    const auto* bytes = static_cast<const uint8_t*>(screen_surface->pixels);
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(bytes + row * screen_surface->pitch)[x];
    if (SDL_MUSTLOCK(screen_surface))
        SDL_UnlockSurface(screen_surface);
    return pixel;
}

// The first pixel of the first picture column (half-pixel 16 of frame line 56)
// at 672 x 432, redrawn from memory.
uint32_t first_picture_pixel()
{
    start_picture();
    return window_pixel(16, 20 + 16);
}

TEST(RendererAfterReset, DefaultRendererUntilTheModeIsWrittenAgain)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    set_window_size(672, 432 + 20);
    ASSERT_NE(screen_surface, nullptr);
    ASSERT_TRUE(picture_drawable());
    for (int n = 0; n < 16; ++n)
        set_palette_colour(n, n, 15 - n, n / 2);

    reset_map_state();
    machine_write(0xE7DD, 0x00);  // page 0
    ram[0x0000] = 0x34;  // L: background 4 + 8
    ram[0x2000] = 0x12;  // H: pixel 0 is background; high nibble 1

    machine_write(0xE7DC, 0x7B);
    EXPECT_EQ(first_picture_pixel(), palette_pixels[1]);
    machine_reset();
    EXPECT_EQ(machine_read(0xE7DC), 0x7B);
    EXPECT_EQ(first_picture_pixel(), palette_pixels[12]);
    machine_write(0xE7DC, 0x7B);
    EXPECT_EQ(first_picture_pixel(), palette_pixels[1]);

    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    screen_surface = nullptr;
}

}  // namespace
