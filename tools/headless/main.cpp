// kavrel-headless: powers the machine on as the program does and runs
// emulated frames as fast as it can, with SDL's dummy drivers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/headless/headless.h"

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: kavrel-headless [options]\n"
                 "  --frames N        frames to run (default 100)\n"
                 "  --type TEXT       type TEXT on the emulated keyboard (\\n is Enter)\n"
                 "  --type-at F       start typing at frame F (default 0)\n"
                 "  --size WxH        picture size in host pixels\n"
                 "  --frame-skip N    draw one frame in N\n"
                 "  --speed S         processor speed in thousandths of 1 MHz\n"
                 "  --cwd DIR         working directory (software/, roms/, kavrel.ini)\n"
                 "  --shot FILE.bmp   save the window after the last frame\n");
}

bool parse_int(const char* text, long long& value)
{
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0';
}

// "\n" in the argument stands for Enter.
std::string unescape(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '\\' && p[1] == 'n') {
            out += '\n';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    HeadlessConfig config;
    long long frames = 100;
    long long type_at = 0;
    std::string text;
    std::string shot;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const char* value = argv[++i];
        long long number = 0;
        bool ok = true;
        if (option == "--frames") {
            ok = parse_int(value, frames) && frames >= 0;
        } else if (option == "--type") {
            text = unescape(value);
        } else if (option == "--type-at") {
            ok = parse_int(value, type_at) && type_at >= 0;
        } else if (option == "--size") {
            ok = std::sscanf(value, "%dx%d", &config.width, &config.height) == 2 && config.width > 0 && config.height > 0;
        } else if (option == "--frame-skip") {
            ok = parse_int(value, number) && number >= 1 && number <= 64;
            config.frame_skip = static_cast<int>(number);
        } else if (option == "--speed") {
            ok = parse_int(value, number) && number >= 100 && number <= 9000;
            config.cpu_speed = static_cast<int>(number);
        } else if (option == "--cwd") {
            config.working_directory = value;
        } else if (option == "--shot") {
            shot = value;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "kavrel-headless: bad option %s %s\n", option.c_str(), value);
            usage();
            return 2;
        }
    }

    if (!headless_start(config)) {
        std::fprintf(stderr, "kavrel-headless: cannot enter %s\n", config.working_directory.c_str());
        return 1;
    }
    if (!text.empty())
        headless_type(text, type_at);
    headless_run_frames(frames);
    const HeadlessTotals& totals = headless_totals();
    std::printf("cycles=%lld frames=%lld speed=%.2fx real time (%.2fx the nominal 1 MHz)\n", totals.cycles,
                totals.frames, totals.real_time_multiple(), totals.nominal_multiple());
    int status = 0;
    if (!shot.empty() && !headless_save_screenshot(shot)) {
        std::fprintf(stderr, "kavrel-headless: cannot write %s\n", shot.c_str());
        status = 1;
    }
    headless_stop();
    return status;
}
