// kavrel-headless: powers the machine on as the program does and runs
// emulated frames as fast as it can, with SDL's dummy drivers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kavrel_version.h"
#include "machine/run_loop.h"
#include "services/media.h"
#include "shell/app.h"
#include "shell/common/text_typing.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "tools/headless/headless.h"
#include "tools/headless/screen_text.h"
#include "ui/status_bar.h"
#include "shell/audio.h"

namespace {

// The adjacent pieces join into one string, so KAVREL_VERSION_LINE has to expand to a string
// literal. The defaults quoted here (100 frames, typing from frame 0) repeat the initial values in
// main and must change with them.
const char usage_text[] =
    "usage: kavrel-headless [options]\n"
    "  --frames N        frames to run (default 100)\n"
    "  --type TEXT       type TEXT (UTF-8) on the emulated keyboard (\\n is ENT)\n"
    "  --type-file FILE  type the text of FILE (a line break is ENT), as fast as\n"
    "                    the firmware takes the keys; characters the keyboard\n"
    "                    cannot type are skipped and named on the error output\n"
    "  --type-at F       start typing at frame F (default 0)\n"
    "  --tape NAME       put the tape software/NAME in the recorder\n"
    "  --disk NAME       put the disk software/NAME in the drive\n"
    "  --cartridge NAME  plug in the memo cartridge software/NAME\n"
    "  --unprotect       open the tape and the disk writable (a file the host\n"
    "                    marks read-only stays write-protected, with a warning)\n"
    "  --size WxH        picture size in host pixels\n"
    "  --frame-skip N    draw one frame in N\n"
    "  --speed S         processor speed in thousandths of 1 MHz\n"
    "  --cwd DIR         the machine's folder (default: the folder the tool is\n"
    "                    started in): software/ with the media NAMEs, roms/,\n"
    "                    kavrel.ini, kavrel-printer.txt\n"
    "  --shot FILE       save the window after the last frame (FILE.png as PNG,\n"
    "                    else BMP)\n"
    "  --load-state FILE put the machine in the state of a snapshot file before\n"
    "                    the first frame (its media are opened by name)\n"
    "  --save-state FILE save a snapshot file of the machine after the last frame\n"
    "  --sound FILE      write the sound samples of the run to FILE (unsigned\n"
    "                    8-bit, mono, 22050 a second, no header)\n"
    "  --screen-text     after the run, print the 40 x 25 text screen as 25\n"
    "                    lines, read through the open firmware's font (a cell\n"
    "                    that shows no character of it prints as ?)\n"
    "Texts are typed in the order given, --type and --type-file alike.\n"
    "A relative FILE (and DIR) is taken from the folder the tool is started in,\n"
    "whatever --cwd says; a NAME is a file of software/ in the machine's folder.\n"
    KAVREL_VERSION_LINE;

void usage() { std::fputs(usage_text, stderr); }

// Meant to be called only once the status is known to differ from restored: the default case takes
// every status not named here, so a success would also read as damaged.
const char* snapshot_refusal(SnapshotStatus status)
{
    switch (status) {
    case SnapshotStatus::unreadable: return "cannot read it";
    case SnapshotStatus::newer_version: return "written by a newer version of the format; refused";
    case SnapshotStatus::other_firmware: return "taken with other firmware; refused";
    default: return "not a snapshot, cut short or damaged; refused";
    }
}

// A FILE of the command line, taken from the folder the tool was started in
// (before --cwd moves it): its text as given, for messages, and its path.
struct HostFile {
    std::string given;
    std::string path;
    bool empty() const { return given.empty(); }
};

// Must run before headless_start, which may change the working folder that absolute() resolves
// against: started in /home/me, "a.png" becomes /home/me/a.png and keeps that meaning under --cwd.
HostFile host_file(const char* value)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(value, error);
    // An empty value stays empty in both members, so empty() then reads as if the option had not
    // been given. When the path cannot be resolved, it is kept as typed.
    return {value, error || !*value ? std::string(value) : absolute.string()};
}

// Takes the text only if a number was read and nothing follows it: "12x" stops at the x and ""
// leaves end at text, so both fail. A sign is accepted, so callers check the range themselves. An
// overflowing number is clamped to the limits of long long, which the bounds of --speed and
// --frame-skip then refuse. The value is overwritten even on failure.
bool parse_int(const char* text, long long& value)
{
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0';
}

// "\n" in the argument stands for ENT.
std::string unescape(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        // A backslash before anything but n is kept as it is; one at the very end is compared with
        // the terminating zero and kept too.
        if (p[0] == '\\' && p[1] == 'n') {
            out += '\n';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// A text file as typed: CR LF and lone CR line breaks become '\n'.
bool read_text_file(const char* path, std::string& text)
{
    // Binary mode keeps the host from translating line ends before the loop below sees them. The
    // result is appended to text, which may already hold earlier --type and --type-file texts.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            text += '\n';
            // Steps over the LF of a CR LF pair so that it counts as one line break: "A", CR, LF,
            // "B", CR, "C" becomes "A\nB\nC". The bound matters when CR is the last byte.
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            text += bytes[i];
        }
    }
    return true;
}

// These values index media, media_option and media_open and are passed to media_refusal and
// medium_read_only, so their order must match in all of them. The last one is both the array size
// and the mark for "not a media option".
enum MediaKind { media_tape = 0, media_disk = 1, media_cartridge = 2, media_kinds = 3 };
const char* const media_option[media_kinds] = {"--tape", "--disk", "--cartridge"};

const std::string& loaded_name(int kind)
{
    return kind == media_tape ? tape_name : kind == media_disk ? disk_name : cartridge_name;
}

}  // namespace

int main(int argc, char** argv)
{
    // The exit status is 2 for a command line that cannot be used, 1 when a file, folder, medium
    // or snapshot fails, and 0 otherwise.
    if (argc < 2) {
        usage();
        return 2;
    }
    HeadlessConfig config;
    long long frames = 100;
    long long type_at = 0;
    std::string text;
    HostFile shot;
    HostFile load_state;
    HostFile save_state;
    HostFile sound;
    std::string media[media_kinds];
    bool screen = false;
    bool unprotect = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        // Options without a value are dealt with before the check below, which would otherwise
        // reject them in last place or let them swallow the next argument.
        if (option == "--screen-text") {
            screen = true;
            continue;
        }
        if (option == "--unprotect") {
            unprotect = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "kavrel-headless: %s needs a value\n", option.c_str());
            usage();
            return 2;
        }
        // The next argument is taken whatever it looks like: "--type --help" types the text
        // "--help".
        const char* value = argv[++i];
        long long number = 0;
        bool ok = true;
        int kind = media_kinds;
        for (int k = 0; k < media_kinds; ++k)
            if (option == media_option[k])
                kind = k;
        if (kind < media_kinds) {
            media[kind] = value;
            // An empty name is refused because an empty entry later means that no medium was asked
            // for. When an option is repeated, the last name wins.
            ok = !media[kind].empty();
        } else if (option == "--frames") {
            ok = parse_int(value, frames) && frames >= 0;
        } else if (option == "--type") {
            text += unescape(value);
        } else if (option == "--type-file") {
            // Read at once, while the starting folder is still current, and appended in place,
            // which keeps the texts in command-line order.
            if (!read_text_file(value, text)) {
                std::fprintf(stderr, "kavrel-headless: cannot read %s\n", value);
                return 1;
            }
        } else if (option == "--type-at") {
            ok = parse_int(value, type_at) && type_at >= 0;
        } else if (option == "--size") {
            ok = std::sscanf(value, "%dx%d", &config.width, &config.height) == 2 && config.width > 0 && config.height > 0;
        } else if (option == "--frame-skip") {
            // Zero is refused here because in the configuration it means "keep the settings file's
            // value"; the same holds for the speed below.
            ok = parse_int(value, number) && number >= 1 && number <= 64;
            config.frame_skip = static_cast<int>(number);
        } else if (option == "--speed") {
            // From 0.1 to 9 MHz, with 1000 as the nominal 1 MHz.
            ok = parse_int(value, number) && number >= 100 && number <= 9000;
            config.cpu_speed = static_cast<int>(number);
        } else if (option == "--cwd") {
            config.working_directory = value;
        } else if (option == "--shot") {
            shot = host_file(value);
        } else if (option == "--load-state") {
            load_state = host_file(value);
        } else if (option == "--save-state") {
            save_state = host_file(value);
        } else if (option == "--sound") {
            sound = host_file(value);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "kavrel-headless: bad option %s %s\n", option.c_str(), value);
            usage();
            return 2;
        }
    }

    // False comes only from the change of folder, which precedes the start of the machine, so
    // there is nothing to stop on this path.
    if (!headless_start(config)) {
        std::fprintf(stderr, "kavrel-headless: cannot enter %s\n", config.working_directory.c_str());
        return 1;
    }
    int status = 0;
    {
        // Held while the settings and media change, and released at the end of this block, before
        // headless_load_state takes a lock of its own.
        EmulationLock lock;
        // Tapes and disks are write-protected unless --unprotect is given,
        // whatever the working folder's settings file says: a run writes no
        // image it was not told it may.
        settings.tape_write_protect = unprotect ? 0 : 1;
        settings.disk_write_protect = unprotect ? 0 : 1;
        // A medium that fails does not end the loop, so one run reports the problems of all three;
        // the status stops the program further down.
        for (int kind = 0; kind < media_kinds; ++kind) {
            if (media[kind].empty())
                continue;
            // Refused as the window refuses it, with the message's English text.
            if (const int refusal = media_refusal(kind, media[kind].c_str())) {
                std::fprintf(stderr, "kavrel-headless: %s/%s: %s\n", media_folder, media[kind].c_str(),
                             MessageTable[messages_per_language + refusal]);
                status = 1;
                continue;
            }
            if (media_open[kind])
                media_open[kind](media[kind].c_str());
            // Success is judged by the name now loaded, which also catches a kind that has no
            // opening function.
            if (loaded_name(kind) != media[kind]) {
                std::fprintf(stderr, "kavrel-headless: cannot open %s/%s\n", media_folder, media[kind].c_str());
                status = 1;
            }
            else if (unprotect && medium_read_only(kind))
                std::fprintf(stderr, "kavrel-headless: %s/%s is read-only: it stays write-protected\n", media_folder,
                             media[kind].c_str());
        }
    }
    if (status == 0 && !load_state.empty()) {
        const SnapshotRestore restored = headless_load_state(load_state.path);
        if (restored.status != SnapshotStatus::restored) {
            std::fprintf(stderr, "kavrel-headless: %s: %s\n", load_state.given.c_str(), snapshot_refusal(restored.status));
            status = 1;
        }
        // A missing medium is only a warning: the status is untouched and the run goes on.
        for (const std::string& medium : restored.missing_media)
            std::fprintf(stderr, "kavrel-headless: %s/%s not found, its drive is left empty\n", media_folder,
                         medium.c_str());
    }
    if (status != 0) {
        headless_stop();
        return status;
    }
    // The bar shows the names of what was loaded, as the window does.
    redraw_status_bar();
    // The recorder keeps a pointer to this vector, which therefore has to outlive the run. It
    // grows by one byte a sample, about 1.3 MB for a minute of emulated sound.
    std::vector<uint8_t> samples;
    if (!sound.empty())
        headless_record_sound(&samples);
    if (!text.empty()) {
        // A character the TO9+ keyboard cannot type is skipped, never silently.
        std::size_t count = 0;
        const std::u32string skipped = untypable_characters(text, &count);
        if (count > 0)
            std::fprintf(stderr, "kavrel-headless: %zu character%s skipped, which the TO9+ keyboard cannot type: %s\n",
                         count, count == 1 ? "" : "s", named_characters(skipped, false).c_str());
        // This only queues the text; the typing happens during the run. Frames count from
        // headless_start, even after --load-state, so --type-at 200 with the default 100 frames
        // types nothing.
        headless_type(text, type_at);
    }
    headless_run_frames(frames);
    // Detaches the recorder, so that samples stays as the run left it.
    headless_record_sound(nullptr);
    const HeadlessTotals& totals = headless_totals();
    // The first ratio comes from samples, the second from cycles: 44100 samples in half a second
    // of host time, at 22050 a second, give 4.00x, and 2,000,000 cycles in that time also give
    // 4.00x. With --frames 0 both print as 0.00.
    std::printf("cycles=%lld frames=%lld speed=%.2fx real time (%.2fx the nominal 1 MHz)\n", totals.cycles,
                totals.frames, totals.real_time_multiple(), totals.nominal_multiple());
    if (screen)
        std::fputs(screen_text(true).c_str(), stdout);
    // The outputs have to come before headless_stop, which drops the window surface. One that
    // fails sets the status but leaves the others to be tried.
    if (!shot.empty() && !headless_save_screenshot(shot.path)) {
        std::fprintf(stderr, "kavrel-headless: cannot write %s\n", shot.given.c_str());
        status = 1;
    }
    if (!save_state.empty() && !headless_save_state(save_state.path)) {
        std::fprintf(stderr, "kavrel-headless: cannot write %s\n", save_state.given.c_str());
        status = 1;
    }
    if (!sound.empty()) {
        std::ofstream out(sound.path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
        // A failed open or write leaves the stream in error, and flushing brings out errors still
        // hidden in its buffer, so this one test covers all three.
        if (!out.flush()) {
            std::fprintf(stderr, "kavrel-headless: cannot write %s\n", sound.given.c_str());
            status = 1;
        }
    }
    headless_stop();
    return status;
}
