// The 6809 processor: register set, memory hooks, the run of instructions
// and one-instruction steps, interrupt entries. One processor per process.
#pragma once

#include <array>
#include <cstdint>

// Condition code bits, bit 7 to bit 0.
enum : uint8_t {
    CC_E = 0x80,
    CC_F = 0x40,
    CC_H = 0x20,
    CC_I = 0x10,
    CC_N = 0x08,
    CC_Z = 0x04,
    CC_V = 0x02,
    CC_C = 0x01,
};

// High/low byte views of a 16-bit register.
constexpr uint8_t hi_byte(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
constexpr uint8_t lo_byte(uint16_t r) { return static_cast<uint8_t>(r); }
constexpr void set_hi_byte(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0x00FF) | (v << 8)); }
constexpr void set_lo_byte(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0xFF00) | v); }

struct CpuState {
    uint16_t PC = 0;
    uint16_t X = 0;
    uint16_t Y = 0;
    uint16_t U = 0;
    uint16_t S = 0;
    uint16_t D = 0;               // A is the high byte, B the low byte
    uint16_t direct_address = 0;  // DP is the high byte; the low byte is scratch
    uint16_t effective_address = 0;
    uint8_t CC = CC_I;
    // Cycles the last instruction took beyond its base count (indexed
    // addressing, bytes moved by a stack transfer, a taken long branch).
    int extra_cycles = 0;

    // The byte views. A/B share storage with D, DP with direct_address.
    constexpr uint8_t A() const { return hi_byte(D); }
    constexpr uint8_t B() const { return lo_byte(D); }
    constexpr uint8_t DP() const { return hi_byte(direct_address); }
    constexpr void set_A(uint8_t v) { set_hi_byte(D, v); }
    constexpr void set_B(uint8_t v) { set_lo_byte(D, v); }
    constexpr void set_DP(uint8_t v) { set_hi_byte(direct_address, v); }
};

extern CpuState cpu;

using MemReadHook = uint8_t (*)(uint16_t address);
using MemWriteHook = void (*)(uint16_t address, uint8_t value);

// Installed by the machine's reset; every access of the processor goes
// through them, except where the memory pages below let it go straight to
// memory.
extern MemReadHook mem_read;
extern MemWriteHook mem_write;

// Big-endian word access through the hooks; the address after $FFFF is $0000.
uint16_t mem_read16(uint16_t address);
void mem_write16(uint16_t address, uint16_t value);

// The memory behind the hooks, 256 bytes a page, for the processor to reach
// without a call: a page mapped for reading (or writing) is plain memory
// there, read (or written) with no other effect, and the hook is not called
// for it; a page not mapped goes through the hook. The machine keeps the
// pages of its memory map, derived from its bank registers, and says which
// hooks they stand for: while other hooks are installed (a test's flat
// memory) every access goes through the hooks. `peek` reads a byte as the
// read hook would but with no side effect (no key taken, no register
// index moved); null: the read hook has none.
//
// Entry p holds the address of the page's memory less p * 256 as an
// integer (so that adding an address of the page gives its byte), 0 for
// the hook: set them with map_memory_page. One more read entry, page 0
// again, serves the fetches of an instruction that runs on past $FFFF.
constexpr int memory_page_size = 256;
constexpr int memory_page_count = 256;
struct MemoryPages {
    std::array<uintptr_t, memory_page_count + 1> read{};
    std::array<uintptr_t, memory_page_count> write{};
    MemReadHook read_hook = nullptr;
    MemWriteHook write_hook = nullptr;
    MemReadHook peek = nullptr;
};

// Maps page `page` (addresses page * 256 ..) to memory: `read` and `write`
// point at the byte seen at its first address, null for the hook.
inline void map_memory_page(MemoryPages& pages, int page, const uint8_t* read, uint8_t* write)
{
    const uintptr_t first = static_cast<uintptr_t>(page) * memory_page_size;
    pages.read[page] = read ? reinterpret_cast<uintptr_t>(read) - first : 0;
    pages.write[page] = write ? reinterpret_cast<uintptr_t>(write) - first : 0;
    if (page == 0) {
        constexpr uintptr_t wrapped = static_cast<uintptr_t>(memory_page_count) * memory_page_size;
        pages.read[memory_page_count] = read ? reinterpret_cast<uintptr_t>(read) - wrapped : 0;
    }
}

extern MemoryPages memory_pages;

// True while memory_pages describe the installed hooks.
bool memory_pages_in_force();

// Reads a byte (a word, high byte first) the way mem_read would, without
// its side effects: through the pages, the peek of the machine's I/O, or,
// for hooks that have no peek, the hook itself. For the debugger.
uint8_t mem_peek(uint16_t address);
uint16_t mem_peek16(uint16_t address);

// Binds the register byte views (they are accessors here, so this only puts
// the state in its program-start values: CC = $10, every other field 0).
void cpu_init();

// Executes one instruction. Returns its cycle count (>= 2), or for an
// opcode that is not implemented minus the opcode value including its page
// ($1000 or $1100 added after the prefixes $10 or $11), with PC just past
// the opcode byte and nothing else changed.
int cpu_step();

// Runs whole instructions until they have taken at least `budget` cycles,
// until an opcode that is not implemented (its trap code, as cpu_step
// returns it, is left in cpu_run_state.trap; 0 when there was none), or
// until a hook ends the run (cpu_end_run). Returns the cycles of the
// instructions it completed. The registers live inside the run: `cpu` is
// current before and after it, not while a hook is called.
int cpu_run(int budget);

// The run in progress, for the hooks it calls: the cycles of the
// instructions it completed before the one that makes the access (after
// the run: of all it completed), its budget, and how it ended.
struct CpuRunState {
    int cycles = 0;
    int budget = 0;
    int trap = 0;
};
extern CpuRunState cpu_run_state;

// From a hook: the run ends after the instruction in progress (what the
// hook changed may move the caller's next event).
void cpu_end_run();

// Interrupt entries. A request while the mask bit is set is lost.
void cpu_irq();
void cpu_firq();
