#include "machine/memory_map.h"

#include "cpu6809/cpu.h"
#include "machine/io_registers.h"
#include "machine/run_loop.h"
#include "machine/video.h"

std::array<uint8_t, 524288> ram{};
std::array<uint8_t, 65536> cartridge_memory{};
std::array<uint8_t, 65536> internal_rom{};
std::array<uint8_t, 16384> monitor_rom{};
std::array<uint8_t, 64> io_registers{};

int rom_bank = 0;
int data_bank = 2;
int display_page = 0;
int border_colour = 0;

namespace {

constexpr int bank_size = 0x4000;
constexpr int half_size = 0x2000;

// What each window shows, as a pointer to the byte seen at the window's
// first address. Only the remaps change them. The cartridge window is kept
// as two halves because RAM appears there with its halves swapped.
uint8_t* cartridge_first_half = cartridge_memory.data();            // $0000-$1FFF
uint8_t* cartridge_second_half = cartridge_memory.data() + half_size; // $2000-$3FFF
uint8_t* video_window = ram.data();                                  // $4000-$5FFF
uint8_t* const system_window = ram.data() + bank_size;               // $6000-$9FFF
uint8_t* data_window = ram.data() + 2 * bank_size;                   // $A000-$DFFF
const uint8_t* monitor_window = monitor_rom.data();                  // $E000-$FFFF

constexpr int reg_e7c3 = io_index(0xE7C3);
constexpr int reg_e7c9 = io_index(0xE7C9);
constexpr int reg_e7e5 = io_index(0xE7E5);
constexpr int reg_e7e6 = io_index(0xE7E6);
constexpr int reg_e7e7 = io_index(0xE7E7);

constexpr uint8_t ram_in_cartridge_window = 0x20;

// A write into RAM bank `bank` at `offset` in one of its halves, over
// `byte`: the picture changes when the bank is the shown page and the byte
// is one it shows.
inline void write_ram(uint8_t& byte, uint8_t value, int bank, int offset)
{
    if (bank == display_page && offset < shown_bytes_per_half && byte != value) {
        // The columns the beam has passed are drawn with the byte as it was.
        machine_catch_up();
        touch_picture();
    }
    byte = value;
}
constexpr uint8_t ram_writable_in_cartridge_window = 0x40;

constexpr int window_pages = half_size / memory_page_size;  // 8 KB: 32 pages
constexpr int io_page = 0xE7;

// Maps `count` pages from `first` to the memory seen there (`read`), and
// for writes to the same memory when `writable`. Not mapped: the hook.
void map_pages(int first, int count, const uint8_t* read, uint8_t* write)
{
    for (int i = 0; i < count; ++i)
        map_memory_page(memory_pages, first + i, read + i * memory_page_size,
                        write ? write + i * memory_page_size : nullptr);
}

// The processor's pages, from the windows as they stand: plain memory but
// where an access must reach the handlers. Writes go to the handlers on the
// shown page (they tell the picture), to ROM and to the cartridge window's
// bank switching; reads and writes on the I/O page.
void map_cartridge_pages()
{
    const uint8_t control = io_registers[reg_e7e6];
    const bool ram_writable = (control & (ram_in_cartridge_window | ram_writable_in_cartridge_window)) ==
                              (ram_in_cartridge_window | ram_writable_in_cartridge_window);
    const bool written = ram_writable && (control & 0x1F) != display_page;
    map_pages(0x00, window_pages, cartridge_first_half, written ? cartridge_first_half : nullptr);
    map_pages(0x20, window_pages, cartridge_second_half, written ? cartridge_second_half : nullptr);
}

void map_video_and_monitor_pages()
{
    map_pages(0x40, window_pages, video_window, display_page != 0 ? video_window : nullptr);
    map_pages(0xE0, window_pages, monitor_window, nullptr);
    map_memory_page(memory_pages, io_page, nullptr, nullptr);
}

void map_system_and_data_pages()
{
    map_pages(0x60, 2 * window_pages, system_window, display_page != 1 ? system_window : nullptr);
    map_pages(0xA0, 2 * window_pages, data_window, data_bank != display_page ? data_window : nullptr);
}

void claim_memory_pages()
{
    memory_pages.read_hook = machine_read;
    memory_pages.write_hook = machine_write;
    memory_pages.peek = machine_peek;
}

}  // namespace

void map_all_memory_pages()
{
    claim_memory_pages();
    map_cartridge_pages();
    map_video_and_monitor_pages();
    map_system_and_data_pages();
}

uint8_t machine_peek(uint16_t address)
{
    if ((address & 0xFFC0) == 0xE7C0) {
        if (address <= 0xE7E7)
            return io_peek(address);
        return io_registers[io_index(address)];
    }
    return machine_read(address);
}

uint8_t machine_read(uint16_t address)
{
    switch (address >> 12) {
    case 0x0:
    case 0x1:
        return cartridge_first_half[address & 0x1FFF];
    case 0x2:
    case 0x3:
        return cartridge_second_half[address & 0x1FFF];
    case 0x4:
    case 0x5:
        return video_window[address & 0x1FFF];
    case 0x6:
    case 0x7:
    case 0x8:
    case 0x9:
        return system_window[address - 0x6000];
    case 0xA:
    case 0xB:
    case 0xC:
    case 0xD:
        return data_window[address - 0xA000];
    case 0xE:
        // The mask matches $E7C0-$E7FF; addresses above $E7E7 read back the stored byte, and the
        // rest of the $E000 block is monitor ROM.
        if ((address & 0xFFC0) == 0xE7C0) {
            if (address <= 0xE7E7)
                return io_read(address);
            return io_registers[io_index(address)];
        }
        return monitor_window[address - 0xE000];
    default:
        return monitor_window[address - 0xE000];
    }
}

void machine_write(uint16_t address, uint8_t value)
{
    switch (address >> 12) {
    case 0x0:
    case 0x1: {
        // The register is tested here while the pointers date from the last remap, so the two must
        // agree: with bit 5 set before remap_cartridge_window has run, a write could land in a ROM
        // image.
        const uint8_t control = io_registers[reg_e7e6];
        if (!(control & ram_in_cartridge_window)) {
            // Bank switching of the ROM seen here: the address selects, the value is dropped.
            rom_bank = address & 3;
            remap_cartridge_window();
        } else if (control & ram_writable_in_cartridge_window) {
            write_ram(cartridge_first_half[address & 0x1FFF], value, control & 0x1F, address & 0x1FFF);
        }
        return;
    }
    case 0x2:
    case 0x3:
        // Both bits are needed; while ROM is shown a write here is dropped and selects no bank,
        // unlike one below $2000.
        if ((io_registers[reg_e7e6] & (ram_in_cartridge_window | ram_writable_in_cartridge_window)) ==
            (ram_in_cartridge_window | ram_writable_in_cartridge_window))
            write_ram(cartridge_second_half[address & 0x1FFF], value, io_registers[reg_e7e6] & 0x1F,
                      address & 0x1FFF);
        return;
    case 0x4:
    case 0x5:
        write_ram(video_window[address & 0x1FFF], value, 0, address & 0x1FFF);
        return;
    case 0x6:
    case 0x7:
    case 0x8:
    case 0x9:
        write_ram(system_window[address - 0x6000], value, 1, (address - 0x6000) & 0x1FFF);
        return;
    case 0xA:
    case 0xB:
    case 0xC:
    case 0xD:
        write_ram(data_window[address - 0xA000], value, data_bank, (address - 0xA000) & 0x1FFF);
        return;
    case 0xE:
        if (address >= 0xE7C1 && address <= 0xE7E7)
            io_write(address, value);
        return;
    default:
        return;
    }
}

void remap_video_window()
{
    const uint8_t system_port = io_registers[reg_e7c3];
    video_window = ram.data() + (system_port & 0x01) * half_size;
    monitor_window = monitor_rom.data() + ((system_port >> 4) & 1) * half_size;
    claim_memory_pages();
    map_video_and_monitor_pages();
}

void remap_data_window()
{
    if (io_registers[reg_e7e7] & 0x10) {
        data_bank = io_registers[reg_e7e5] & 0x1F;
    } else {
        switch (io_registers[reg_e7c9] & 0xF8) {
        case 0x08: data_bank = 2; break;
        case 0x10: data_bank = 3; break;
        case 0xE0: data_bank = 4; break;
        case 0xA0: data_bank = 5; break;
        case 0x60: data_bank = 6; break;
        case 0x20: data_bank = 7; break;
        default: break;  // the window keeps the bank it showed
        }
    }
    data_window = ram.data() + data_bank * bank_size;
    claim_memory_pages();
    map_system_and_data_pages();
}

void remap_cartridge_window()
{
    const uint8_t control = io_registers[reg_e7e6];
    if (control & ram_in_cartridge_window) {
        uint8_t* bank = ram.data() + (control & 0x1F) * bank_size;
        cartridge_first_half = bank + half_size;
        cartridge_second_half = bank;
    } else {
        uint8_t* rom = (io_registers[reg_e7c3] & 0x04) ? internal_rom.data() : cartridge_memory.data();
        uint8_t* bank = rom + (rom_bank & 3) * bank_size;
        cartridge_first_half = bank;
        cartridge_second_half = bank + half_size;
    }
    claim_memory_pages();
    map_cartridge_pages();
}

void save_memory_map(SnapshotWriter& out)
{
    out.bytes(ram);
    out.bytes(io_registers);
    out.u8(static_cast<uint8_t>(rom_bank));
    out.u8(static_cast<uint8_t>(data_bank));
    out.u8(static_cast<uint8_t>(display_page));
    out.u8(static_cast<uint8_t>(border_colour));
}

bool load_memory_map(SnapshotReader& in)
{
    // Read whole first: a damaged section changes nothing.
    static std::array<uint8_t, 524288> new_ram;
    std::array<uint8_t, 64> new_registers{};
    in.bytes(new_ram);
    in.bytes(new_registers);
    const int new_rom_bank = in.u8_in(0, 3);
    const int new_data_bank = in.u8_in(0, 31);
    const int new_page = in.u8_in(0, 3);
    const int new_border = in.u8_in(0, 15);
    if (!in.ok())
        return false;
    ram = new_ram;
    io_registers = new_registers;
    rom_bank = new_rom_bank;
    data_bank = new_data_bank;
    display_page = new_page;
    border_colour = new_border;
    // The data window keeps its bank when the registers name none, so the
    // saved bank stands until the registers say otherwise (they say the same).
    remap_video_window();
    remap_data_window();
    remap_cartridge_window();
    return true;
}
