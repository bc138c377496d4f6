/*
 * Steps the processor speed finely around 1000 and coarsely elsewhere, and scales the frame skip
 * by two.
 */
#include "shell/common/setting_steps.h"

#include <algorithm>

int faster_cpu_speed(int speed)
{
    int step = 1000;
    if (speed <= 899)
        step = 100;
    else if (speed <= 1099)
        step = 10;
    else if (speed <= 1999)
        step = 100;
    return speed < 9999 - step ? speed + step : speed;
}

int slower_cpu_speed(int speed)
{
    // The bounds sit one higher than for going up, so 900 drops to 800 and 800 climbs back to 900.
    int step = 1000;
    if (speed <= 900)
        step = 100;
    else if (speed <= 1100)
        step = 10;
    else if (speed <= 2000)
        step = 100;
    return speed > step + 9 ? speed - step : speed;
}

int faster_display(int frame_skip) { return std::max(frame_skip / 2, 1); }

int slower_display(int frame_skip) { return std::min(frame_skip * 2, 64); }
