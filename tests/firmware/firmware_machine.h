// The whole machine, run headless with the open firmware, for the tests of
// this folder: power-on with a fixed date, typing on the emulated keyboard,
// and the screen read back as text through the firmware's own font.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "machine/reset.h"

// Offset in ram of a system RAM address ($6000-$9FFF is bank 1).
constexpr std::size_t system_ram(uint16_t address) { return 0x4000u + (address - 0x6000u); }

constexpr int key_shift = 81;
constexpr int key_enter = 70;
constexpr int key_stop = 48;

// The interface language (settings.language), which power-on hands to the
// firmware.
constexpr int language_french = 0;
constexpr int language_english = 1;

// Each test starts from a power-on on 5 March 2024 with French as the
// interface language, in a working folder of its own (with an empty
// software/ below it), and runs 50 frames.
class FirmwareMachine : public ::testing::Test {
protected:
    std::filesystem::path folder;

    void SetUp() override;
    void TearDown() override;

    // Holds key k (with SHIFT) for 2 frames, then releases it for 2.
    static void press(int k, bool shift);
    // Types text ('\n' is ENT), then runs `frames` frames.
    static void type(const std::string& text, int frames = 30);
    static void run(int frames);

    // Row 0..24 of the screen as text (trailing spaces removed; '?' for a
    // cell that is no glyph), and without its leading spaces.
    static std::string row_text(int row);
    static std::string trimmed_row(int row);
    // The lowest row holding text, or -1.
    static int find_row(const std::string& text);
    static std::string screen();

    // A file of the working folder's software/ directory.
    std::filesystem::path media(const std::string& name) const { return folder / "software" / name; }

private:
    std::filesystem::path saved_path;
    std::string saved_directory;
    DateSource saved_date_source = nullptr;
};
