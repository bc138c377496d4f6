// Processor benchmark: the workload of cpu_workload.asm run through cpu_step
// over a flat 64 KB RAM whose hooks are called through mem_read/mem_write,
// for a few seconds. Prints the emulated clock (cycles per second) and the
// instructions per second.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "cpu6809/cpu.h"

extern const unsigned char cpu_workload[];
extern const std::size_t cpu_workload_size;

namespace {

uint8_t ram[0x10000];

uint8_t ram_read(uint16_t address) { return ram[address]; }
void ram_write(uint16_t address, uint8_t value) { ram[address] = value; }

uint16_t ram_word(uint16_t address) { return static_cast<uint16_t>(ram[address] << 8 | ram[address + 1]); }

}  // namespace

int main() {
    // The image starts at $1000, its entry point (see cpu_workload.asm).
    for (std::size_t i = 0; i < cpu_workload_size; ++i) ram[0x1000 + i] = cpu_workload[i];
    cpu_init();
    mem_read = ram_read;
    mem_write = ram_write;
    cpu.PC = 0x1000;

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    uint64_t cycles = 0, instructions = 0;
    double seconds = 0;
    while (seconds < 3.0) {
        for (int i = 0; i < 1000000; ++i) {
            int c = cpu_step();
            if (c < 0) {
                std::fprintf(stderr, "cpu bench: trap %X at $%04X\n", -c, cpu.PC);
                return 1;
            }
            cycles += static_cast<uint64_t>(c);
        }
        instructions += 1000000;
        seconds = std::chrono::duration<double>(clock::now() - start).count();
    }

    // The workload's own results, so that a broken run does not go unnoticed.
    const unsigned primes = ram_word(0x2005), passes = ram_word(0x2009);
    if (primes != 172) {
        std::fprintf(stderr, "cpu bench: the sieve found %u primes below 1024, not 172\n", primes);
        return 1;
    }
    std::printf("cpu: %.1f emulated MHz, %.1f million instructions/s (%.2f cycles per instruction, %u passes, %.1f s)\n",
                static_cast<double>(cycles) / seconds / 1e6, static_cast<double>(instructions) / seconds / 1e6,
                static_cast<double>(cycles) / static_cast<double>(instructions), passes, seconds);
    return 0;
}
