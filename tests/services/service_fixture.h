// Shared set-up of the service tests: a flat 64 KB memory behind the
// processor's hooks (with a log of writes), a fresh working directory with
// its media folder, and the services' state put back between tests.
#pragma once

#include <optional>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_directory.h"
#include "cpu6809/cpu.h"

struct MemoryWrite {
    uint16_t address;
    uint8_t value;
    bool operator==(const MemoryWrite&) const = default;
};

extern std::array<uint8_t, 65536> service_memory;
extern std::vector<MemoryWrite> service_writes;
extern std::vector<int> tape_messages;  // what the tape service stopped with

void install_service_memory();
void set_word(uint16_t address, uint16_t value);

std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// Bytes 0..n-1 of a repeatable pseudo-random stream.
std::vector<uint8_t> pattern_bytes(std::size_t n, uint32_t seed);

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Path of a file in the media folder.
    std::filesystem::path media(const std::string& name) const { return directory / "software" / name; }

    // Sets the disk work area: unit, track, sector, buffer address.
    void set_disk_request(int unit, int track, int sector, uint16_t buffer, int track_high = 0);

    std::filesystem::path directory;
    std::optional<ScratchDirectory> scratch;  // the working directory while the test runs
};
