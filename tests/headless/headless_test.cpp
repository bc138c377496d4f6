// The headless runner: typing through the host key layout, frame counting,
// and the kavrel-headless command.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>

#include "machine/memory_map.h"
#include "machine/run_loop.h"
#include "support/scratch_directory.h"
#include "tools/headless/headless.h"

namespace {

namespace fs = std::filesystem;

// The code the keyboard register $E7DF holds after each key press, frame by
// frame, in the order the presses came.
std::vector<int> codes_typed(std::string_view text, int frames)
{
    std::vector<int> codes;
    headless_type(text, headless_totals().frames + 5);
    int last = -1;
    for (int f = 0; f < frames; ++f) {
        headless_run_frames(1);
        const int code = io_registers[io_index(0xE7DF)];
        if (code != last && io_registers[io_index(0xE7C8)] == 1)
            codes.push_back(code);
        last = code;
    }
    return codes;
}

TEST(Headless, TypesCharactersThroughTheLayoutWithShiftAndCapsLock)
{
    ScratchDirectory dir("kavrel-headless");  // the machine's working directory
    ASSERT_TRUE(headless_start(HeadlessConfig{}));
    headless_run_frames(50);

    // Caps lock is on after power-on: the runner toggles it for lower case.
    // '1' is SHIFT on the main block (the keypad drives the joysticks).
    const std::vector<int> expected = {'a', 'B', '1', '*', ',', '?', 0x0D, 'z'};
    EXPECT_EQ(codes_typed("aB1*,?\nz", 200), expected);
    EXPECT_GE(headless_totals().frames, 250);
    EXPECT_EQ(headless_totals().cycles, headless_totals().frames * 19968 + beam_line * 64 + beam_cycle);

    headless_stop();
}

TEST(Headless, StartsAgainAfterAStop)
{
    ScratchDirectory dir("kavrel-headless");
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(headless_start(HeadlessConfig{}));
        headless_run_frames(3);
        EXPECT_EQ(headless_totals().frames, 3) << "run " << run;
        EXPECT_TRUE(headless_save_screenshot((dir.path() / "shot.bmp").string()));
        headless_stop();
    }
}

TEST(Headless, CommandPrintsItsFiguresAndSavesTheWindow)
{
    ScratchDirectory scratch("kavrel-headless", false);
    const fs::path dir = scratch.path();
    const fs::path shot = dir / "shot.bmp";
    const std::string command = std::string(KAVREL_BINARY_DIR) + "/tools/kavrel-headless --frames 20 --size 336x216 --cwd " +
                                dir.string() + " --shot " + shot.string();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    EXPECT_EQ(pclose(pipe), 0);
    long long cycles = 0, frames = 0;
    double multiple = 0, nominal = 0;
    ASSERT_EQ(std::sscanf(line, "cycles=%lld frames=%lld speed=%lfx real time (%lfx the nominal 1 MHz)", &cycles, &frames,
                          &multiple, &nominal),
              4)
        << line;
    EXPECT_EQ(frames, 20);
    EXPECT_GE(cycles, 20 * 19968);
    EXPECT_LT(cycles, 21 * 19968);
    EXPECT_GT(multiple, 0);

    ASSERT_EQ(SDL_Init(0), 0);
    SDL_Surface* picture = SDL_LoadBMP(shot.string().c_str());
    ASSERT_NE(picture, nullptr) << SDL_GetError();
    EXPECT_EQ(picture->w, 336);
    EXPECT_EQ(picture->h, 236);
    SDL_FreeSurface(picture);
    SDL_Quit();
}

TEST(Headless, CommandRefusesBadOptions)
{
    const std::string tool = std::string(KAVREL_BINARY_DIR) + "/tools/kavrel-headless";
    for (const char* options : {"--frames", "--frames x", "--speed 50", "--size 10", "--bogus 1"}) {
        const std::string command = tool + " " + options + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << options;
    }
}

}  // namespace
