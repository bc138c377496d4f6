// kavrel-web-script: runs a script of steps (web/machine_script.h) on the
// web page's machine compiled natively, and writes the frame buffer it
// ends with; the browser machine's comparison test runs the same script
// in both forms.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "web/machine_script.h"
#include "web/web_machine.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: kavrel-web-script SCRIPT FRAME-OUT DIR\n"
                   "  runs SCRIPT in DIR (its software/ holds the media, the printer\n"
                   "  writes kavrel-printer.txt there) and writes the frame buffer, 672 x 216\n"
                   "  pixels of 4 bytes (red, green, blue, alpha), to FRAME-OUT\n",
                   stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kavrel-web-script: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::FILE* frame = std::fopen(argv[2], "wb");
    if (!frame) {
        std::fprintf(stderr, "kavrel-web-script: cannot write %s\n", argv[2]);
        return 1;
    }
    if (chdir(argv[3]) != 0) {
        std::fprintf(stderr, "kavrel-web-script: no folder %s\n", argv[3]);
        return 1;
    }
    const std::string problem = run_machine_script(script);
    if (!problem.empty()) {
        std::fprintf(stderr, "kavrel-web-script: %s\n", problem.c_str());
        return 1;
    }
    const std::size_t pixel_count = static_cast<std::size_t>(web_picture_width) * web_picture_height;
    const bool written = std::fwrite(web_pixels(), sizeof(uint32_t), pixel_count, frame) == pixel_count;
    return std::fclose(frame) == 0 && written ? 0 : 1;
}
