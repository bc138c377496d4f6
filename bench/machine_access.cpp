// Throughput of the address decoder: machine_read and machine_write over a
// mix of addresses in every window, as a program's accesses spread.
//   bench_machine_access MILLIONS
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kavrel_version.h"
#include "machine/memory_map.h"

int main(int argc, char** argv)
{
    const long long millions = argc == 2 ? std::atoll(argv[1]) : 0;
    if (millions <= 0) {
        std::fprintf(stderr,
                     "usage: bench_machine_access MILLIONS\n"
                     "  MILLIONS  million accesses to time, one write then three reads of each address (200 is a few seconds)\n"
                     KAVREL_VERSION_LINE);
        return 2;
    }
    io_registers.fill(0);
    io_registers[io_index(0xE7C9)] = 0x0F;
    io_registers[io_index(0xE7E6)] = 0x63;  // writable RAM in the cartridge window
    remap_video_window();
    remap_data_window();
    remap_cartridge_window();

    // Addresses spread over the windows (the I/O page excepted: it is the
    // slow path by design and rare in real programs).
    uint16_t addresses[256];
    uint32_t seed = 12345;
    for (uint16_t& a : addresses) {
        seed = seed * 1103515245u + 12345u;
        a = static_cast<uint16_t>(seed >> 16);
        if ((a & 0xFFC0) == 0xE7C0)
            a = static_cast<uint16_t>(a - 0x0100);
    }

    const long long total = millions * 1000000;
    uint32_t sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0; i < total; ++i) {
        const uint16_t a = addresses[(i >> 2) & 255];  // written once, then read three times
        if (i & 3)
            sum += machine_read(a);
        else
            machine_write(a, static_cast<uint8_t>(i));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lld M accesses in %.3f s: %.1f M accesses/s (checksum %u)\n", millions, seconds,
                static_cast<double>(total) / seconds / 1e6, sum);
    return 0;
}
