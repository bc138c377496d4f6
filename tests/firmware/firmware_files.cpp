/*
 * Reads the built ROM images and symbol listings from disk for the tests and cuts single banks out
 * of the images. Image files are read again at each request, while a symbol table is parsed at its
 * first lookup and kept until the test program ends. A bank that the image is too short to hold
 * comes back as zeros of full length, so callers can index it without a size check.
 */
#include "firmware_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

std::vector<uint8_t> firmware_file(const std::string& name)
{
    std::ifstream in(std::string(KAVREL_BINARY_DIR) + "/firmware/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::map<std::string, uint16_t> firmware_symbols(const std::string& bank)
{
    std::map<std::string, uint16_t> symbols;
    std::ifstream in(std::string(KAVREL_BINARY_DIR) + "/firmware/" + bank + ".sym");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, equ, value;
        // "putc EQU $E123" gives symbols["putc"] = 0xE123; lines of another shape are skipped, and
        // a repeated name takes the later value. The size test ensures something follows the '$',
        // since stoul throws on an empty string.
        if (words >> name >> equ >> value && equ == "EQU" && value.size() > 1 && value[0] == '$')
            symbols[name] = static_cast<uint16_t>(std::stoul(value.substr(1), nullptr, 16));
    }
    return symbols;
}

uint16_t firmware_symbol(const std::string& bank, const std::string& name)
{
    static std::map<std::string, std::map<std::string, uint16_t>> tables;
    auto table = tables.find(bank);
    if (table == tables.end())
        table = tables.emplace(bank, firmware_symbols(bank)).first;
    const auto symbol = table->second.find(name);
    if (symbol == table->second.end()) {
        // ADD_FAILURE marks the test failed but does not stop it, so the caller carries on with 0.
        ADD_FAILURE() << bank << " has no symbol " << name;
        return 0;
    }
    return symbol->second;
}

namespace {

std::vector<uint8_t> slice(const std::vector<uint8_t>& image, std::size_t offset, std::size_t size)
{
    // Bank 1 of the monitor needs 0x2000 + 0x2000 = 16384 bytes, exactly the whole image.
    if (image.size() < offset + size)
        return std::vector<uint8_t>(size, 0);
    return std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(offset),
                                image.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

}  // namespace

std::vector<uint8_t> internal_bank(int bank)
{
    return slice(firmware_file("internal.rom"), static_cast<std::size_t>(bank) * 0x4000, 0x4000);
}

std::vector<uint8_t> monitor_bank(int bank)
{
    return slice(firmware_file("monitor.rom"), static_cast<std::size_t>(bank) * 0x2000, 0x2000);
}
