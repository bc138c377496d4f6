// The 6809 processor: decoding, addressing modes, the instruction set, the
// stack transfers and the interrupt entries.
//
// A run keeps the registers in the locals of one function (Core) and goes
// from one opcode to the next without a call: each opcode's code is made
// at compile time from its entry of the opcode table (its mode and its
// cycles), the indexed post-byte is decoded once, before the dispatch,
// through the post-byte table, and memory is reached through the pages of
// plain memory, the hooks being called only for the rest. Every access
// that reaches a hook is made once, in the order the instruction performs
// it. Operands are always decoded (with any increment or decrement of an
// index register) before the operation reads its registers.
#include "cpu6809/cpu.h"

#include <bit>

#include "cpu6809/indexed_forms.h"
#include "cpu6809/opcode_table.h"

// Runs the 6809 one instruction per cpu_step call: an opcode is fetched at PC, a switch picks its
// case, and the cycles used come back, or a negated opcode when no case matches. All helpers share
// the one global cpu: address helpers leave the effective address in it, operation helpers update
// CC, and the case stores the result. extra_cycles is the shared accumulator, cleared at the start
// of a step, assigned by the indexed decoder and then added to by stack transfers, so decoding has
// to come before pushing. The interrupt entries stack state and load a vector outside cpu_step,
// and return no cycle count.
CpuState cpu;

namespace {

// Until the machine installs its handlers the processor sees an empty bus.
uint8_t empty_bus_read(uint16_t) { return 0xFF; }
// Writes are dropped. Having real functions here means the hooks can be called without a null
// test.
void empty_bus_write(uint16_t, uint8_t) {}

}  // namespace

MemReadHook mem_read = empty_bus_read;
MemWriteHook mem_write = empty_bus_write;
MemoryPages memory_pages;
CpuRunState cpu_run_state;

#if defined(__GNUC__)
#define CPU_INLINE inline __attribute__((always_inline))
#define CPU_COLD __attribute__((noinline, cold))
#define CPU_LIKELY(x) __builtin_expect(!!(x), 1)
#else
#define CPU_INLINE inline
#define CPU_COLD
#define CPU_LIKELY(x) (x)
#endif

namespace {

// The masks name the flags an operation owns; set_flags leaves the rest of CC as it was. This one
// spares C, so loads, logic, INC and DEC can sit inside a multi-byte addition.
constexpr uint8_t CC_NZV = CC_N | CC_Z | CC_V;
// For the right shifts, which leave V as it was.
constexpr uint8_t CC_NZC = CC_N | CC_Z | CC_C;
// Leaves H alone; only add8 adds CC_H to this mask.
constexpr uint8_t CC_NZVC = CC_N | CC_Z | CC_V | CC_C;

constexpr uint16_t swi_vector = 0xFFFA;
constexpr uint16_t swi2_vector = 0xFFF4;
constexpr uint16_t swi3_vector = 0xFFF2;
constexpr uint16_t irq_vector = 0xFFF8;
constexpr uint16_t firq_vector = 0xFFF6;


// The calls of a hook from inside a run: the hook may look at how far the
// run has come.
CPU_COLD uint8_t hook_read(uint16_t address, int cycles)
{
    cpu_run_state.cycles = cycles;
    return mem_read(address);
}

CPU_COLD void hook_write(uint16_t address, uint8_t value, int cycles)
{
    cpu_run_state.cycles = cycles;
    mem_write(address, value);
}

template <int>
[[maybe_unused]] constexpr bool no_such_mode = false;

// Every access through the hooks.
const MemoryPages hook_pages{};

const MemoryPages& pages_in_force() { return memory_pages_in_force() ? memory_pages : hook_pages; }

// Which table entries decode an indexed post-byte before their operation.
constexpr std::array<bool, 768> indexed_entries = [] {
    std::array<bool, 768> indexed{};
    for (int i = 0; i < 768; ++i)
        indexed[i] = opcode_table[i].mode == MODE_INDEXED;
    return indexed;
}();

// The cycles a stack transfer's bytes take, by its mask: 2 for each word
// (bits 7 to 4), 1 for each byte (bits 3 to 0).
constexpr std::array<uint8_t, 256> stack_transfer_cycles = [] {
    std::array<uint8_t, 256> cycles{};
    for (int mask = 0; mask < 256; ++mask)
        cycles[mask] = static_cast<uint8_t>(2 * std::popcount(static_cast<unsigned>(mask & 0xF0)) +
                                            std::popcount(static_cast<unsigned>(mask & 0x0F)));
    return cycles;
}();

// Which table entries take cycles beyond their base count (the others
// leave `extra` alone: it is 0 for them once a run ends). Entry 768 stands
// for no instruction run.
constexpr std::array<bool, 769> variable_cycles = [] {
    std::array<bool, 769> variable{};
    for (int i = 0; i < 768; ++i) {
        const OpcodeEntry& e = opcode_table[i];
        variable[i] = e.mode == MODE_INDEXED || e.mode == MODE_PSHS || e.mode == MODE_PULS || e.mode == MODE_PSHU ||
                      e.mode == MODE_PULU || e.cycles > packed_cycles_above;
    }
    variable[768] = true;
    return variable;
}();

// N and Z of each 8-bit value.
constexpr std::array<uint8_t, 256> nz8_flags = [] {
    std::array<uint8_t, 256> flags{};
    for (int v = 0; v < 256; ++v)
        flags[v] = static_cast<uint8_t>((v & 0x80 ? CC_N : 0) | (v == 0 ? CC_Z : 0));
    return flags;
}();

// The trap code of a table index: the opcode value with its page.
constexpr int trap_code(int index)
{
    return index < 0x100 ? index : (index < 0x200 ? 0x1000 : 0x1100) + (index & 0xFF);
}

// The processor's registers while it runs, and everything it does.
struct Core {
    const MemoryPages& pages;
    // PC runs on past $FFFF while an instruction fetches (the pages have
    // an entry for it there); it wraps at the start of each instruction and
    // wherever it is taken as a value.
    unsigned pc = 0;
    uint16_t x = 0, y = 0, u = 0, s = 0, d = 0;
    uint16_t direct = 0;  // direct_address: DP in the high byte
    uint8_t cc = 0;
    // The effective address and the cycles beyond the base count of the
    // instruction in progress: they go to `cpu` as they are made, so as to
    // keep as few values as possible alive from one instruction to the next.
    uint16_t ea = 0;
    int extra = 0;
    int cycles = 0;  // of the instructions completed in this run


    CPU_INLINE void load()
    {
        pc = cpu.PC;
        x = cpu.X;
        y = cpu.Y;
        u = cpu.U;
        s = cpu.S;
        d = cpu.D;
        direct = cpu.direct_address;
        cc = cpu.CC;
    }

    CPU_INLINE void store() const
    {
        cpu.PC = static_cast<uint16_t>(pc);
        cpu.X = x;
        cpu.Y = y;
        cpu.U = u;
        cpu.S = s;
        cpu.D = d;
        cpu.direct_address = direct;
        cpu.CC = cc;
    }

    // -----------------------------------------------------------------------
    // Memory and fetching

    CPU_INLINE uint8_t read8(unsigned address)
    {
        const uintptr_t page = pages.read[address >> 8];
        if (CPU_LIKELY(page != 0))
            return *reinterpret_cast<const uint8_t*>(page + address);
        return hook_read(static_cast<uint16_t>(address), cycles);
    }

    CPU_INLINE void write8(unsigned address, uint8_t value)
    {
        const uintptr_t page = pages.write[address >> 8];
        if (CPU_LIKELY(page != 0)) {
            *reinterpret_cast<uint8_t*>(page + address) = value;
            return;
        }
        hook_write(static_cast<uint16_t>(address), value, cycles);
    }

    // A word within one page takes one look at the pages.
    CPU_INLINE uint16_t read16(unsigned address)
    {
        const uintptr_t page = pages.read[address >> 8];
        if (CPU_LIKELY(page != 0 && (address & 0xFF) != 0xFF)) {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(page + address);
            return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
        }
        const uint8_t hi = read8(address);
        const uint8_t lo = read8((address + 1) & 0xFFFF);
        return static_cast<uint16_t>(hi << 8 | lo);
    }

    CPU_INLINE void write16(unsigned address, uint16_t value)
    {
        write8(address, static_cast<uint8_t>(value >> 8));
        write8((address + 1) & 0xFFFF, static_cast<uint8_t>(value));
    }

    CPU_INLINE uint8_t fetch8() { return read8(pc++); }

    CPU_INLINE uint16_t fetch16()
    {
        const uint16_t value = read16(pc);
        pc += 2;
        return value;
    }

    // -----------------------------------------------------------------------
    // Registers and condition codes

    CPU_INLINE uint8_t a() const { return hi_byte(d); }
    CPU_INLINE uint8_t b() const { return lo_byte(d); }
    // (Written out rather than through set_hi_byte and set_lo_byte, whose
    // reference to a register would keep the registers out of the host's.)
    CPU_INLINE void set_a(uint8_t v) { d = static_cast<uint16_t>((d & 0x00FF) | v << 8); }
    CPU_INLINE void set_b(uint8_t v) { d = static_cast<uint16_t>((d & 0xFF00) | v); }
    CPU_INLINE uint8_t dp() const { return hi_byte(direct); }
    CPU_INLINE void set_dp(uint8_t v) { direct = static_cast<uint16_t>((direct & 0x00FF) | v << 8); }
    CPU_INLINE void set_direct_offset(uint8_t v) { direct = static_cast<uint16_t>((direct & 0xFF00) | v); }

    // N and Z of an 8-bit result (only the low 8 bits of r count).
    static CPU_INLINE unsigned flags_nz8(unsigned r) { return nz8_flags[r & 0xFF]; }

    // N and Z of a 16-bit result (only the low 16 bits of r count).
    static CPU_INLINE unsigned flags_nz16(unsigned r)
    {
        r &= 0xFFFF;
        return (r >> 12 & CC_N) | (r == 0 ? CC_Z : 0);
    }

    // Replaces the bits of CC selected by mask with flags.
    CPU_INLINE void set_flags(unsigned mask, unsigned flags) { cc = static_cast<uint8_t>((cc & ~mask) | flags); }

    CPU_INLINE unsigned carry_in() const { return cc & CC_C; }

    // -----------------------------------------------------------------------
    // Arithmetic and logic; each helper returns the result and sets its flags.

    CPU_INLINE uint8_t add8(unsigned acc, unsigned m, unsigned carry)
    {
        const unsigned r = acc + m + carry;
        set_flags(CC_H | CC_NZVC, flags_nz8(r) | ((acc ^ m ^ r) & 0x10) << 1 | ((acc ^ r) & (m ^ r) & 0x80) >> 6 |
                                      (r >> 8 & 1));
        return static_cast<uint8_t>(r);
    }

    CPU_INLINE uint8_t sub8(unsigned acc, unsigned m, unsigned borrow)
    {
        const unsigned r = acc - m - borrow;
        set_flags(CC_NZVC, flags_nz8(r) | ((acc ^ m) & (acc ^ r) & 0x80) >> 6 | (r >> 8 & 1));
        return static_cast<uint8_t>(r);
    }

    CPU_INLINE uint16_t add16(unsigned acc, unsigned m)
    {
        const unsigned r = acc + m;
        set_flags(CC_NZVC, flags_nz16(r) | ((acc ^ r) & (m ^ r) & 0x8000) >> 14 | (r >> 16 & 1));
        return static_cast<uint16_t>(r);
    }

    CPU_INLINE uint16_t sub16(unsigned acc, unsigned m)
    {
        int16_t difference;
        const bool overflow =
            __builtin_sub_overflow(static_cast<int16_t>(acc), static_cast<int16_t>(m), &difference);
        const uint16_t r = static_cast<uint16_t>(difference);
        set_flags(CC_NZVC, (r >> 12 & CC_N) | (r == 0 ? CC_Z : 0) | (overflow ? CC_V : 0) | (acc < m ? CC_C : 0));
        return r;
    }

    // Loads, stores, logic and tests: N and Z from the value, V cleared.
    CPU_INLINE uint8_t test8(uint8_t v)
    {
        set_flags(CC_NZV, flags_nz8(v));
        return v;
    }

    CPU_INLINE uint16_t test16(uint16_t v)
    {
        set_flags(CC_NZV, flags_nz16(v));
        return v;
    }

    CPU_INLINE uint8_t neg8(uint8_t m) { return sub8(0, m, 0); }

    CPU_INLINE uint8_t com8(uint8_t m)
    {
        const uint8_t r = static_cast<uint8_t>(~m);
        set_flags(CC_NZVC, flags_nz8(r) | CC_C);
        return r;
    }

    CPU_INLINE uint8_t lsr8(uint8_t m)
    {
        const uint8_t r = static_cast<uint8_t>(m >> 1);
        set_flags(CC_NZC, (r == 0 ? CC_Z : 0) | (m & 1));
        return r;
    }

    CPU_INLINE uint8_t ror8(uint8_t m)
    {
        const uint8_t r = static_cast<uint8_t>(m >> 1 | carry_in() << 7);
        set_flags(CC_NZC, flags_nz8(r) | (m & 1));
        return r;
    }

    CPU_INLINE uint8_t asr8(uint8_t m)
    {
        const uint8_t r = static_cast<uint8_t>(m >> 1 | (m & 0x80));
        set_flags(CC_NZC, flags_nz8(r) | (m & 1));
        return r;
    }

    // Left shifts: V is the new N XOR the new C.
    CPU_INLINE uint8_t shift_left_flags(uint8_t m, unsigned r)
    {
        const unsigned c = m >> 7;
        set_flags(CC_NZVC, flags_nz8(r) | ((r >> 7 & 1) ^ c) << 1 | c);
        return static_cast<uint8_t>(r);
    }

    CPU_INLINE uint8_t asl8(uint8_t m) { return shift_left_flags(m, static_cast<unsigned>(m) << 1); }

    CPU_INLINE uint8_t rol8(uint8_t m) { return shift_left_flags(m, static_cast<unsigned>(m) << 1 | carry_in()); }

    CPU_INLINE uint8_t dec8(uint8_t m)
    {
        const uint8_t r = static_cast<uint8_t>(m - 1);
        set_flags(CC_NZV, flags_nz8(r) | (m == 0x80 ? CC_V : 0));
        return r;
    }

    CPU_INLINE uint8_t inc8(uint8_t m)
    {
        const uint8_t r = static_cast<uint8_t>(m + 1);
        set_flags(CC_NZV, flags_nz8(r) | (m == 0x7F ? CC_V : 0));
        return r;
    }

    CPU_INLINE uint8_t clr8()
    {
        set_flags(CC_NZVC, CC_Z);
        return 0;
    }

    CPU_INLINE void daa()
    {
        const unsigned acc = a();
        unsigned t = acc;
        if ((cc & CC_H) || (acc & 0x0F) > 9) t += 0x06;
        if ((cc & CC_C) || (t & 0x1F0) > 0x90) t += 0x60;
        const uint8_t r = static_cast<uint8_t>(t);
        const unsigned c = carry_in() | (t >> 8 & 1);
        set_flags(CC_NZVC, flags_nz8(r) | (c ^ (r >> 7)) << 1 | c);
        set_a(r);
    }

    CPU_INLINE void mul()
    {
        const uint16_t r = static_cast<uint16_t>(a() * b());
        d = r;
        set_flags(CC_Z | CC_C, (r == 0 ? CC_Z : 0) | (r >> 7 & 1));
    }

    CPU_INLINE void sex()
    {
        d = static_cast<uint16_t>(static_cast<int8_t>(b()));
        set_flags(CC_NZV, flags_nz16(d));
    }

    // Branch conditions, by the low nibble of the branch opcode.
    CPU_INLINE bool condition(unsigned code) const
    {
        const bool n = cc & CC_N, z = cc & CC_Z, v = cc & CC_V, c = cc & CC_C;
        switch (code & 0xF) {
        case 0x0: return true;          // BRA
        case 0x1: return false;         // BRN
        case 0x2: return !(c || z);     // BHI
        case 0x3: return c || z;        // BLS
        case 0x4: return !c;            // BCC
        case 0x5: return c;             // BCS
        case 0x6: return !z;            // BNE
        case 0x7: return z;             // BEQ
        case 0x8: return !v;            // BVC
        case 0x9: return v;             // BVS
        case 0xA: return !n;            // BPL
        case 0xB: return n;             // BMI
        case 0xC: return n == v;        // BGE
        case 0xD: return n != v;        // BLT
        case 0xE: return !z && n == v;  // BGT
        default: return z || n != v;    // BLE
        }
    }

    // -----------------------------------------------------------------------
    // Stack transfers

    CPU_INLINE void push8(uint16_t& sp, uint8_t v)
    {
        --sp;
        write8(sp, v);
    }

    CPU_INLINE void push16(uint16_t& sp, uint16_t v)
    {
        --sp;
        write8(sp, static_cast<uint8_t>(v));
        --sp;
        write8(sp, static_cast<uint8_t>(v >> 8));
    }

    CPU_INLINE uint8_t pull8(uint16_t& sp)
    {
        const uint8_t v = read8(sp);
        ++sp;
        return v;
    }

    CPU_INLINE uint16_t pull16(uint16_t& sp)
    {
        const uint8_t hi = read8(sp);
        ++sp;
        const uint8_t lo = read8(sp);
        ++sp;
        return static_cast<uint16_t>(hi << 8 | lo);
    }

    // Mask bits: 7 PC, 6 the other stack pointer, 5 Y, 4 X, 3 DP, 2 B, 1 A,
    // 0 CC. Returns the cycles the bytes moved take: 2 a word, 1 a byte.
    CPU_INLINE int push_registers(uint16_t& sp, uint16_t other, unsigned mask)
    {
        if (mask & 0x80) push16(sp, pc);
        if (mask & 0x40) push16(sp, other);
        if (mask & 0x20) push16(sp, y);
        if (mask & 0x10) push16(sp, x);
        if (mask & 0x08) push8(sp, dp());
        if (mask & 0x04) push8(sp, b());
        if (mask & 0x02) push8(sp, a());
        if (mask & 0x01) push8(sp, cc);
        return transfer_cycles(mask);
    }

    CPU_INLINE int pull_registers(uint16_t& sp, uint16_t& other, unsigned mask)
    {
        if (mask & 0x01) cc = pull8(sp);
        if (mask & 0x02) set_a(pull8(sp));
        if (mask & 0x04) set_b(pull8(sp));
        if (mask & 0x08) set_dp(pull8(sp));
        if (mask & 0x10) x = pull16(sp);
        if (mask & 0x20) y = pull16(sp);
        if (mask & 0x40) other = pull16(sp);
        if (mask & 0x80) pc = pull16(sp);
        return transfer_cycles(mask);
    }

    static CPU_INLINE int transfer_cycles(unsigned mask) { return stack_transfer_cycles[mask & 0xFF]; }

    // Stacks the whole state on S (E set first) and jumps through a vector.
    CPU_INLINE void enter_interrupt_full(uint16_t vector, uint8_t mask_bits)
    {
        cc |= CC_E;
        push_registers(s, u, 0xFF);
        cc |= mask_bits;
        pc = read16(vector);
    }

    // -----------------------------------------------------------------------
    // Addressing

    template <int B>
    CPU_INLINE unsigned base_register() const
    {
        if constexpr (B == 0) return x;
        else if constexpr (B == 1) return y;
        else if constexpr (B == 2) return u;
        else return s;
    }

    template <int B>
    CPU_INLINE void set_base_register(unsigned v)
    {
        if constexpr (B == 0) x = static_cast<uint16_t>(v);
        else if constexpr (B == 1) y = static_cast<uint16_t>(v);
        else if constexpr (B == 2) u = static_cast<uint16_t>(v);
        else s = static_cast<uint16_t>(v);
    }

    // The effective address and extra cycles of post-byte P (its operand
    // bytes follow at PC).
    template <int P>
    CPU_INLINE void indexed()
    {
        constexpr IndexedPostByte form = indexed_post_bytes[P];
        constexpr int B = form.base;
        using F = IndexedForm;
        unsigned address;
        if constexpr (form.form == F::offset5) {
            address = base_register<B>() + (((P & 0x1F) ^ 0x10) - 0x10);
        } else if constexpr (form.form == F::no_offset) {
            address = base_register<B>();
        } else if constexpr (form.form == F::post_increment1 || form.form == F::post_increment2) {
            address = base_register<B>();
            set_base_register<B>(address + (form.form == F::post_increment1 ? 1 : 2));
        } else if constexpr (form.form == F::pre_decrement1 || form.form == F::pre_decrement2) {
            address = (base_register<B>() - (form.form == F::pre_decrement1 ? 1 : 2)) & 0xFFFF;
            set_base_register<B>(address);
        } else if constexpr (form.form == F::offset_b) {
            address = base_register<B>() + static_cast<int8_t>(b());
        } else if constexpr (form.form == F::offset_a) {
            address = base_register<B>() + static_cast<int8_t>(a());
        } else if constexpr (form.form == F::offset8) {
            address = base_register<B>() + static_cast<int8_t>(fetch8());
        } else if constexpr (form.form == F::offset16) {
            address = base_register<B>() + fetch16();
        } else if constexpr (form.form == F::offset_d) {
            address = base_register<B>() + d;
        } else if constexpr (form.form == F::pc_offset8) {
            const int8_t offset = static_cast<int8_t>(fetch8());
            address = pc + offset;
        } else if constexpr (form.form == F::pc_offset16) {
            const uint16_t offset = fetch16();
            address = pc + offset;
        } else {
            address = fetch16();  // extended indirect
        }
        address &= 0xFFFF;
        if constexpr (form.indirect)
            address = read16(static_cast<uint16_t>(address));
        ea = static_cast<uint16_t>(address);
        cpu.effective_address = ea;
        extra = form.extra_cycles;
    }

    // The operand's address in the memory modes (indexed: decoded already).
    template <int Mode>
    CPU_INLINE uint16_t address()
    {
        if constexpr (Mode == MODE_DIRECT) {
            set_direct_offset(fetch8());
            return direct;
        } else if constexpr (Mode == MODE_EXTENDED) {
            ea = fetch16();
            cpu.effective_address = ea;
            return ea;
        } else if constexpr (Mode == MODE_INDEXED) {
            return ea;
        } else {
            static_assert(no_such_mode<Mode>, "not a memory mode");
        }
    }

    template <int Mode>
    CPU_INLINE uint8_t operand8()
    {
        if constexpr (Mode == MODE_IMMEDIATE8)
            return fetch8();
        else
            return read8(address<Mode>());
    }

    template <int Mode>
    CPU_INLINE uint16_t operand16()
    {
        if constexpr (Mode == MODE_IMMEDIATE16)
            return fetch16();
        else
            return read16(address<Mode>());
    }

    // -----------------------------------------------------------------------
    // Transfers between registers

    // TFR/EXG register codes: 0 D, 1 X, 2 Y, 3 U, 4 S, 5 PC, 8 A, 9 B, $A CC, $B DP.
    CPU_INLINE uint16_t transfer_read(unsigned code) const
    {
        switch (code) {
        case 0x0: return d;
        case 0x1: return x;
        case 0x2: return y;
        case 0x3: return u;
        case 0x4: return s;
        case 0x5: return static_cast<uint16_t>(pc);
        case 0x8: return a();
        case 0x9: return b();
        case 0xA: return cc;
        default: return dp();
        }
    }

    CPU_INLINE void transfer_write(unsigned code, uint16_t v)
    {
        switch (code) {
        case 0x0: d = v; break;
        case 0x1: x = v; break;
        case 0x2: y = v; break;
        case 0x3: u = v; break;
        case 0x4: s = v; break;
        case 0x5: pc = v; break;
        case 0x8: set_a(static_cast<uint8_t>(v)); break;
        case 0x9: set_b(static_cast<uint8_t>(v)); break;
        case 0xA: cc = static_cast<uint8_t>(v); break;
        default: set_dp(static_cast<uint8_t>(v)); break;
        }
    }

    // A transfer happens only between two different registers of the same width.
    static CPU_INLINE bool transfer_valid(unsigned r1, unsigned r2)
    {
        if (r1 == r2) return false;
        if (r1 <= 5 && r2 <= 5) return true;
        return r1 >= 8 && r1 <= 0xB && r2 >= 8 && r2 <= 0xB;
    }

    // -----------------------------------------------------------------------
    // One instruction, made from entry I of the opcode table. Returns false
    // for an opcode that is not implemented (its trap).

    template <int I>
    CPU_INLINE bool execute()
    {
        constexpr OpcodeEntry entry = opcode_table[I];
        constexpr int M = entry.mode;
        constexpr int op = I & 0xFF;
        constexpr bool packed = entry.cycles > packed_cycles_above;
        // The base count, and for a packed entry the longer count.
        constexpr int base = packed ? entry.cycles % 10 : entry.cycles;
        constexpr int longer = packed ? entry.cycles / 10 : entry.cycles;
        if constexpr (entry.mnemonic == MN_UNDEFINED) {
            return false;
        } else {
            operate<entry.mnemonic, M, op>();
            if constexpr (packed)
                extra = extra != 0 ? longer - base : 0;
            if constexpr (variable_cycles[I]) {
                cycles += base + extra;
                cpu.extra_cycles = extra;
            } else {
                cycles += base;
            }
            return true;
        }
    }

    template <int Mn, int M, int Op>
    CPU_INLINE void operate()
    {
        // Loads and stores.
        if constexpr (Mn == MN_LDA) set_a(test8(operand8<M>()));
        else if constexpr (Mn == MN_LDB) set_b(test8(operand8<M>()));
        else if constexpr (Mn == MN_LDD) d = test16(operand16<M>());
        else if constexpr (Mn == MN_LDX) x = test16(operand16<M>());
        else if constexpr (Mn == MN_LDY) y = test16(operand16<M>());
        else if constexpr (Mn == MN_LDU) u = test16(operand16<M>());
        else if constexpr (Mn == MN_LDS) s = test16(operand16<M>());
        else if constexpr (Mn == MN_STA) { const uint16_t at = address<M>(); write8(at, test8(a())); }
        else if constexpr (Mn == MN_STB) { const uint16_t at = address<M>(); write8(at, test8(b())); }
        else if constexpr (Mn == MN_STD) { const uint16_t at = address<M>(); write16(at, test16(d)); }
        else if constexpr (Mn == MN_STX) { const uint16_t at = address<M>(); write16(at, test16(x)); }
        else if constexpr (Mn == MN_STY) { const uint16_t at = address<M>(); write16(at, test16(y)); }
        else if constexpr (Mn == MN_STU) { const uint16_t at = address<M>(); write16(at, test16(u)); }
        else if constexpr (Mn == MN_STS) { const uint16_t at = address<M>(); write16(at, test16(s)); }
        // Arithmetic and logic on the accumulators.
        else if constexpr (Mn == MN_SUBA) { const uint8_t m = operand8<M>(); set_a(sub8(a(), m, 0)); }
        else if constexpr (Mn == MN_SUBB) { const uint8_t m = operand8<M>(); set_b(sub8(b(), m, 0)); }
        else if constexpr (Mn == MN_SBCA) { const uint8_t m = operand8<M>(); set_a(sub8(a(), m, carry_in())); }
        else if constexpr (Mn == MN_SBCB) { const uint8_t m = operand8<M>(); set_b(sub8(b(), m, carry_in())); }
        else if constexpr (Mn == MN_CMPA) { const uint8_t m = operand8<M>(); sub8(a(), m, 0); }
        else if constexpr (Mn == MN_CMPB) { const uint8_t m = operand8<M>(); sub8(b(), m, 0); }
        else if constexpr (Mn == MN_ADDA) { const uint8_t m = operand8<M>(); set_a(add8(a(), m, 0)); }
        else if constexpr (Mn == MN_ADDB) { const uint8_t m = operand8<M>(); set_b(add8(b(), m, 0)); }
        else if constexpr (Mn == MN_ADCA) { const uint8_t m = operand8<M>(); set_a(add8(a(), m, carry_in())); }
        else if constexpr (Mn == MN_ADCB) { const uint8_t m = operand8<M>(); set_b(add8(b(), m, carry_in())); }
        else if constexpr (Mn == MN_ANDA) { const uint8_t m = operand8<M>(); set_a(test8(a() & m)); }
        else if constexpr (Mn == MN_ANDB) { const uint8_t m = operand8<M>(); set_b(test8(b() & m)); }
        else if constexpr (Mn == MN_BITA) { const uint8_t m = operand8<M>(); test8(a() & m); }
        else if constexpr (Mn == MN_BITB) { const uint8_t m = operand8<M>(); test8(b() & m); }
        else if constexpr (Mn == MN_EORA) { const uint8_t m = operand8<M>(); set_a(test8(a() ^ m)); }
        else if constexpr (Mn == MN_EORB) { const uint8_t m = operand8<M>(); set_b(test8(b() ^ m)); }
        else if constexpr (Mn == MN_ORA) { const uint8_t m = operand8<M>(); set_a(test8(a() | m)); }
        else if constexpr (Mn == MN_ORB) { const uint8_t m = operand8<M>(); set_b(test8(b() | m)); }
        else if constexpr (Mn == MN_SUBD) { const uint16_t m = operand16<M>(); d = sub16(d, m); }
        else if constexpr (Mn == MN_ADDD) { const uint16_t m = operand16<M>(); d = add16(d, m); }
        // The compares read the register after the operand has been decoded
        // (CMPX ,X++ compares the incremented X).
        else if constexpr (Mn == MN_CMPD) { const uint16_t m = operand16<M>(); sub16(d, m); }
        else if constexpr (Mn == MN_CMPX) { const uint16_t m = operand16<M>(); sub16(x, m); }
        else if constexpr (Mn == MN_CMPY) { const uint16_t m = operand16<M>(); sub16(y, m); }
        else if constexpr (Mn == MN_CMPU) { const uint16_t m = operand16<M>(); sub16(u, m); }
        else if constexpr (Mn == MN_CMPS) { const uint16_t m = operand16<M>(); sub16(s, m); }
        // Read-modify-write on memory: one read, one write at the same
        // address; TST only reads, CLR only writes.
        else if constexpr (Mn == MN_NEG || Mn == MN_COM || Mn == MN_LSR || Mn == MN_ROR || Mn == MN_ASR ||
                           Mn == MN_ASL || Mn == MN_ROL || Mn == MN_DEC || Mn == MN_INC) {
            const uint16_t at = address<M>();
            const uint8_t m = read8(at);
            write8(at, modified<Mn>(m));
        }
        else if constexpr (Mn == MN_TST) test8(read8(address<M>()));
        else if constexpr (Mn == MN_CLR) { const uint16_t at = address<M>(); write8(at, clr8()); }
        // The same on the accumulators.
        else if constexpr (Mn == MN_NEGA) set_a(neg8(a()));
        else if constexpr (Mn == MN_COMA) set_a(com8(a()));
        else if constexpr (Mn == MN_LSRA) set_a(lsr8(a()));
        else if constexpr (Mn == MN_RORA) set_a(ror8(a()));
        else if constexpr (Mn == MN_ASRA) set_a(asr8(a()));
        else if constexpr (Mn == MN_ASLA) set_a(asl8(a()));
        else if constexpr (Mn == MN_ROLA) set_a(rol8(a()));
        else if constexpr (Mn == MN_DECA) set_a(dec8(a()));
        else if constexpr (Mn == MN_INCA) set_a(inc8(a()));
        else if constexpr (Mn == MN_TSTA) test8(a());
        else if constexpr (Mn == MN_CLRA) set_a(clr8());
        else if constexpr (Mn == MN_NEGB) set_b(neg8(b()));
        else if constexpr (Mn == MN_COMB) set_b(com8(b()));
        else if constexpr (Mn == MN_LSRB) set_b(lsr8(b()));
        else if constexpr (Mn == MN_RORB) set_b(ror8(b()));
        else if constexpr (Mn == MN_ASRB) set_b(asr8(b()));
        else if constexpr (Mn == MN_ASLB) set_b(asl8(b()));
        else if constexpr (Mn == MN_ROLB) set_b(rol8(b()));
        else if constexpr (Mn == MN_DECB) set_b(dec8(b()));
        else if constexpr (Mn == MN_INCB) set_b(inc8(b()));
        else if constexpr (Mn == MN_TSTB) test8(b());
        else if constexpr (Mn == MN_CLRB) set_b(clr8());
        // Branches. Opcode $01 is listed as BRN; it reads its byte as a
        // direct-page offset and does nothing.
        else if constexpr (M == MODE_RELATIVE8 && Op == 0x01) set_direct_offset(fetch8());
        else if constexpr (Mn == MN_BSR) {
            const uint8_t offset = fetch8();
            set_direct_offset(offset);  // parked there, as a direct operand would be
            push16(s, pc);
            pc = static_cast<uint16_t>(pc + static_cast<int8_t>(offset));
        } else if constexpr (M == MODE_RELATIVE8) {
            if (condition(Op)) {
                const int8_t offset = static_cast<int8_t>(fetch8());
                pc = static_cast<uint16_t>(pc + offset);
            } else {
                pc = static_cast<uint16_t>(pc + 1);
            }
        } else if constexpr (Mn == MN_LBRA) {
            const uint16_t offset = fetch16();
            pc = static_cast<uint16_t>(pc + offset);
        } else if constexpr (Mn == MN_LBSR) {
            const uint16_t offset = fetch16();
            push16(s, pc);
            pc = static_cast<uint16_t>(pc + offset);
        } else if constexpr (M == MODE_RELATIVE16) {
            // The long conditional branches: the longer count when taken.
            if (condition(Op)) {
                const uint16_t offset = fetch16();
                pc = static_cast<uint16_t>(pc + offset);
                extra = 1;
            } else {
                pc = static_cast<uint16_t>(pc + 2);
                extra = 0;
            }
        }
        // Jumps and subroutines.
        else if constexpr (Mn == MN_JMP) pc = address<M>();
        else if constexpr (Mn == MN_JSR) {
            const uint16_t target = address<M>();
            push16(s, pc);
            pc = target;
        } else if constexpr (Mn == MN_RTS) pc = pull16(s);
        else if constexpr (Mn == MN_RTI) {
            pull_registers(s, u, 0x01);
            const bool entire = cc & CC_E;
            pull_registers(s, u, entire ? 0xFE : 0x80);
            extra = entire ? 1 : 0;  // the longer count
        } else if constexpr (Mn == MN_SWI) enter_interrupt_full(swi_vector, CC_I | CC_F);
        else if constexpr (Mn == MN_SWI2) enter_interrupt_full(swi2_vector, 0);
        else if constexpr (Mn == MN_SWI3) enter_interrupt_full(swi3_vector, 0);
        else if constexpr (Mn == MN_CWAI) {
            const uint8_t n = fetch8();
            cc = static_cast<uint8_t>((cc & n) | CC_E);
        } else if constexpr (Mn == MN_SYNC || Mn == MN_NOP) {
        }
        // The stack transfers: the bytes moved add their cycles.
        else if constexpr (Mn == MN_PSHS) { const uint8_t mask = fetch8(); extra = push_registers(s, u, mask); }
        else if constexpr (Mn == MN_PULS) { const uint8_t mask = fetch8(); extra = pull_registers(s, u, mask); }
        else if constexpr (Mn == MN_PSHU) { const uint8_t mask = fetch8(); extra = push_registers(u, s, mask); }
        else if constexpr (Mn == MN_PULU) { const uint8_t mask = fetch8(); extra = pull_registers(u, s, mask); }
        // Registers.
        else if constexpr (Mn == MN_LEAX) { x = ea; set_flags(CC_Z, x == 0 ? CC_Z : 0); }
        else if constexpr (Mn == MN_LEAY) { y = ea; set_flags(CC_Z, y == 0 ? CC_Z : 0); }
        else if constexpr (Mn == MN_LEAS) s = ea;
        else if constexpr (Mn == MN_LEAU) u = ea;
        else if constexpr (Mn == MN_ABX) x = static_cast<uint16_t>(x + b());
        else if constexpr (Mn == MN_MUL) mul();
        else if constexpr (Mn == MN_SEX) sex();
        else if constexpr (Mn == MN_DAA) daa();
        else if constexpr (Mn == MN_ORCC) cc |= fetch8();
        else if constexpr (Mn == MN_ANDCC) cc &= fetch8();
        else if constexpr (Mn == MN_TFR) {
            const uint8_t post = fetch8();
            const unsigned r1 = post >> 4, r2 = post & 0xF;
            if (transfer_valid(r1, r2)) transfer_write(r2, transfer_read(r1));
        } else if constexpr (Mn == MN_EXG) {
            const uint8_t post = fetch8();
            const unsigned r1 = post >> 4, r2 = post & 0xF;
            if (transfer_valid(r1, r2)) {
                const uint16_t v1 = transfer_read(r1);
                const uint16_t v2 = transfer_read(r2);
                transfer_write(r1, v2);
                transfer_write(r2, v1);
            }
        } else {
            static_assert(no_such_mode<Mn>, "a mnemonic of the table without its operation");
        }
    }

    template <int Mn>
    CPU_INLINE uint8_t modified(uint8_t m)
    {
        if constexpr (Mn == MN_NEG) return neg8(m);
        else if constexpr (Mn == MN_COM) return com8(m);
        else if constexpr (Mn == MN_LSR) return lsr8(m);
        else if constexpr (Mn == MN_ROR) return ror8(m);
        else if constexpr (Mn == MN_ASR) return asr8(m);
        else if constexpr (Mn == MN_ASL) return asl8(m);
        else if constexpr (Mn == MN_ROL) return rol8(m);
        else if constexpr (Mn == MN_DEC) return dec8(m);
        else return inc8(m);
    }

    // -----------------------------------------------------------------------
    // The run

    // Reads the opcode after a prefix, and the prefixes that follow it: the
    // last one selects the page. Returns the table index, or a negative
    // trap code for a run of prefixes over the whole address space (memory
    // holding nothing but prefix bytes), so that one step always ends.
    CPU_INLINE int prefixed(unsigned prefix)
    {
        uint8_t op = fetch8();
        for (unsigned run = 2; op == 0x10 || op == 0x11; ++run) {
            prefix = op;
            if (run >= 0x10000) return -((prefix == 0x10 ? 0x1000 : 0x1100) + op);
            pc &= 0xFFFF;
            op = fetch8();
        }
        return (prefix == 0x10 ? 0x100 : 0x200) + op;
    }

};

// The values 0x00..0xFF as literals (after a page digit P: 0xP00..0xPFF),
// for the labels and cases generated for each.
#define KAVREL_CPU_HEX16(X, p) \
    X(p##0) X(p##1) X(p##2) X(p##3) X(p##4) X(p##5) X(p##6) X(p##7) \
    X(p##8) X(p##9) X(p##A) X(p##B) X(p##C) X(p##D) X(p##E) X(p##F)
#define KAVREL_CPU_HEX256(X, p)                                                                     \
    KAVREL_CPU_HEX16(X, p##0) KAVREL_CPU_HEX16(X, p##1) KAVREL_CPU_HEX16(X, p##2)                 \
    KAVREL_CPU_HEX16(X, p##3) KAVREL_CPU_HEX16(X, p##4) KAVREL_CPU_HEX16(X, p##5)                 \
    KAVREL_CPU_HEX16(X, p##6) KAVREL_CPU_HEX16(X, p##7) KAVREL_CPU_HEX16(X, p##8)                 \
    KAVREL_CPU_HEX16(X, p##9) KAVREL_CPU_HEX16(X, p##A) KAVREL_CPU_HEX16(X, p##B)                 \
    KAVREL_CPU_HEX16(X, p##C) KAVREL_CPU_HEX16(X, p##D) KAVREL_CPU_HEX16(X, p##E) KAVREL_CPU_HEX16(X, p##F)

// The three dispatches of a run: on the opcode (page 0, then pages 1 and 2
// after a prefix), on the indexed post-byte, and from the post-byte to the
// indexed opcode.
//
// An opcode's code: a prefix goes on to its page, an indexed opcode first
// decodes its post-byte (once, for all of them), any other runs.
#define KAVREL_CPU_OPCODE_BODY(i)                 \
    if constexpr ((i) == 0x10 || (i) == 0x11)     \
        goto prefix;                              \
    else if constexpr (indexed_entries[(i)])      \
        goto indexed_operand;                     \
    else if (!core.execute<(i)>()) {              \
        trap = -trap_code(i);                     \
        goto trapped;                             \
    }                                             \
    KAVREL_CPU_NEXT();
#define KAVREL_CPU_INDEXED_BODY(i)                \
    if constexpr (indexed_entries[(i)]) {         \
        core.execute<(i)>();                      \
        KAVREL_CPU_NEXT();                        \
    } else {                                      \
        __builtin_unreachable();                  \
    }

#define KAVREL_CPU_NEXT() continue
#define KAVREL_CPU_OPCODE(i) \
    case (i): KAVREL_CPU_OPCODE_BODY(i)
#define KAVREL_CPU_POST(p) \
    case (p): core.indexed<(p)>(); break;
#define KAVREL_CPU_INDEXED(i) \
    case (i): KAVREL_CPU_INDEXED_BODY(i)

int run_core(const MemoryPages& pages)
{
    Core core{pages};
    core.load();
    int trap = 0;
    unsigned index = 768;
    // The budget is read afresh: a hook may end the run (cpu_end_run).
    while (core.cycles < cpu_run_state.budget) {
        core.pc &= 0xFFFF;
        index = core.fetch8();
        switch (index) {
            KAVREL_CPU_HEX256(KAVREL_CPU_OPCODE, 0x)
        }
    prefix: {
        const int opcode = core.prefixed(index);
        if (opcode < 0) {
            trap = opcode;
            goto trapped;
        }
        index = static_cast<unsigned>(opcode);
        switch (index) {
            KAVREL_CPU_HEX256(KAVREL_CPU_OPCODE, 0x1)
            KAVREL_CPU_HEX256(KAVREL_CPU_OPCODE, 0x2)
        default: __builtin_unreachable();
        }
    }
    indexed_operand:
        switch (core.fetch8()) {
            KAVREL_CPU_HEX256(KAVREL_CPU_POST, 0x)
        }
        switch (index) {
            KAVREL_CPU_HEX256(KAVREL_CPU_INDEXED, 0x)
            KAVREL_CPU_HEX256(KAVREL_CPU_INDEXED, 0x1)
            KAVREL_CPU_HEX256(KAVREL_CPU_INDEXED, 0x2)
        default: __builtin_unreachable();
        }
    }
    if (!variable_cycles[index])
        cpu.extra_cycles = 0;
    core.store();
    cpu_run_state.cycles = core.cycles;
    return 0;
trapped:
    cpu.extra_cycles = 0;
    core.store();
    cpu_run_state.cycles = core.cycles;
    return trap;
}

#undef KAVREL_CPU_NEXT
#undef KAVREL_CPU_OPCODE
#undef KAVREL_CPU_OPCODE_BODY
#undef KAVREL_CPU_POST
#undef KAVREL_CPU_INDEXED
#undef KAVREL_CPU_INDEXED_BODY
#undef KAVREL_CPU_HEX16
#undef KAVREL_CPU_HEX256

}  // namespace

// ---------------------------------------------------------------------------

bool memory_pages_in_force()
{
    return memory_pages.read_hook == mem_read && memory_pages.write_hook == mem_write;
}

uint8_t mem_peek(uint16_t address)
{
    if (memory_pages_in_force()) {
        if (const uintptr_t page = memory_pages.read[address >> 8])
            return *reinterpret_cast<const uint8_t*>(page + address);
        if (memory_pages.peek)
            return memory_pages.peek(address);
    }
    return mem_read(address);
}

uint16_t mem_peek16(uint16_t address)
{
    const uint8_t hi = mem_peek(address);
    return static_cast<uint16_t>(hi << 8 | mem_peek(static_cast<uint16_t>(address + 1)));
}

uint16_t mem_read16(uint16_t address)
{
    const uint8_t hi = mem_read(address);
    return static_cast<uint16_t>(hi << 8 | mem_read(static_cast<uint16_t>(address + 1)));
}

void mem_write16(uint16_t address, uint16_t value)
{
    mem_write(address, static_cast<uint8_t>(value >> 8));
    mem_write(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value));
}

// Resets the registers but does not read the reset vector: the caller sets cpu.PC before the first
// step.
void cpu_init() { cpu = CpuState{}; }

int cpu_run(int budget)
{
    cpu_run_state.budget = budget;
    cpu_run_state.cycles = 0;
    cpu_run_state.trap = run_core(pages_in_force());
    return cpu_run_state.cycles;
}

int cpu_step()
{
    const int cycles = cpu_run(1);
    return cpu_run_state.trap != 0 ? cpu_run_state.trap : cycles;
}

void cpu_end_run() { cpu_run_state.budget = 0; }

void cpu_irq()
{
    if (cpu.CC & CC_I) return;
    Core core{pages_in_force()};
    core.load();
    core.enter_interrupt_full(irq_vector, CC_I);
    core.store();
}

void cpu_firq()
{
    if (cpu.CC & CC_F) return;
    Core core{pages_in_force()};
    core.load();
    core.cc &= static_cast<uint8_t>(~CC_E);
    core.push_registers(core.s, core.u, 0x81);
    core.cc |= CC_I | CC_F;
    core.pc = core.read16(firq_vector);
    core.store();
}
