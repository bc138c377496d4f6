// The calls the page's script makes into the machine (kavrel.js).
#include <cstdint>
#include <string>

#include <emscripten/emscripten.h>

#include "web/machine_script.h"
#include "web/web_machine.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE void kavrel_power_on(int language, double date)
{
    web_power_on(language, static_cast<std::time_t>(date));
}

EMSCRIPTEN_KEEPALIVE const uint32_t* kavrel_pixels() { return web_pixels(); }
EMSCRIPTEN_KEEPALIVE int kavrel_picture_width() { return web_picture_width; }
EMSCRIPTEN_KEEPALIVE int kavrel_picture_height() { return web_picture_height; }

EMSCRIPTEN_KEEPALIVE void kavrel_run(uint8_t* samples, int count) { web_run_samples(samples, count); }
EMSCRIPTEN_KEEPALIVE int kavrel_picture_changed() { return web_take_picture_changed() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE double kavrel_frames() { return static_cast<double>(web_frames()); }
EMSCRIPTEN_KEEPALIVE int kavrel_take_message() { return web_take_message(); }

// "" when the script ran, else what stopped it.
EMSCRIPTEN_KEEPALIVE const char* kavrel_run_script(const char* script)
{
    static std::string problem;
    problem = run_machine_script(script);
    return problem.c_str();
}

}  // extern "C"
