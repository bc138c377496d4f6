// The headless runner's --type text: any bytes plan key events that are
// each pressed, then released, in order; that never reach Escape (a reset)
// or Pause; and that give every character the keyboard can type a press.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>

#include "fuzz_support.h"
#include "tools/headless/headless.h"

namespace {

// Whether each byte, typed alone, gives a key press (the TO9+ keyboard has
// no key for some characters, such as '~').
std::array<bool, 256> has_key{};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FUZZ_CHECK(headless_start(HeadlessConfig{}));
    for (int c = 0; c < 256; ++c) {
        const char one = static_cast<char>(c);
        for (const HeadlessKeyEvent& e : headless_typing_plan(std::string_view(&one, 1)))
            has_key[static_cast<std::size_t>(c)] = has_key[static_cast<std::size_t>(c)] || e.down;
    }
    // every printable character BASIC's programs use has its key
    for (unsigned char c : std::string_view("ABCZabcz0189 \"#$%&'()*+,-./:;<=>?@[]^_\n"))
        FUZZ_CHECK(has_key[c]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > 128)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<HeadlessKeyEvent> plan = headless_typing_plan(text);
    std::map<std::pair<int, int>, long long> held;  // key -> frame of its press
    long long last_frame = 0;
    std::size_t presses = 0;
    for (const HeadlessKeyEvent& e : plan) {
        FUZZ_CHECK(e.sym != SDLK_ESCAPE && e.sym != SDLK_PAUSE);
        FUZZ_CHECK(e.frame >= 0);
        const std::pair<int, int> key{e.sym, e.scancode};
        if (e.down) {
            FUZZ_CHECK(held.count(key) == 0);  // pressed again before its release
            held[key] = e.frame;
            ++presses;
            FUZZ_CHECK(e.frame >= last_frame);  // presses in the order of the text
            last_frame = e.frame;
        } else {
            FUZZ_CHECK(held.count(key) == 1);  // released without a press
            FUZZ_CHECK(e.frame >= held[key]);
            held.erase(key);
        }
    }
    FUZZ_CHECK(held.empty());  // nothing is left held
    // each character with a key gives at least one press, at most three
    // (caps lock, shift, the key); one without gives none
    std::size_t typeable = 0;
    for (unsigned char c : text)
        typeable += has_key[c];
    FUZZ_CHECK(presses >= typeable);
    FUZZ_CHECK(presses <= 3 * typeable);
    return 0;
}
