/*
 * Keeps the host calls in one replaceable table, constant-initialised so that its entries are
 * callable even during program start-up.
 */
#include "machine/host.h"

namespace {

void ignore_frame(bool) {}
void ignore() {}
void ignore_message(int) {}
uint32_t opaque_pixel(uint32_t rgb) { return 0xFF000000u | rgb; }

constexpr MachineHost idle_host = {ignore_frame, ignore, ignore_message, ignore, opaque_pixel};

}  // namespace

MachineHost machine_host = idle_host;

void reset_machine_host() { machine_host = idle_host; }
