// How the settings pages move the processor and display speeds, one step
// at a time: the desktop's settings page and the web page's.
#pragma once

// The processor speed one step up or down from `speed` (thousandths of the
// nominal speed), as the page's two speed buttons move it.
int faster_cpu_speed(int speed);
int slower_cpu_speed(int speed);

// The frame skip one step up or down the display speed: halved down to 1,
// doubled up to 64.
int faster_display(int frame_skip);
int slower_display(int frame_skip);
