/*
 * Drives the web machine from a text script with one step a line: a verb, a space and the rest of
 * the line as its argument. run_machine_script cuts out the lines and run_step carries each one
 * out, returning "" or the problem. The first problem ends the script, and the steps before it
 * keep their effect. "type" only queues its text, so a "frames" or "typed" step has to follow for
 * the machine to take it in.
 */
#include "web/machine_script.h"

#include <array>
#include <cstdlib>
#include <string>

#include "machine/machine_settings.h"
#include "machine/run_loop.h"
#include "services/media.h"
#include "shell/common/text_typing.h"
#include "web/web_machine.h"

namespace {

bool parse_number(std::string_view text, long long& value)
{
    // strtoll needs a terminated string, which a view into the script is not. The number must
    // reach the end of the text: "12x" fails, and so does an empty text.
    const std::string copy(text);
    char* end = nullptr;
    value = std::strtoll(copy.c_str(), &end, 10);
    return !copy.empty() && *end == '\0';
}

// A step ends with its line, so a line break inside a text is written as \n and a backslash as \\.
// Any other backslash stays as it is, also one at the very end.
std::string unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out += text[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void run_frames(long long frames)
{
    std::array<uint8_t, audio_buffer_samples> samples{};
    // Whole buffers are run and their sound is dropped, so the count may end past the target. Zero
    // or fewer frames run nothing.
    const long long target = web_frames() + frames;
    while (web_frames() < target)
        web_run_samples(samples.data(), audio_buffer_samples);
}

std::string run_step(std::string_view verb, std::string_view argument)
{
    long long number = 0;
    // A verb that needs a number but has none matches no branch below, so "frames x" ends as an
    // unknown step.
    const bool numeric = parse_number(argument, number);
    if (verb == "power-on") {
        // "1 0" gives language 1 and date 0.
        const std::size_t space = argument.find(' ');
        long long language = 0;
        long long date = 0;
        if (space == std::string_view::npos || !parse_number(argument.substr(0, space), language) ||
            !parse_number(argument.substr(space + 1), date))
            return "power-on needs a language and a date";
        web_power_on(static_cast<int>(language), static_cast<std::time_t>(date));
    } else if (verb == "frames" && numeric) {
        run_frames(number);
    } else if (verb == "type") {
        text_typing_queue(unescape(argument));
    } else if (verb == "typed" && numeric) {
        // The number is a limit: the wait ends as soon as the queue is done.
        for (long long n = 0; n < number && text_typing_active(); ++n)
            run_frames(1);
        if (text_typing_active())
            return "the text was not typed within " + std::string(argument) + " frames";
    } else if (verb == "tape" || verb == "disk" || verb == "cartridge") {
        const std::string name(argument);
        if (verb == "tape")
            open_tape(name.c_str());
        else if (verb == "disk")
            open_disk(name.c_str());
        else
            load_cartridge(name.c_str());
    } else if (verb == "protect" && numeric) {
        settings.tape_write_protect = number != 0;
        settings.disk_write_protect = number != 0;
        keep_read_only_media_protected();
    } else if (verb == "speed" && numeric) {
        // Ten times the percentage the settings page shows: 1000 is 100 %.
        settings.cpu_speed = static_cast<int32_t>(number);
    } else if (verb == "frame-skip" && numeric) {
        settings.frame_skip = static_cast<int32_t>(number);
    } else {
        return "unknown step: " + std::string(verb) + " " + std::string(argument);
    }
    return "";
}

}  // namespace

std::string run_machine_script(std::string_view script)
{
    while (!script.empty()) {
        const std::size_t end = script.find('\n');
        std::string_view line = script.substr(0, end);
        // Without a final line break the last line takes all that is left, and the empty view ends
        // the loop.
        script = end == std::string_view::npos ? std::string_view{} : script.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        // Only the first space divides, so an argument may hold spaces itself.
        const std::size_t space = line.find(' ');
        const std::string_view verb = line.substr(0, space);
        const std::string_view argument = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
        std::string problem = run_step(verb, argument);
        if (!problem.empty())
            return problem;
    }
    return "";
}
