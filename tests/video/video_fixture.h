// Helpers for the video tests: a window on SDL's dummy driver, the run
// loop's calls for a frame, and an independent model of the expected picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "support/picture_model.h"

// Opens (or keeps) a window whose picture is width x height host pixels.
void open_window(int width, int height);

// Sixteen different colours: red component n for colour n.
void use_distinct_palette();

// The pixel at (x, row) of a 32-bit surface, rows addressed by its pitch.
uint32_t surface_pixel(SDL_Surface* surface, int x, int row);
// The pixel at (x, picture row) of the window.
uint32_t picture_pixel(int x, int row);

// The run loop's calls for one instruction of `cycles` cycles, in a drawn
// frame (lines 48..263 are drawn).
void step_beam(int cycles);
// Draws frame lines first..last as the run loop does, with instructions of
// varying lengths. The beam must be at cycle 0 or so of line `first`.
void run_lines(int first, int last);
// One whole drawn frame, lines 48..263.
void run_frame();

// Compares the whole picture of `surface` (the window by default) with the
// model; returns "" when every pixel matches, else the first mismatch and
// the number of wrong pixels.
std::string check_picture(uint8_t display_mode, SDL_Surface* surface = nullptr);


// Common state for every video test: SDL video up, machine state cleared,
// default renderer, no overlay, no status bar.
class VideoTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
