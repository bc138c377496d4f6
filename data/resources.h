// Files embedded into the program at build time.
#pragma once

#include <cstddef>

extern const unsigned char font_vera_sans[];
extern const std::size_t font_vera_sans_size;
extern const unsigned char font_vera_mono[];
extern const std::size_t font_vera_mono_size;
extern const unsigned char window_icon_bmp[];  // 32 x 32, 16 colours
extern const std::size_t window_icon_bmp_size;
