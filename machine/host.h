// What the machine needs from the program around it: a frame buffer to draw
// the picture into, and a few calls it makes at its events. The program (or
// the headless runner, or a test) installs them; the machine itself knows no
// window, no toolkit and no interface.
#pragma once

#include <cstdint>

// 32-bit pixels, `pitch` bytes from one row to the next. The picture's
// 672 x 216 half-pixels are scaled to width x height. Null pixels: nothing
// is drawn.
struct FrameBuffer {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

struct MachineHost {
    // Audio thread, at the end of every frame that the frame skip lets
    // through; `picture_changed` when the frame buffer now holds a picture
    // other than the one at the previous call.
    void (*frame_end)(bool picture_changed);
    // The tape service moved the tape or changed its counter.
    void (*tape_counter_changed)();
    // A service stops on an error the user is told about (message number).
    void (*show_message)(int message);
    // After each run of the audio callback (the host polls keys there).
    void (*samples_done)();
    // Host pixel value of colour 0xRRGGBB, in the frame buffer's layout.
    uint32_t (*pixel_of)(uint32_t rgb);
};

// The calls in use. Every entry is always callable: the machine starts with
// ones that do nothing (pixel_of gives 0xFFRRGGBB).
extern MachineHost machine_host;

// Puts back the calls that do nothing.
void reset_machine_host();
