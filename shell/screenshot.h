// Screenshots: the picture (without the status bar or any box, at the
// window's scale) saved as a PNG file (libpng) in the screenshot folder,
// named by the date and time.
#pragma once

#include <string>

#include <SDL.h>

// Folder, below the working directory, that holds the screenshots (made
// when the first one is saved).
inline constexpr const char* screenshot_folder = "screenshots";

// Writes the rectangle of a 32-bit surface as an RGB PNG file; false on
// failure (nothing is left at `path` then).
bool write_png(const std::string& path, SDL_Surface* surface, SDL_Rect rect);

// Saves the picture into a new file of the screenshot folder
// ("2027-01-03_14-30-05.png", a number after the time when that name is
// taken); the status bar shows its name, a box tells when it cannot be
// written. Between two processor steps.
void save_screenshot_now();
// Whether a file name ends with ".png" (letter case ignored).
bool png_name(const std::string& path);
