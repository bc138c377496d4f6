// The headless runner's --type text (the typing the window's paste uses):
// any bytes plan emulated key events that are each pressed, then released,
// in order; that are all keys of the TO9+ keyboard; and that give every
// character the keyboard can type a press.
#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>

#include "machine/keyboard.h"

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
    std::map<int, long long> held;  // key -> frame of its press
    long long last_frame = 0;
    std::size_t presses = 0;
    for (const HeadlessKeyEvent& e : plan) {
        FUZZ_CHECK(e.key >= 0 && e.key < emulated_key_count);
        FUZZ_CHECK(e.frame >= 0);
        const int key = e.key;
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
    // In ASCII text each character with a key gives at least one press, at
    // most three (caps lock, shift, the key), CR LF being one line end; one
    // without gives none. (Other bytes may make UTF-8 characters.)
    std::size_t typeable = 0;
    bool ascii = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        ascii = ascii && c < 0x80;
        if (c == '\n' && i > 0 && text[i - 1] == '\r')
            continue;
        typeable += has_key[c];
    }
    if (ascii) {
        FUZZ_CHECK(presses >= typeable);
        FUZZ_CHECK(presses <= 3 * typeable);
    }
    return 0;
}
