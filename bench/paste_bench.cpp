// Paste benchmark: a BASIC listing typed into the open firmware's BASIC
// through the shared typing, at each processor speed asked for, as the
// window's paste does it (the typing stepped once per sound buffer) and as
// kavrel-headless --type does it (stepped once per sample). Timed in
// emulated seconds (processor cycles at the speed's own clock over the
// nominal 1,000,000 a second, the machine's time whatever the speed) from
// the paste until the typing is over and BASIC waits for a key under the
// last line; then checked through LLIST on the printer.
//   bench_paste LINES SPEED...   (SPEED in thousandths of 1 MHz: 100 is 10 %)
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stdlib.h>

#include "kavrel_version.h"
#include "machine/machine_settings.h"
#include "machine/run_loop.h"
#include "services/printer.h"
#include "shell/audio.h"
#include "shell/common/text_typing.h"
#include "tools/headless/headless.h"
#include "tools/headless/screen_text.h"
#include "scratch_machine.h"

namespace {

constexpr long long boot_frames = 60;
constexpr long long answer_frames = 500;
constexpr long long cycles_per_frame = static_cast<long long>(cycles_per_line) * lines_per_frame;
// A typing that has not ended after this many emulated seconds has failed.
constexpr double give_up_seconds = 3600;

// The listing: `lines` lines of the statements, strings, signs and both
// letter cases of an ordinary program, each line ended by CR LF; some of
// them longer than a row of the screen.
std::string listing(int lines)
{
    static const char* const bodies[] = {
        "PRINT \"Score:\";S*2+1;TAB(5);\"done\"",
        "IF A$<>\"yes\" THEN GOSUB 500",
        "FOR I=1 TO 10:A(I)=I*I:NEXT I",
        "REM a remark & signs %#@!",
        "DATA 1,2.5,-3E2,\"text, with a comma\"",
        "X=SIN(Y)^2+COS(Y)^2:B$=LEFT$(C$,3)+\"ab\"",
        "INPUT \"Your name\";N$",
        "GOTO 100",
    };
    std::string text;
    for (int n = 1; n <= lines; ++n)
        text += std::to_string(n * 10) + " " + bodies[n % std::size(bodies)] + "\r\n";
    return text;
}

long long machine_cycles() { return frame_number * cycles_per_frame + beam_line * cycles_per_line + beam_cycle; }

bool typed_and_waiting() { return !headless_typing() && headless_firmware_waits_for_key(); }

// Types `text` headless and runs until it has been typed and BASIC waits.
bool type_and_wait(const std::string& text)
{
    headless_type(text, headless_totals().frames);
    return headless_run_until(typed_and_waiting, answer_frames * 20);
}

std::string printed()
{
    close_printer_file();
    std::ifstream in(printer_file_name, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(printer_file_name);
    return text;
}

// The emulated seconds from the paste until the typing is over and BASIC
// waits for a key; < 0 when it did not end.
double timed_paste(const std::string& text, bool window)
{
    const long long start = machine_cycles();
    const long long limit = static_cast<long long>(give_up_seconds * 1e6);
    if (window) {
        // As the sound device does: the program's callback, buffer by buffer.
        text_typing_queue(text);
        std::array<uint8_t, audio_buffer_samples> buffer{};
        while (text_typing_active() || !headless_firmware_waits_for_key()) {
            if (machine_cycles() - start > limit)
                return -1;
            program_audio_callback(nullptr, buffer.data(), static_cast<int>(buffer.size()));
        }
    } else {
        headless_type(text, headless_totals().frames);
        const long long frames = static_cast<long long>(give_up_seconds * 50);
        if (!headless_run_until(typed_and_waiting, frames))
            return -1;
    }
    return static_cast<double>(machine_cycles() - start) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> speeds;
    const int lines = argc > 1 ? std::atoi(argv[1]) : 0;
    for (int a = 2; a < argc; ++a)
        speeds.push_back(std::atoi(argv[a]));
    bool valid = lines > 0 && !speeds.empty();
    for (int speed : speeds)
        valid = valid && speed >= 100 && speed <= 9000;
    if (!valid) {
        std::fprintf(stderr,
                     "usage: bench_paste LINES SPEED...\n"
                     "  LINES  lines of the BASIC listing pasted (200: the listing of the README's figures)\n"
                     "  SPEED  processor speed in thousandths of 1 MHz, 100 to 9000 (100 is 10 %%, 1000 the\n"
                     "         nominal speed, 9000 is 900 %%)\n"
                     "Each speed: the listing pasted as the window does and as kavrel-headless --type does,\n"
                     "in emulated seconds to BASIC's next wait for a key and characters a second, each\n"
                     "checked through LLIST on the printer.\n" KAVREL_VERSION_LINE);
        return 2;
    }
    HeadlessConfig config;
    config.frame_skip = 64;  // the timing is emulated: drawing only costs host time
    const std::string folder = start_scratch_machine(config);
    if (folder.empty())
        return 1;
    headless_run_frames(boot_frames);
    int status = 0;
    if (!type_and_wait("0")) {
        std::fprintf(stderr, "bench_paste: BASIC does not wait for a key after the start screen's 0\n");
        status = 1;
    }
    const std::string text = listing(lines);
    std::string expected;
    for (char c : text)
        if (c != '\r')
            expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::size_t characters = 0;  // CR LF is one ENT
    for (std::size_t i = 0; i < text.size(); ++i)
        characters += !(text[i] == '\n' && i > 0 && text[i - 1] == '\r');

    std::printf("A %d-line listing, %zu characters (an ENT ends each line), pasted at the BASIC prompt;\n"
                "emulated seconds to BASIC's next wait for a key, characters a second of emulated time:\n",
                lines, characters);
    std::printf("speed   path      seconds  chars/s  stored as typed\n");
    for (int speed : speeds) {
        for (bool window : {true, false}) {
            if (status != 0)
                break;
            settings.cpu_speed = 1000;
            if (!type_and_wait("NEW\nCLS\n")) {
                std::fprintf(stderr, "bench_paste: NEW and CLS were not taken\n");
                status = 1;
                break;
            }
            settings.cpu_speed = speed;
            const double seconds = timed_paste(text, window);
            settings.cpu_speed = 1000;
            const bool listed = seconds >= 0 && type_and_wait("LLIST\n");
            const std::string got = listed ? printed() : std::string();
            const bool same = listed && got == expected;
            if (!same && std::getenv("PASTE_BENCH_DUMP")) {
                std::ofstream(std::string(std::getenv("PASTE_BENCH_DUMP")) + ".got", std::ios::binary) << got;
                std::ofstream(std::string(std::getenv("PASTE_BENCH_DUMP")) + ".expected", std::ios::binary) << expected;
            }
            if (!same)
                status = 1;
            std::printf("%4d %%  %-8s  %7.2f  %7.0f  %s\n", speed / 10, window ? "window" : "headless", seconds,
                        seconds > 0 ? static_cast<double>(characters) / seconds : 0.0,
                        seconds < 0 ? "not typed" : same ? "yes" : "NO");
            std::fflush(stdout);
        }
    }
    if (status != 0) {
        std::fprintf(stderr, "bench_paste: the screen:\n");
        std::fputs(screen_text(true).c_str(), stderr);
    }
    headless_stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
