#include <gtest/gtest.h>

#include <vector>

#include "machine/memory_map.h"
#include "machine/reset.h"
#include "machine/video.h"
#include "machine_state.h"
#include "support/picture_model.h"

namespace {

// A 672 x 432 picture, as the default window has.
std::vector<uint32_t> pixels(672 * 432);
const FrameBuffer frame{pixels.data(), 672, 432, 672 * 4};

// The first pixel of the first picture column (half-pixel 16 of frame line 56)
// at 672 x 432, redrawn from memory.
uint32_t first_picture_pixel()
{
    start_picture();
    return frame_pixel(frame, 16, 16);
}

TEST(RendererAfterReset, DefaultRendererUntilTheModeIsWrittenAgain)
{
    start_picture(frame);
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

    start_picture(FrameBuffer{});
}

}  // namespace
