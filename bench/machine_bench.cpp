// Machine benchmark: the open firmware booted headless, then a drawing
// loop, at the top speed setting with every frame drawn into the largest
// window. Prints the emulation speed as a multiple of real time.
#include <cstdio>
#include <filesystem>

#include <stdlib.h>

#include "cpu6809/cpu.h"
#include "tools/headless/headless.h"

extern const unsigned char machine_workload[];
extern const std::size_t machine_workload_size;

int main()
{
    // The machine's working directory (it creates kavrel.ini there).
    char folder[] = "/tmp/kavrel-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    HeadlessConfig config;
    config.working_directory = folder;
    config.width = 1344;
    config.height = 864;
    config.frame_skip = 1;
    config.cpu_speed = 9000;
    if (!headless_start(config))
        return 1;
    headless_run_frames(100);  // let the firmware boot

    // The workload image starts at $A000 (see machine_workload.asm).
    for (std::size_t i = 0; i < machine_workload_size; ++i)
        mem_write(static_cast<uint16_t>(0xA000 + i), machine_workload[i]);
    cpu.PC = 0xA000;

    const HeadlessTotals before = headless_totals();
    headless_run_frames(3000);
    const HeadlessTotals& after = headless_totals();
    const double seconds = after.seconds - before.seconds;
    const double megacycles = static_cast<double>(after.cycles - before.cycles) / 1e6;
    // Real time of the nominal 1 MHz machine: the top speed setting needs 9x.
    std::printf("machine: %lld frames in %.2f s: %.1fx real time of the 1 MHz machine "
                "(cpu_speed 9000, frame_skip 1, 1344x864)\n",
                after.frames - before.frames, seconds, megacycles / seconds);
    headless_stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
