// The settings file: any bytes load into settings within their ranges and
// saved layouts of valid values; what is saved loads back the same.
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz_support.h"
#include "machine/keyboard.h"
#include "shell/host_keys.h"
#include "shell/settings.h"

namespace {

std::vector<int32_t> fields()
{
    return {settings.language,     settings.cpu_speed,          settings.window_width,
            settings.window_height, settings.frame_skip,         settings.tape_write_protect,
            settings.disk_write_protect, settings.joystick_priority};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Room for a save after the input; fmemopen works on this copy.
    std::vector<uint8_t> buffer(data, data + size);
    buffer.resize(size + settings_header_size + 1);
    std::FILE* file = fmemopen(buffer.data(), buffer.size(), "r+");
    FUZZ_CHECK(file != nullptr);
    load_settings_from(file, false);
    init_input_maps();
    FUZZ_CHECK(settings.language >= 0 && settings.language <= 1);
    FUZZ_CHECK(settings.cpu_speed >= 100 && settings.cpu_speed <= 9000);
    FUZZ_CHECK(settings.window_width >= 336 && settings.window_width <= 1344);
    FUZZ_CHECK(settings.window_height >= 216 && settings.window_height <= 864);
    FUZZ_CHECK(settings.frame_skip >= 1 && settings.frame_skip <= 64);
    for (int32_t flag : {settings.tape_write_protect, settings.disk_write_protect, settings.joystick_priority})
        FUZZ_CHECK(flag == 0 || flag == 1);
    for (uint8_t k : key_map)
        FUZZ_CHECK(k <= key_none);
    for (uint8_t j : joystick_map)
        FUZZ_CHECK(j <= joystick_function_none);

    // save, then load what was saved: the same settings
    const std::vector<int32_t> loaded = fields();
    std::vector<uint8_t> saved(settings_header_size + 600);
    std::FILE* out = fmemopen(saved.data(), saved.size(), "r+");
    FUZZ_CHECK(out != nullptr);
    std::fclose(settings_file);
    settings_file = out;
    save_settings();  // closes it
    FUZZ_CHECK(settings_file == nullptr);
    std::FILE* again = fmemopen(saved.data(), saved.size(), "r+");
    FUZZ_CHECK(again != nullptr);
    load_settings_from(again, true);
    FUZZ_CHECK(fields() == loaded);
    std::fclose(settings_file);
    settings_file = nullptr;
    return 0;
}
