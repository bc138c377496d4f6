// The picture: column renderers and scaling into the host's frame buffer.
#pragma once

#include <array>
#include <cstdint>

#include "machine/host.h"
#include "machine/snapshot_format.h"

// Frame lines 48..263 are drawn: the 200 picture lines and the border
// around them.
constexpr int first_drawn_line = 48;
constexpr int last_drawn_line = 263;
// Bytes of each half of a display page that the picture shows (40 x 200).
constexpr int shown_bytes_per_half = 8000;

// Host pixel values of the 16 colours, in the frame buffer's layout.
extern std::array<uint32_t, 16> palette_pixels;
// Entry i: host x, from the row's start, where half-pixel i (0..672) begins.
extern std::array<int, 673> column_table;

// n 0..15, components 0..15.
void set_palette_colour(int n, int red, int green, int blue);
// Chooses the column renderer for a $E7DC value ($21, $2A, $41, $7B or default).
void select_renderer(uint8_t display_mode);
void render_to_beam();
void end_of_line();

// Draws into `frame` from now on (see start_picture()).
void start_picture(const FrameBuffer& frame);
// Sets up drawing into the frame buffer as it stands (its size gives the
// scaling, machine_host.pixel_of the colours), redraws the whole picture
// from memory and restarts the beam at line 0. Draws nothing into a buffer
// without pixels or with a pitch too small for its width.
void start_picture();
// How the frame in progress reaches the frame buffer.
enum class FrameDrawing : uint8_t {
    not_shown,  // frame skip, or a later frame is presented first: not drawn
    unchanged,  // shown, but nothing it shows has changed: the frame buffer
                // already holds its picture, so nothing is drawn until a
                // change comes (from there on it is drawn)
    drawn,      // being drawn into the frame buffer
};
extern FrameDrawing frame_drawing;

// Set by every change to what the picture shows (video memory of the shown
// page, palette, mode, page, border) since the last frame drawn from its
// top, and by invalidate_picture.
extern bool picture_changed;

// The run loop at line 0 of each frame: `shown` when the frame will be
// presented. A shown frame is drawn from its top when something changed.
void begin_frame(bool shown);
// The run loop at line 0 of a frame that the frame skip lets through but
// that a frame of a later buffer replaces before it could be presented:
// it is never drawn. While nothing changes, it ends as an unchanged frame
// (the frame buffer holds its picture); from a change on, not shown.
void begin_superseded_frame();

// Something the picture shows changed: from the beam on, the frame in
// progress is drawn.
void resume_drawing_at_beam();
inline void touch_picture()
{
    if (frame_drawing == FrameDrawing::unchanged)
        resume_drawing_at_beam();
    picture_changed = true;
}

// True when the frame that just ended was drawn from its top: every pixel
// of the frame buffer was written during it.
bool frame_drawn_whole();

// The host drew over the picture rows (a box that moved or closed): the
// next shown frame is drawn whole.
void invalidate_picture();

// The frame buffer drawn into.
const FrameBuffer& frame_buffer();
// True when start_picture found the frame buffer fit for drawing.
bool picture_drawable();

// The picture's section of a snapshot: the colours set so far and the
// renderer chosen (the reset chooses the default one whatever $E7DC holds).
void save_video_state(SnapshotWriter& out);
bool load_video_state(SnapshotReader& in);
// After a snapshot is loaded: the colours in the frame buffer's layout, the
// whole picture redrawn from memory, the beam left where it stands; the
// frame in progress is not shown, the next shown one is drawn whole.
void restore_picture();
