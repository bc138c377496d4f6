#include "services/cartridge.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/memory_map.h"
#include "machine/reset.h"
#include "services/formats/cartridge.h"

int cartridge_image_refusal(const char* name)
{
    std::FILE* file = name && *name ? open_media_file(name) : nullptr;
    if (!file)
        return 0;
    std::vector<uint8_t> bank(cartridge_bank_size);
    bank.resize(std::fread(bank.data(), 1, bank.size(), file));
    std::fclose(file);
    CartridgeHeader header;
    std::string problem;
    return read_cartridge_header(bank, header, problem) && header.checksum_ok ? 0 : message_not_a_cartridge;
}

void load_cartridge(const char* name)
{
    if (!name || !*name) {
        rom_bank = 0;
        machine_reset();
        return;
    }
    std::FILE* file = open_media_file(name);
    if (!file) {
        // No cartridge: the port is empty, as at power-on, so that the
        // firmware does not start the bytes of the one unloaded.
        cartridge_name.clear();
        std::fill(cartridge_memory.begin(), cartridge_memory.end(), 0);
        rom_bank = 0;
        machine_reset();
        return;
    }
    cartridge_name = name;
    // A read error ends the copy early, as the end of the file does.
    std::fread(cartridge_memory.data(), 1, cartridge_memory.size(), file);
    std::fclose(file);
    // banks 0 to 2 as at power-on; the open firmware starts again in the
    // language it showed
    const int language = open_firmware_language();
    fill_ram_power_on_pattern(0x0000, 0xC000);
    if (language >= 0)
        write_language_patch(language);
    rom_bank = 0;
    machine_reset();
}

bool reload_cartridge_memory(const std::string& name)
{
    std::fill(cartridge_memory.begin(), cartridge_memory.end(), 0);
    std::FILE* file = name.empty() ? nullptr : open_media_file(name);
    if (!file) {
        cartridge_name.clear();
        return name.empty();
    }
    cartridge_name = name;
    std::fread(cartridge_memory.data(), 1, cartridge_memory.size(), file);
    std::fclose(file);
    return true;
}
