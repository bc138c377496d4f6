// Processor benchmark: the workload of cpu_workload.asm over a flat 64 KB
// RAM, for a few seconds each way:
//   - as the machine runs it: runs of instructions (cpu_run) over memory
//     pages that the processor reads and writes itself;
//   - one cpu_step at a time with every access through the mem_read and
//     mem_write hooks (how every access went before the memory pages).
// Prints the emulated clock (cycles per second) and the instructions per
// second of each.
//   bench_cpu SECONDS [runs|steps: one way only]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpu6809/cpu.h"
#include "kavrel_version.h"

extern const unsigned char cpu_workload[];
extern const std::size_t cpu_workload_size;

namespace {

uint8_t ram[0x10000];

uint8_t ram_read(uint16_t address) { return ram[address]; }
void ram_write(uint16_t address, uint8_t value) { ram[address] = value; }

uint16_t ram_word(uint16_t address) { return static_cast<uint16_t>(ram[address] << 8 | ram[address + 1]); }

// The workload counts its passes here, and leaves the sieve's count.
constexpr uint16_t passes_address = 0x2009;
constexpr uint16_t primes_address = 0x2005;

void load_workload()
{
    // The image starts at $1000, its entry point (see cpu_workload.asm).
    for (std::size_t i = 0; i < sizeof ram; ++i) ram[i] = 0;
    for (std::size_t i = 0; i < cpu_workload_size; ++i) ram[0x1000 + i] = cpu_workload[i];
    cpu_init();
    mem_read = ram_read;
    mem_write = ram_write;
    cpu.PC = 0x1000;
}

void use_memory_pages(bool direct)
{
    memory_pages = MemoryPages{};
    memory_pages.read_hook = ram_read;
    memory_pages.write_hook = ram_write;
    for (int page = 0; direct && page < memory_page_count; ++page)
        map_memory_page(memory_pages, page, ram + page * memory_page_size, ram + page * memory_page_size);
}

bool check_results()
{
    const unsigned primes = ram_word(primes_address);
    if (primes != 172) {
        std::fprintf(stderr, "cpu bench: the sieve found %u primes below 1024, not 172\n", primes);
        return false;
    }
    return true;
}

struct Measure {
    double seconds = 0;
    uint64_t cycles = 0;
    uint64_t instructions = 0;
    unsigned passes = 0;
};

// One cpu_step at a time through the hooks: counts the instructions.
bool run_steps(double limit, Measure& m)
{
    load_workload();
    use_memory_pages(false);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    while (m.seconds < limit) {
        for (int i = 0; i < 1000000; ++i) {
            const int c = cpu_step();
            if (c < 0) {
                std::fprintf(stderr, "cpu bench: trap %X at $%04X\n", -c, cpu.PC);
                return false;
            }
            m.cycles += static_cast<uint64_t>(c);
        }
        m.instructions += 1000000;
        m.seconds = std::chrono::duration<double>(clock::now() - start).count();
    }
    m.passes = ram_word(passes_address);
    return check_results();
}

// Runs of instructions over the memory pages; the instructions are counted
// from the passes made, at the stepped way's instructions per pass.
bool run_runs(double limit, double instructions_per_pass, Measure& m)
{
    load_workload();
    use_memory_pages(true);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    while (m.seconds < limit) {
        for (int i = 0; i < 100; ++i) {
            m.cycles += static_cast<uint64_t>(cpu_run(100000));
            if (cpu_run_state.trap != 0) {
                std::fprintf(stderr, "cpu bench: trap %X at $%04X\n", -cpu_run_state.trap, cpu.PC);
                return false;
            }
        }
        m.seconds = std::chrono::duration<double>(clock::now() - start).count();
    }
    m.passes = ram_word(passes_address);
    m.instructions = static_cast<uint64_t>(m.passes * instructions_per_pass);
    return check_results();
}

void print(const char* way, const Measure& m)
{
    std::printf("cpu, %s: %.1f emulated MHz, %.1f million instructions/s (%u passes, %.1f s)\n", way,
                static_cast<double>(m.cycles) / m.seconds / 1e6,
                static_cast<double>(m.instructions) / m.seconds / 1e6, m.passes, m.seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0;
    const std::string only = argc > 2 ? argv[2] : "";
    if (!(seconds > 0) || argc > 3 || (only != "" && only != "runs" && only != "steps")) {
        std::fprintf(stderr,
                     "usage: bench_cpu SECONDS [runs|steps]\n"
                     "  SECONDS  how long each way of running is measured (the README's figures: 3)\n"
                     "  runs     only runs of instructions over memory pages, as the machine runs them\n"
                     "  steps    only one step at a time, every access through the hooks\n" KAVREL_VERSION_LINE);
        return 2;
    }
    Measure steps;
    // The instructions of a pass are counted by the stepped way: a short
    // one when only the runs are measured.
    if (!run_steps(only == "runs" ? 0.01 : seconds, steps))
        return 1;
    if (steps.passes == 0) {
        std::fprintf(stderr, "cpu bench: not one pass in %.1f s\n", steps.seconds);
        return 1;
    }
    // Whole passes: the instructions stepped up to the end of the last one.
    const double per_pass = static_cast<double>(steps.instructions) / steps.passes;
    Measure runs;
    if (only != "steps" && !run_runs(seconds, per_pass, runs))
        return 1;
    if (only != "steps")
        print("runs over memory pages", runs);
    if (only != "runs")
        print("one step at a time through the hooks", steps);
    std::printf("(%.2f cycles per instruction)\n", static_cast<double>(steps.cycles) / steps.instructions);
    return 0;
}
