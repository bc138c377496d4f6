/*
 * Puts plain global arrays behind the processor's memory hooks and replaces the tape's stop
 * handler, so a test can dispatch a service and then inspect what it wrote or reported. Writes
 * made through mem_write are logged in service_writes; set_word and set_disk_request store
 * straight into service_memory and leave no entry. SetUp must run before a service is used, and
 * TearDown lets go of the media and the printer file before it gives up the scratch directory.
 */
#include "service_fixture.h"

#include <fstream>
#include <random>

#include <stdlib.h>

#include "services/disk.h"
#include "services/printer.h"
#include "services/tape.h"
#include "machine/machine_settings.h"

std::array<uint8_t, 65536> service_memory{};
std::vector<MemoryWrite> service_writes;
std::vector<int> tape_messages;

namespace {

uint8_t service_read(uint16_t address) { return service_memory[address]; }

void service_write(uint16_t address, uint8_t value)
{
    service_memory[address] = value;
    service_writes.push_back({address, value});
}

void record_tape_stop(int message) { tape_messages.push_back(message); }

}  // namespace

void install_service_memory()
{
    service_memory.fill(0);
    service_writes.clear();
    mem_read = service_read;
    mem_write = service_write;
}

// High byte first, as the 6809 stores words: 0x1234 at 0x2000 puts 0x12 there and 0x34 at 0x2001.
// At 0xFFFF the low byte wraps to address 0.
void set_word(uint16_t address, uint16_t value)
{
    service_memory[address] = static_cast<uint8_t>(value >> 8);
    service_memory[static_cast<uint16_t>(address + 1)] = static_cast<uint8_t>(value);
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path)
{
    // Opening at the end makes tellg give the size. A file that cannot be opened gives an empty
    // vector, as the seek and the read then do nothing.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> pattern_bytes(std::size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    // Four bytes per draw, low byte first: n = 10 takes three draws and uses two bytes of the
    // last.
    for (std::size_t i = 0; i < n; i += 4) {
        const uint32_t r = random();
        for (std::size_t k = 0; k < 4 && i + k < n; ++k)
            bytes[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
    return bytes;
}

void ServiceTest::SetUp()
{
    scratch.emplace("kavrel-services");
    directory = scratch->path();
    // A fatal failure here keeps the test body from running.
    ASSERT_FALSE(directory.empty());
    std::filesystem::create_directory(directory / "software");
    install_service_memory();
    cpu = CpuState{};
    settings = Settings{};
    tape_messages.clear();
    tape_stop = record_tape_stop;
}

void ServiceTest::TearDown()
{
    open_disk("");
    open_tape("");
    close_printer_file();
    tape_stop = reset_and_show_message;
    scratch.reset();
}

void ServiceTest::set_disk_request(int unit, int track, int sector, uint16_t buffer, int track_high)
{
    service_memory[disk_unit_address] = static_cast<uint8_t>(unit);
    service_memory[disk_track_high_address] = static_cast<uint8_t>(track_high);
    service_memory[disk_track_address] = static_cast<uint8_t>(track);
    service_memory[disk_sector_address] = static_cast<uint8_t>(sector);
    set_word(disk_buffer_address, buffer);
}
