// The 6809 processor: decoding, addressing modes, the instruction set, the
// stack transfers and the interrupt entries.
//
// Every memory access goes through mem_read/mem_write, once, in the order the
// instruction performs it. Operands are always decoded (with any increment or
// decrement of an index register) before the operation reads its registers.
#include "cpu6809/cpu.h"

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

// Called for each byte read with no null check, so it must hold a valid function at all times.
// cpu_init leaves both hooks alone, so they may be installed before or after it.
MemReadHook mem_read = empty_bus_read;
MemWriteHook mem_write = empty_bus_write;

#if defined(__GNUC__)
// Forces the small helpers into the opcode switch whatever the compiler's size estimate says,
// since several of them run for each emulated instruction.
#define CPU_INLINE inline __attribute__((always_inline))
#else
// Elsewhere inline is only a hint: speed may differ, behaviour does not.
#define CPU_INLINE inline
#endif

namespace {

// The masks name the flags an operation owns; set_flags leaves the rest of CC as it was. This one
// spares C, so loads, logic, INC and DEC can sit inside a multi-byte addition.
constexpr uint8_t CC_NZV = CC_N | CC_Z | CC_V;
// For the right shifts, which leave V as it was.
constexpr uint8_t CC_NZC = CC_N | CC_Z | CC_C;
// Leaves H alone; only add8 adds CC_H to this mask.
constexpr uint8_t CC_NZVC = CC_N | CC_Z | CC_V | CC_C;

// ---------------------------------------------------------------------------
// Memory and fetching

CPU_INLINE uint16_t read16(uint16_t address) {
    // The high byte sits at the lower address. Two separate statements fix the order of the hook
    // calls, which a single expression would leave to the compiler and which a handler with side
    // effects can notice.
    uint8_t hi = mem_read(address);
    // The cast wraps the address: a word read at $FFFF takes its low byte from $0000.
    uint8_t lo = mem_read(static_cast<uint16_t>(address + 1));
    return static_cast<uint16_t>(hi << 8 | lo);
}

// High byte first, at the lower address. push16 writes its two bytes in the opposite order but
// leaves the same layout in memory.
CPU_INLINE void write16(uint16_t address, uint16_t value) {
    mem_write(address, static_cast<uint8_t>(value >> 8));
    mem_write(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value));
}

// PC has already moved on when the read hook runs, so a hook that looks at cpu.PC sees the address
// after the byte being fetched.
CPU_INLINE uint8_t fetch8() { return mem_read(cpu.PC++); }

CPU_INLINE uint16_t fetch16() {
    uint16_t value = read16(cpu.PC);
    // PC moves only after both bytes are read. Callers that add an offset to PC do so after this
    // call, so the offset counts from the byte after the operand.
    cpu.PC = static_cast<uint16_t>(cpu.PC + 2);
    return value;
}

// ---------------------------------------------------------------------------
// Condition codes

// N and Z of an 8-bit result (only the low 8 bits of r count).
CPU_INLINE uint8_t flags_nz8(unsigned r) {
    // Callers pass sums and differences with carry or borrow bits still above bit 7. Without the
    // mask $FF + $01 = $100 would not count as zero.
    r &= 0xFF;
    // Bit 7 moved down by four lands on N, bit 3 of CC: $80 >> 4 = $08.
    return static_cast<uint8_t>((r >> 4 & CC_N) | (r == 0 ? CC_Z : 0));
}

// N and Z of a 16-bit result (only the low 16 bits of r count).
CPU_INLINE uint8_t flags_nz16(unsigned r) {
    r &= 0xFFFF;
    // The same for bit 15: $8000 >> 12 = $08.
    return static_cast<uint8_t>((r >> 12 & CC_N) | (r == 0 ? CC_Z : 0));
}

// Replaces the bits of CC selected by mask with flags.
CPU_INLINE void set_flags(uint8_t mask, unsigned flags) {
    // The flags are not masked here, so callers must pass only bits that lie inside mask. A stray
    // bit would be set in CC and never cleared by that operation.
    cpu.CC = static_cast<uint8_t>((cpu.CC & ~mask) | flags);
}

// C is bit 0 of CC, so this is 0 or 1 and can be added or shifted directly. It has to be read
// before set_flags replaces C.
CPU_INLINE unsigned carry_in() { return cpu.CC & CC_C; }

// ---------------------------------------------------------------------------
// Arithmetic and logic; each helper returns the result and sets its flags.

CPU_INLINE uint8_t add8(unsigned a, unsigned m, unsigned carry) {
    // The sum is kept wider than 8 bits so that the carry out stays visible in bit 8.
    unsigned r = a + m + carry;
    // a ^ m ^ r shows the carry into each bit; the one into bit 4 is the half carry, moved up to
    // H. V is set when both operands differ in sign from the result, C is bit 8. For $7F + $01 =
    // $80: H, N and V set, C clear.
    set_flags(CC_H | CC_NZVC, flags_nz8(r) | ((a ^ m ^ r) & 0x10) << 1 |
                                  ((a ^ r) & (m ^ r) & 0x80) >> 6 | (r >> 8 & 1));
    return static_cast<uint8_t>(r);
}

// Serves subtract, compare and negate; a compare simply drops the result. H is not touched.
CPU_INLINE uint8_t sub8(unsigned a, unsigned m, unsigned borrow) {
    unsigned r = a - m - borrow;
    // A borrow wraps the unsigned difference, which sets bit 8: 0 - 1 gives $FFFFFFFF, so C is 1.
    // V needs operands of different sign and a result whose sign differs from a: $80 - $01 = $7F
    // sets V and leaves C clear.
    set_flags(CC_NZVC, flags_nz8(r) | ((a ^ m) & (a ^ r) & 0x80) >> 6 | (r >> 8 & 1));
    return static_cast<uint8_t>(r);
}

CPU_INLINE uint16_t add16(unsigned a, unsigned m) {
    unsigned r = a + m;
    // As in add8, but with the sign in bit 15, so V comes down by 14, and the carry in bit 16.
    // There is no half carry. $7FFF + 1 = $8000 sets N and V.
    set_flags(CC_NZVC, flags_nz16(r) | ((a ^ r) & (m ^ r) & 0x8000) >> 14 | (r >> 16 & 1));
    return static_cast<uint16_t>(r);
}

// Used by SUBD and, through compare16, by the 16-bit compares, so both set flags in the same way.
CPU_INLINE uint16_t sub16(unsigned a, unsigned m) {
    unsigned r = a - m;
    set_flags(CC_NZVC, flags_nz16(r) | ((a ^ m) & (a ^ r) & 0x8000) >> 14 | (r >> 16 & 1));
    return static_cast<uint16_t>(r);
}

// The compares take the register by reference so that it is read after the
// operand has been decoded (CMPX ,X++ compares the incremented X).
CPU_INLINE void compare16(const uint16_t& reg, uint16_t m) { sub16(reg, m); }

// Loads, stores, logic and tests: N and Z from the value, V cleared.
CPU_INLINE uint8_t test8(uint8_t v) {
    // C survives because it is not in the mask: an LDA between two ADCA instructions does not lose
    // the carry.
    set_flags(CC_NZV, flags_nz8(v));
    return v;
}

CPU_INLINE uint16_t test16(uint16_t v) {
    set_flags(CC_NZV, flags_nz16(v));
    return v;
}

// Going through sub8 gives the edge cases: C is set for any m but 0, and $80 negates to itself
// with V set.
CPU_INLINE uint8_t neg8(uint8_t m) { return sub8(0, m, 0); }

CPU_INLINE uint8_t com8(uint8_t m) {
    uint8_t r = static_cast<uint8_t>(~m);
    // C is set whatever the operand, and V is cleared. $FF gives 0 with Z and C.
    set_flags(CC_NZVC, flags_nz8(r) | CC_C);
    return r;
}

CPU_INLINE uint8_t lsr8(uint8_t m) {
    uint8_t r = static_cast<uint8_t>(m >> 1);
    // Bit 7 of the result is 0 after the shift, so N is just cleared by the mask. C takes the bit
    // shifted out: $01 gives 0 with Z and C.
    set_flags(CC_NZC, (r == 0 ? CC_Z : 0) | (m & 1));
    return r;
}

CPU_INLINE uint8_t ror8(uint8_t m) {
    // The old C enters at bit 7 and must be taken before set_flags puts bit 0 of m there. With C
    // set, $02 becomes $81 and C is cleared.
    uint8_t r = static_cast<uint8_t>(m >> 1 | carry_in() << 7);
    set_flags(CC_NZC, flags_nz8(r) | (m & 1));
    return r;
}

CPU_INLINE uint8_t asr8(uint8_t m) {
    // Bit 7 is put back to keep the sign: $81 becomes $C0, with C set from bit 0.
    uint8_t r = static_cast<uint8_t>(m >> 1 | (m & 0x80));
    set_flags(CC_NZC, flags_nz8(r) | (m & 1));
    return r;
}

// Left shifts: V is the new N XOR the new C.
CPU_INLINE uint8_t shift_left_flags(uint8_t m, unsigned r) {
    unsigned c = m >> 7;
    // r may still have the bit shifted out in bit 8, so N is picked from bit 7 alone. $40 << 1 =
    // $80 has N 1 and C 0, so V is set; $C0 << 1 has both at 1, so V is clear.
    set_flags(CC_NZVC, flags_nz8(r) | ((r >> 7 & 1) ^ c) << 1 | c);
    return static_cast<uint8_t>(r);
}

CPU_INLINE uint8_t asl8(uint8_t m) { return shift_left_flags(m, static_cast<unsigned>(m) << 1); }

CPU_INLINE uint8_t rol8(uint8_t m) {
    // The old carry is read while the argument is built, before shift_left_flags writes the new
    // one.
    return shift_left_flags(m, static_cast<unsigned>(m) << 1 | carry_in());
}

CPU_INLINE uint8_t dec8(uint8_t m) {
    uint8_t r = static_cast<uint8_t>(m - 1);
    // Only $80 to $7F overflows. C is left alone, so a DEC loop counter does not disturb a carry
    // passed from round to round.
    set_flags(CC_NZV, flags_nz8(r) | (m == 0x80 ? CC_V : 0));
    return r;
}

CPU_INLINE uint8_t inc8(uint8_t m) {
    uint8_t r = static_cast<uint8_t>(m + 1);
    // Only $7F to $80 overflows. $FF wraps to 0 with Z set and no trace in C.
    set_flags(CC_NZV, flags_nz8(r) | (m == 0x7F ? CC_V : 0));
    return r;
}

CPU_INLINE uint8_t clr8() {
    set_flags(CC_NZVC, CC_Z);
    return 0;
}

CPU_INLINE void daa() {
    unsigned a = cpu.A();
    unsigned t = a;
    // Corrects the low digit when it ran past 9 or the last addition carried out of it. After $19
    // + $23 = $3C this gives $42.
    if ((cpu.CC & CC_H) || (a & 0x0F) > 9) t += 0x06;
    // The mask keeps bit 8, since the first correction may itself carry out: $FA + $06 = $100
    // still needs the second one and ends as $60 with a carry. With $F0 as the mask it would be
    // missed.
    if ((cpu.CC & CC_C) || (t & 0x1F0) > 0x90) t += 0x60;
    uint8_t r = static_cast<uint8_t>(t);
    // A carry from the addition itself is kept even when the correction produces none, so a chain
    // of decimal digits stays right.
    unsigned c = carry_in() | (t >> 8 & 1);
    set_flags(CC_NZVC, flags_nz8(r) | (c ^ (r >> 7)) << 1 | c);
    cpu.set_A(r);
}

CPU_INLINE void mul() {
    uint16_t r = static_cast<uint16_t>(cpu.A() * cpu.B());
    cpu.D = r;
    // C copies bit 7 of the product, so that a following ADCA #0 rounds the high byte: $10 * $08 =
    // $0080 sets C. N and V keep their values.
    set_flags(CC_Z | CC_C, (r == 0 ? CC_Z : 0) | (r >> 7 & 1));
}

CPU_INLINE void sex() {
    // Passing through int8_t copies bit 7 of B into all of A: B = $80 gives D = $FF80.
    cpu.D = static_cast<uint16_t>(static_cast<int8_t>(cpu.B()));
    set_flags(CC_NZV, flags_nz16(cpu.D));
}

// Branch conditions, indexed by the low nibble of the branch opcode.
CPU_INLINE bool condition(unsigned code) {
    unsigned cc = cpu.CC;
    // The flags become bools so that n == v compares their truth. The raw masked bits sit in
    // different positions, and two set flags would not be equal.
    bool n = cc & CC_N, z = cc & CC_Z, v = cc & CC_V, c = cc & CC_C;
    // The long branches pass their whole opcode, so the high nibble is cut off here.
    switch (code & 0xF) {
    case 0x0: return true;        // BRA
    case 0x1: return false;       // BRN
    case 0x2: return !(c || z);   // BHI
    case 0x3: return c || z;      // BLS
    case 0x4: return !c;          // BCC
    case 0x5: return c;           // BCS
    case 0x6: return !z;          // BNE
    case 0x7: return z;           // BEQ
    case 0x8: return !v;          // BVC
    case 0x9: return v;           // BVS
    case 0xA: return !n;          // BPL
    case 0xB: return n;           // BMI
    case 0xC: return n == v;      // BGE
    case 0xD: return n != v;      // BLT
    case 0xE: return !z && n == v;  // BGT
    default: return z || n != v;    // BLE
    }
}

// ---------------------------------------------------------------------------
// Stack transfers

CPU_INLINE void push8(uint16_t& sp, uint8_t v) {
    // The pointer moves first, so it stays on the last byte stacked and the first push from $8000
    // lands at $7FFF.
    --sp;
    mem_write(sp, v);
    // Added, not assigned, so that several pushes and an indexed decode in one instruction sum up.
    cpu.extra_cycles += 1;
}

// The low byte goes first, to the higher address, so the word lies in memory in normal order.
// Pushing $1234 from $8000 puts $34 at $7FFF and $12 at $7FFE.
CPU_INLINE void push16(uint16_t& sp, uint16_t v) {
    --sp;
    mem_write(sp, static_cast<uint8_t>(v));
    --sp;
    mem_write(sp, static_cast<uint8_t>(v >> 8));
    cpu.extra_cycles += 2;
}

// The reverse of push8: read first, then move, so the pointer ends on the next byte still stacked.
CPU_INLINE uint8_t pull8(uint16_t& sp) {
    uint8_t v = mem_read(sp);
    ++sp;
    cpu.extra_cycles += 1;
    return v;
}

CPU_INLINE uint16_t pull16(uint16_t& sp) {
    uint8_t hi = mem_read(sp);
    ++sp;
    uint8_t lo = mem_read(sp);
    ++sp;
    cpu.extra_cycles += 2;
    return static_cast<uint16_t>(hi << 8 | lo);
}

// Mask bits: 7 PC, 6 the other stack pointer, 5 Y, 4 X, 3 DP, 2 B, 1 A, 0 CC.
void push_registers(uint16_t& sp, uint16_t& other, uint8_t mask) {
    // PC goes first and ends at the highest address, CC last at the lowest. pull_registers walks
    // the mask the other way, and the two orders must stay mirrored. A mask of $FF moves 12 bytes,
    // so PSHS costs 5 + 12 = 17 cycles.
    if (mask & 0x80) push16(sp, cpu.PC);
    if (mask & 0x40) push16(sp, other);
    if (mask & 0x20) push16(sp, cpu.Y);
    if (mask & 0x10) push16(sp, cpu.X);
    if (mask & 0x08) push8(sp, cpu.DP());
    if (mask & 0x04) push8(sp, cpu.B());
    if (mask & 0x02) push8(sp, cpu.A());
    if (mask & 0x01) push8(sp, cpu.CC);
}

void pull_registers(uint16_t& sp, uint16_t& other, uint8_t mask) {
    // CC lies lowest on the stack, which is what lets RTI pull it alone before deciding what else
    // to take.
    if (mask & 0x01) cpu.CC = pull8(sp);
    if (mask & 0x02) cpu.set_A(pull8(sp));
    if (mask & 0x04) cpu.set_B(pull8(sp));
    if (mask & 0x08) cpu.set_DP(pull8(sp));
    if (mask & 0x10) cpu.X = pull16(sp);
    if (mask & 0x20) cpu.Y = pull16(sp);
    if (mask & 0x40) other = pull16(sp);
    // Pulling PC last makes PULS with bit 7 a return: the next step fetches from the address just
    // pulled.
    if (mask & 0x80) cpu.PC = pull16(sp);
}

// Stacks the whole state on S (E set first) and jumps through a vector.
void enter_interrupt_full(uint16_t vector, uint8_t mask_bits) {
    // Must come before the push: RTI looks at E in the stacked CC to know that the whole state is
    // there.
    cpu.CC |= CC_E;
    push_registers(cpu.S, cpu.U, 0xFF);
    cpu.CC |= mask_bits;
    cpu.PC = read16(vector);
}

// ---------------------------------------------------------------------------
// Addressing modes

CPU_INLINE uint16_t address_direct() {
    // Only the low byte is replaced; the high byte persists as the page. With $20 there, operand
    // $45 gives $2045.
    set_lo_byte(cpu.direct_address, fetch8());
    return cpu.direct_address;
}

CPU_INLINE uint16_t address_extended() {
    cpu.effective_address = fetch16();
    return cpu.effective_address;
}

// In the order of post-byte bits 5 and 6. The pointers refer to members of the global cpu, so a
// reset has to assign into that object, as cpu_init does.
constexpr uint16_t* index_registers[4] = {&cpu.X, &cpu.Y, &cpu.U, &cpu.S};

// Decodes an indexed post-byte and what follows it; stores the effective
// address and the post-byte's extra cycles.
uint16_t address_indexed() {
    uint8_t post = fetch8();
    // A reference, so the increment and decrement forms change the register itself. The
    // PC-relative and [off16] forms ignore it.
    uint16_t& r = *index_registers[post >> 5 & 3];
    unsigned ea;
    int extra;
    if (!(post & 0x80)) {
        // Sign-extends the 5-bit offset: $1F ^ $10 = $0F, minus $10 is -1, while $0F gives 15. A
        // negative value wraps as unsigned and is cut to 16 bits at the end.
        ea = r + (static_cast<unsigned>((post & 0x1F) ^ 0x10) - 0x10);
        extra = 1;
    } else {
        // Bit 4 selects the indirect forms, so each code from $10 up reads the final address from
        // memory.
        switch (post & 0x1F) {
        // The address is taken before the register moves; the two decrement forms below do it the
        // other way round.
        case 0x00: ea = r; r = static_cast<uint16_t>(r + 1); extra = 2; break;   // ,R+
        case 0x01: ea = r; r = static_cast<uint16_t>(r + 2); extra = 3; break;   // ,R++
        case 0x02: r = static_cast<uint16_t>(r - 1); ea = r; extra = 2; break;   // ,-R
        case 0x03: r = static_cast<uint16_t>(r - 2); ea = r; extra = 3; break;   // ,--R
        case 0x05: ea = r + static_cast<int8_t>(cpu.B()); extra = 1; break;      // B,R
        case 0x06: ea = r + static_cast<int8_t>(cpu.A()); extra = 1; break;      // A,R
        case 0x08: { int8_t off = static_cast<int8_t>(fetch8()); ea = r + off; extra = 1; break; }
        case 0x09: { uint16_t off = fetch16(); ea = r + off; extra = 4; break; }
        case 0x0B: ea = r + cpu.D; extra = 4; break;                              // D,R
        // The offset is fetched in its own statement so that cpu.PC already points past it. Inside
        // one expression the order of the fetch and the read of PC would be open.
        case 0x0C: { int8_t off = static_cast<int8_t>(fetch8()); ea = cpu.PC + off; extra = 1; break; }
        case 0x0D: { uint16_t off = fetch16(); ea = cpu.PC + off; extra = 5; break; }
        // The pointer is read at the old R, then R moves by 2. In [,--R] R moves first.
        case 0x11: ea = read16(r); r = static_cast<uint16_t>(r + 2); extra = 6; break;  // [,R++]
        case 0x13: r = static_cast<uint16_t>(r - 2); ea = read16(r); extra = 6; break;  // [,--R]
        case 0x15: ea = read16(static_cast<uint16_t>(r + static_cast<int8_t>(cpu.B()))); extra = 4; break;
        case 0x16: ea = read16(static_cast<uint16_t>(r + static_cast<int8_t>(cpu.A()))); extra = 4; break;
        case 0x18: {
            int8_t off = static_cast<int8_t>(fetch8());
            ea = read16(static_cast<uint16_t>(r + off));
            extra = 4;
            break;
        }
        case 0x19: {
            uint16_t off = fetch16();
            ea = read16(static_cast<uint16_t>(r + off));
            extra = 7;
            break;
        }
        case 0x1B: ea = read16(static_cast<uint16_t>(r + cpu.D)); extra = 7; break;
        case 0x1C: {
            int8_t off = static_cast<int8_t>(fetch8());
            ea = read16(static_cast<uint16_t>(cpu.PC + off));
            extra = 4;
            break;
        }
        case 0x1D: {
            uint16_t off = fetch16();
            ea = read16(static_cast<uint16_t>(cpu.PC + off));
            extra = 8;
            break;
        }
        case 0x1F: ea = read16(fetch16()); extra = 5; break;                     // [off16]
        // ,R and the undefined forms that act as ,R
        case 0x04: case 0x07: case 0x0A: case 0x0E: case 0x0F:
            ea = r; extra = 0; break;
        // [,R] and the undefined forms that act as [,R]
        default:
            ea = read16(r); extra = 3; break;
        }
    }
    // Assigned, not added, so anything counted earlier in the step is lost. JSR relies on this
    // order: the address is decoded first, then the push adds its 2.
    cpu.extra_cycles = extra;
    // Wraps sums that left the 16-bit range: $FFFF + 2 becomes $0001.
    cpu.effective_address = static_cast<uint16_t>(ea);
    return cpu.effective_address;
}

// Operand fetchers for the four memory modes.
CPU_INLINE uint8_t imm8() { return fetch8(); }
CPU_INLINE uint16_t imm16() { return fetch16(); }
CPU_INLINE uint8_t dir8() { return mem_read(address_direct()); }
CPU_INLINE uint16_t dir16() { return read16(address_direct()); }
CPU_INLINE uint8_t idx8() { return mem_read(address_indexed()); }
CPU_INLINE uint16_t idx16() { return read16(address_indexed()); }
CPU_INLINE uint8_t ext8() { return mem_read(address_extended()); }
CPU_INLINE uint16_t ext16() { return read16(address_extended()); }

// Stores read the register after the address has been decoded.
CPU_INLINE void store8(uint16_t address, uint8_t value) { mem_write(address, test8(value)); }
// With X = $2000, STX ,X++ writes $2002 at $2000: the address is a copy from before the increment,
// the register is read after it.
CPU_INLINE void store16(uint16_t address, const uint16_t& reg) { write16(address, test16(reg)); }

// Read-modify-write on memory: one read, one write at the same address.
template <uint8_t (*Op)(uint8_t)>
CPU_INLINE void modify(uint16_t address) {
    // One address is used for both accesses, so an indexed increment or decrement takes place once
    // per instruction.
    uint8_t m = mem_read(address);
    mem_write(address, Op(m));
}

CPU_INLINE void test_memory(uint16_t address) { test8(mem_read(address)); }
CPU_INLINE void clear_memory(uint16_t address) { mem_write(address, clr8()); }

// ---------------------------------------------------------------------------
// Control flow

CPU_INLINE int short_branch(bool taken) {
    if (taken) {
        // The fetch moves PC past the operand before the offset is added. At $1000, offset $FE is
        // -2 from $1002 and branches to itself.
        int8_t off = static_cast<int8_t>(fetch8());
        cpu.PC = static_cast<uint16_t>(cpu.PC + off);
    } else {
        // An untaken branch steps over the offset without reading it through mem_read.
        cpu.PC = static_cast<uint16_t>(cpu.PC + 1);
    }
    return 3;
}

CPU_INLINE int long_branch(bool taken) {
    if (taken) {
        uint16_t off = fetch16();
        cpu.PC = static_cast<uint16_t>(cpu.PC + off);
        // A taken long branch costs 6 cycles, an untaken one 5. This counts on cpu_step having
        // cleared extra_cycles.
        cpu.extra_cycles += 1;
    } else {
        cpu.PC = static_cast<uint16_t>(cpu.PC + 2);
    }
    return 5 + cpu.extra_cycles;
}

CPU_INLINE void jump_subroutine(uint16_t target) {
    // Callers have fetched their operands by now, so the stacked PC is the next instruction. The
    // target is worked out before the push, so JSR ,S uses the S from before it.
    push16(cpu.S, cpu.PC);
    cpu.PC = target;
}

// TFR/EXG register codes: 0 D, 1 X, 2 Y, 3 U, 4 S, 5 PC, 8 A, 9 B, $A CC, $B DP.
uint16_t transfer_read(unsigned code) {
    // 8-bit registers come back zero-extended. transfer_valid has already limited the codes, so
    // default stands for $B alone.
    switch (code) {
    case 0x0: return cpu.D;
    case 0x1: return cpu.X;
    case 0x2: return cpu.Y;
    case 0x3: return cpu.U;
    case 0x4: return cpu.S;
    case 0x5: return cpu.PC;
    case 0x8: return cpu.A();
    case 0x9: return cpu.B();
    case 0xA: return cpu.CC;
    default: return cpu.DP();
    }
}

void transfer_write(unsigned code, uint16_t v) {
    switch (code) {
    case 0x0: cpu.D = v; break;
    case 0x1: cpu.X = v; break;
    case 0x2: cpu.Y = v; break;
    case 0x3: cpu.U = v; break;
    case 0x4: cpu.S = v; break;
    case 0x5: cpu.PC = v; break;
    case 0x8: cpu.set_A(static_cast<uint8_t>(v)); break;
    case 0x9: cpu.set_B(static_cast<uint8_t>(v)); break;
    case 0xA: cpu.CC = static_cast<uint8_t>(v); break;
    default: cpu.set_DP(static_cast<uint8_t>(v)); break;
    }
}

// A transfer happens only between two different registers of the same width.
bool transfer_valid(unsigned r1, unsigned r2) {
    // The tests below also reject codes 6, 7 and $C to $F, on either side.
    if (r1 == r2) return false;
    if (r1 <= 5 && r2 <= 5) return true;
    return r1 >= 8 && r1 <= 0xB && r2 >= 8 && r2 <= 0xB;
}

void tfr() {
    // The post-byte is consumed even when the pair is invalid, so the instruction keeps its
    // length. The high nibble is the source: $12 copies X to Y.
    uint8_t post = fetch8();
    unsigned r1 = post >> 4, r2 = post & 0xF;
    if (transfer_valid(r1, r2)) transfer_write(r2, transfer_read(r1));
}

void exg() {
    uint8_t post = fetch8();
    unsigned r1 = post >> 4, r2 = post & 0xF;
    if (transfer_valid(r1, r2)) {
        // Both values are read before either is written; otherwise the second register would get
        // its own value back.
        uint16_t v1 = transfer_read(r1);
        uint16_t v2 = transfer_read(r2);
        transfer_write(r1, v2);
        transfer_write(r2, v1);
    }
}

// ---------------------------------------------------------------------------
// Pages 1 and 2

int step_page1(uint8_t op) {
    switch (op) {
    case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27:
    case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E: case 0x2F:
        return long_branch(condition(op));
    case 0x3F: enter_interrupt_full(0xFFF4, 0); return 20;                  // SWI2
    case 0x83: compare16(cpu.D, imm16()); return 5;                          // CMPD
    case 0x8C: compare16(cpu.Y, imm16()); return 5;                          // CMPY
    case 0x8E: cpu.Y = test16(imm16()); return 4;                            // LDY
    case 0x93: compare16(cpu.D, dir16()); return 7;
    case 0x9C: compare16(cpu.Y, dir16()); return 7;
    case 0x9E: cpu.Y = test16(dir16()); return 6;
    case 0x9F: store16(address_direct(), cpu.Y); return 6;                   // STY
    case 0xA3: compare16(cpu.D, idx16()); return 7 + cpu.extra_cycles;
    case 0xAC: compare16(cpu.Y, idx16()); return 7 + cpu.extra_cycles;
    case 0xAE: cpu.Y = test16(idx16()); return 6 + cpu.extra_cycles;
    case 0xAF: store16(address_indexed(), cpu.Y); return 6 + cpu.extra_cycles;
    case 0xB3: compare16(cpu.D, ext16()); return 8;
    case 0xBC: compare16(cpu.Y, ext16()); return 8;
    case 0xBE: cpu.Y = test16(ext16()); return 7;
    case 0xBF: store16(address_extended(), cpu.Y); return 7;
    case 0xCE: cpu.S = test16(imm16()); return 4;                            // LDS
    case 0xDE: cpu.S = test16(dir16()); return 6;
    case 0xDF: store16(address_direct(), cpu.S); return 6;                   // STS
    case 0xEE: cpu.S = test16(idx16()); return 6 + cpu.extra_cycles;
    case 0xEF: store16(address_indexed(), cpu.S); return 6 + cpu.extra_cycles;
    case 0xFE: cpu.S = test16(ext16()); return 7;
    case 0xFF: store16(address_extended(), cpu.S); return 7;
    // The prefix is folded into the trap code: $10 $12 returns -$1012, which a caller can negate
    // and print.
    default: return -(0x1000 + op);
    }
}

int step_page2(uint8_t op) {
    switch (op) {
    case 0x3F: enter_interrupt_full(0xFFF2, 0); return 20;                  // SWI3
    case 0x83: compare16(cpu.U, imm16()); return 5;                          // CMPU
    case 0x8C: compare16(cpu.S, imm16()); return 5;                          // CMPS
    case 0x93: compare16(cpu.U, dir16()); return 7;
    case 0x9C: compare16(cpu.S, dir16()); return 7;
    case 0xA3: compare16(cpu.U, idx16()); return 7 + cpu.extra_cycles;
    case 0xAC: compare16(cpu.S, idx16()); return 7 + cpu.extra_cycles;
    case 0xB3: compare16(cpu.U, ext16()); return 8;
    case 0xBC: compare16(cpu.S, ext16()); return 8;
    default: return -(0x1100 + op);
    }
}

// A run of prefixes: the last one selects the page. A run that covers the
// whole address space (memory holding nothing but prefix bytes) is cut
// there and reported as a trap of the last prefix, so that one step always
// ends.
int step_prefixed(uint8_t prefix) {
    uint8_t op = fetch8();
    // run counts the prefixes seen so far; it starts at 2 because the one passed in and op are two
    // already when the loop is entered.
    for (unsigned run = 2; op == 0x10 || op == 0x11; ++run) {
        prefix = op;
        // Memory full of $10 ends here with -$1010 instead of looping for ever.
        if (run >= 0x10000) return -((prefix == 0x10 ? 0x1000 : 0x1100) + op);
        op = fetch8();
    }
    // Only the last prefix counts, and repeated ones add no cycles.
    return prefix == 0x10 ? step_page1(op) : step_page2(op);
}

}  // namespace

// ---------------------------------------------------------------------------

uint16_t mem_read16(uint16_t address) { return read16(address); }

void mem_write16(uint16_t address, uint16_t value) { write16(address, value); }

// Resets the registers but does not read the reset vector: the caller sets cpu.PC before the first
// step.
void cpu_init() { cpu = CpuState{}; }

void cpu_irq() {
    // A masked request is dropped, not remembered, so the caller has to call again for as long as
    // the request stands.
    if (cpu.CC & CC_I) return;
    enter_interrupt_full(0xFFF8, CC_I);
}

void cpu_firq() {
    if (cpu.CC & CC_F) return;
    // Cleared before stacking, the opposite of the full entry, so that RTI pulls back only CC and
    // PC.
    cpu.CC &= static_cast<uint8_t>(~CC_E);
    // $81 selects PC and CC, three bytes. Any other register the handler uses it must save itself.
    push_registers(cpu.S, cpu.U, 0x81);
    cpu.CC |= CC_I | CC_F;
    cpu.PC = read16(0xFFF6);
}

int cpu_step() {
    // Stack transfers and long branches only add to this count, so a leftover from the last step
    // or an interrupt entry would be charged to this instruction.
    cpu.extra_cycles = 0;
    uint8_t op = fetch8();
    switch (op) {
    // $0x: read-modify-write, direct
    case 0x00: modify<neg8>(address_direct()); return 6;
    case 0x01: address_direct(); return 3;  // operand byte only, does nothing
    case 0x03: modify<com8>(address_direct()); return 6;
    case 0x04: modify<lsr8>(address_direct()); return 6;
    case 0x06: modify<ror8>(address_direct()); return 6;
    case 0x07: modify<asr8>(address_direct()); return 6;
    case 0x08: modify<asl8>(address_direct()); return 6;
    case 0x09: modify<rol8>(address_direct()); return 6;
    case 0x0A: modify<dec8>(address_direct()); return 6;
    case 0x0C: modify<inc8>(address_direct()); return 6;
    case 0x0D: test_memory(address_direct()); return 6;
    case 0x0E: cpu.PC = address_direct(); return 3;
    case 0x0F: clear_memory(address_direct()); return 6;

    // $1x
    case 0x10: case 0x11: return step_prefixed(op);
    case 0x12: return 2;                                               // NOP
    case 0x13: return 4;                                               // SYNC
    case 0x16: { uint16_t off = fetch16(); cpu.PC = static_cast<uint16_t>(cpu.PC + off); return 5; }  // LBRA
    // jump_subroutine stacks the PC left by fetch16, the address after the offset, while the
    // target is already computed from that same PC.
    case 0x17: { uint16_t off = fetch16(); jump_subroutine(static_cast<uint16_t>(cpu.PC + off)); return 9; }  // LBSR
    case 0x19: daa(); return 2;
    case 0x1A: cpu.CC |= imm8(); return 3;                             // ORCC
    case 0x1C: cpu.CC &= imm8(); return 3;                             // ANDCC
    case 0x1D: sex(); return 2;
    case 0x1E: exg(); return 8;
    case 0x1F: tfr(); return 6;

    // $2x: short branches
    case 0x20: return short_branch(condition(0x0));
    case 0x21: return short_branch(condition(0x1));
    case 0x22: return short_branch(condition(0x2));
    case 0x23: return short_branch(condition(0x3));
    case 0x24: return short_branch(condition(0x4));
    case 0x25: return short_branch(condition(0x5));
    case 0x26: return short_branch(condition(0x6));
    case 0x27: return short_branch(condition(0x7));
    case 0x28: return short_branch(condition(0x8));
    case 0x29: return short_branch(condition(0x9));
    case 0x2A: return short_branch(condition(0xA));
    case 0x2B: return short_branch(condition(0xB));
    case 0x2C: return short_branch(condition(0xC));
    case 0x2D: return short_branch(condition(0xD));
    case 0x2E: return short_branch(condition(0xE));
    case 0x2F: return short_branch(condition(0xF));

    // $3x
    case 0x30: {                                                       // LEAX
        uint16_t ea = address_indexed();
        // Assigned after decoding, so the address wins over an increment: LEAX ,X+ leaves X as it
        // was, while LEAX ,-X lowers it by 1.
        cpu.X = ea;
        // Only Z changes, which lets LEAX -1,X followed by BNE count a loop. LEAS and LEAU below
        // leave CC alone.
        set_flags(CC_Z, ea == 0 ? CC_Z : 0);
        return 4 + cpu.extra_cycles;
    }
    case 0x31: {                                                       // LEAY
        uint16_t ea = address_indexed();
        cpu.Y = ea;
        set_flags(CC_Z, ea == 0 ? CC_Z : 0);
        return 4 + cpu.extra_cycles;
    }
    case 0x32: { uint16_t ea = address_indexed(); cpu.S = ea; return 4 + cpu.extra_cycles; }  // LEAS
    case 0x33: { uint16_t ea = address_indexed(); cpu.U = ea; return 4 + cpu.extra_cycles; }  // LEAU
    case 0x34: push_registers(cpu.S, cpu.U, imm8()); return 5 + cpu.extra_cycles;   // PSHS
    case 0x35: pull_registers(cpu.S, cpu.U, imm8()); return 5 + cpu.extra_cycles;   // PULS
    case 0x36: push_registers(cpu.U, cpu.S, imm8()); return 5 + cpu.extra_cycles;   // PSHU
    case 0x37: pull_registers(cpu.U, cpu.S, imm8()); return 5 + cpu.extra_cycles;   // PULU
    case 0x39: cpu.PC = pull16(cpu.S); return 5;                       // RTS
    // B is added unsigned and no flag changes: X = $1000 with B = $FF gives $10FF, where LEAX B,X
    // would give $0FFF.
    case 0x3A: cpu.X = static_cast<uint16_t>(cpu.X + cpu.B()); return 3;  // ABX
    case 0x3B:                                                         // RTI
        // CC has to come back first and by itself, since its E bit says how much more was stacked.
        pull_registers(cpu.S, cpu.U, 0x01);
        // $FE pulls everything but CC, as the full entries stacked it; $80 pulls PC alone, as
        // cpu_firq left it.
        pull_registers(cpu.S, cpu.U, (cpu.CC & CC_E) ? 0xFE : 0x80);
        return 4 + cpu.extra_cycles;
    case 0x3C: { uint8_t n = imm8(); cpu.CC = static_cast<uint8_t>((cpu.CC & n) | CC_E); return 20; }  // CWAI
    case 0x3D: mul(); return 11;
    case 0x3F: enter_interrupt_full(0xFFFA, CC_I | CC_F); return 19;   // SWI

    // $4x: inherent on A
    case 0x40: cpu.set_A(neg8(cpu.A())); return 2;
    case 0x43: cpu.set_A(com8(cpu.A())); return 2;
    case 0x44: cpu.set_A(lsr8(cpu.A())); return 2;
    case 0x46: cpu.set_A(ror8(cpu.A())); return 2;
    case 0x47: cpu.set_A(asr8(cpu.A())); return 2;
    case 0x48: cpu.set_A(asl8(cpu.A())); return 2;
    case 0x49: cpu.set_A(rol8(cpu.A())); return 2;
    case 0x4A: cpu.set_A(dec8(cpu.A())); return 2;
    case 0x4C: cpu.set_A(inc8(cpu.A())); return 2;
    case 0x4D: test8(cpu.A()); return 2;
    case 0x4F: cpu.set_A(clr8()); return 2;

    // $5x: inherent on B
    case 0x50: cpu.set_B(neg8(cpu.B())); return 2;
    case 0x53: cpu.set_B(com8(cpu.B())); return 2;
    case 0x54: cpu.set_B(lsr8(cpu.B())); return 2;
    case 0x56: cpu.set_B(ror8(cpu.B())); return 2;
    case 0x57: cpu.set_B(asr8(cpu.B())); return 2;
    case 0x58: cpu.set_B(asl8(cpu.B())); return 2;
    case 0x59: cpu.set_B(rol8(cpu.B())); return 2;
    case 0x5A: cpu.set_B(dec8(cpu.B())); return 2;
    case 0x5C: cpu.set_B(inc8(cpu.B())); return 2;
    case 0x5D: test8(cpu.B()); return 2;
    case 0x5F: cpu.set_B(clr8()); return 2;

    // $6x: read-modify-write, indexed
    case 0x60: modify<neg8>(address_indexed()); return 6 + cpu.extra_cycles;
    case 0x63: modify<com8>(address_indexed()); return 6 + cpu.extra_cycles;
    case 0x64: modify<lsr8>(address_indexed()); return 6 + cpu.extra_cycles;
    case 0x66: modify<ror8>(address_indexed()); return 6 + cpu.extra_cycles;
    case 0x67: modify<asr8>(address_indexed()); return 6 + cpu.extra_cycles;
    case 0x68: modify<asl8>(address_indexed()); return 6 + cpu.extra_cycles;
    case 0x69: modify<rol8>(address_indexed()); return 6 + cpu.extra_cycles;
    case 0x6A: modify<dec8>(address_indexed()); return 6 + cpu.extra_cycles;
    case 0x6C: modify<inc8>(address_indexed()); return 6 + cpu.extra_cycles;
    case 0x6D: test_memory(address_indexed()); return 6 + cpu.extra_cycles;
    case 0x6E: cpu.PC = address_indexed(); return 3 + cpu.extra_cycles;
    case 0x6F: clear_memory(address_indexed()); return 6 + cpu.extra_cycles;

    // $7x: read-modify-write, extended
    case 0x70: modify<neg8>(address_extended()); return 7;
    case 0x73: modify<com8>(address_extended()); return 7;
    case 0x74: modify<lsr8>(address_extended()); return 7;
    case 0x76: modify<ror8>(address_extended()); return 7;
    case 0x77: modify<asr8>(address_extended()); return 7;
    case 0x78: modify<asl8>(address_extended()); return 7;
    case 0x79: modify<rol8>(address_extended()); return 7;
    case 0x7A: modify<dec8>(address_extended()); return 7;
    case 0x7C: modify<inc8>(address_extended()); return 7;
    case 0x7D: test_memory(address_extended()); return 7;
    case 0x7E: cpu.PC = address_extended(); return 4;
    case 0x7F: clear_memory(address_extended()); return 7;

    // $8x: A, immediate
    case 0x80: cpu.set_A(sub8(cpu.A(), imm8(), 0)); return 2;          // SUBA
    case 0x81: sub8(cpu.A(), imm8(), 0); return 2;                     // CMPA
    // The borrow is passed as an argument, so it is read before sub8 writes the new C.
    case 0x82: cpu.set_A(sub8(cpu.A(), imm8(), carry_in())); return 2; // SBCA
    case 0x83: cpu.D = sub16(cpu.D, imm16()); return 4;                // SUBD
    case 0x84: cpu.set_A(test8(cpu.A() & imm8())); return 2;           // ANDA
    case 0x85: test8(cpu.A() & imm8()); return 2;                      // BITA
    case 0x86: cpu.set_A(test8(imm8())); return 2;                     // LDA
    case 0x88: cpu.set_A(test8(cpu.A() ^ imm8())); return 2;           // EORA
    case 0x89: cpu.set_A(add8(cpu.A(), imm8(), carry_in())); return 2; // ADCA
    case 0x8A: cpu.set_A(test8(cpu.A() | imm8())); return 2;           // ORA
    case 0x8B: cpu.set_A(add8(cpu.A(), imm8(), 0)); return 2;          // ADDA
    case 0x8C: compare16(cpu.X, imm16()); return 4;                    // CMPX
    case 0x8D: {                                                       // BSR
        uint8_t off = fetch8();
        // BSR leaves its offset in the low byte of direct_address, as a direct operand would; the
        // next direct access overwrites it.
        set_lo_byte(cpu.direct_address, off);
        jump_subroutine(static_cast<uint16_t>(cpu.PC + static_cast<int8_t>(off)));
        return 7;
    }
    case 0x8E: cpu.X = test16(imm16()); return 3;                      // LDX

    // $9x: A, direct
    case 0x90: cpu.set_A(sub8(cpu.A(), dir8(), 0)); return 4;
    case 0x91: sub8(cpu.A(), dir8(), 0); return 4;
    case 0x92: cpu.set_A(sub8(cpu.A(), dir8(), carry_in())); return 4;
    case 0x93: cpu.D = sub16(cpu.D, dir16()); return 6;
    case 0x94: cpu.set_A(test8(cpu.A() & dir8())); return 4;
    case 0x95: test8(cpu.A() & dir8()); return 4;
    case 0x96: cpu.set_A(test8(dir8())); return 4;
    case 0x97: store8(address_direct(), cpu.A()); return 4;            // STA
    case 0x98: cpu.set_A(test8(cpu.A() ^ dir8())); return 4;
    case 0x99: cpu.set_A(add8(cpu.A(), dir8(), carry_in())); return 4;
    case 0x9A: cpu.set_A(test8(cpu.A() | dir8())); return 4;
    case 0x9B: cpu.set_A(add8(cpu.A(), dir8(), 0)); return 4;
    case 0x9C: compare16(cpu.X, dir16()); return 6;
    case 0x9D: jump_subroutine(address_direct()); return 7;            // JSR
    case 0x9E: cpu.X = test16(dir16()); return 5;
    case 0x9F: store16(address_direct(), cpu.X); return 5;             // STX

    // $Ax: A, indexed
    case 0xA0: cpu.set_A(sub8(cpu.A(), idx8(), 0)); return 4 + cpu.extra_cycles;
    // The order in which the two arguments are evaluated does not matter: decoding an index may
    // change X, Y, U or S, but not A, B or D.
    case 0xA1: sub8(cpu.A(), idx8(), 0); return 4 + cpu.extra_cycles;
    case 0xA2: cpu.set_A(sub8(cpu.A(), idx8(), carry_in())); return 4 + cpu.extra_cycles;
    case 0xA3: cpu.D = sub16(cpu.D, idx16()); return 6 + cpu.extra_cycles;
    case 0xA4: cpu.set_A(test8(cpu.A() & idx8())); return 4 + cpu.extra_cycles;
    case 0xA5: test8(cpu.A() & idx8()); return 4 + cpu.extra_cycles;
    case 0xA6: cpu.set_A(test8(idx8())); return 4 + cpu.extra_cycles;
    case 0xA7: store8(address_indexed(), cpu.A()); return 4 + cpu.extra_cycles;
    case 0xA8: cpu.set_A(test8(cpu.A() ^ idx8())); return 4 + cpu.extra_cycles;
    case 0xA9: cpu.set_A(add8(cpu.A(), idx8(), carry_in())); return 4 + cpu.extra_cycles;
    case 0xAA: cpu.set_A(test8(cpu.A() | idx8())); return 4 + cpu.extra_cycles;
    case 0xAB: cpu.set_A(add8(cpu.A(), idx8(), 0)); return 4 + cpu.extra_cycles;
    case 0xAC: compare16(cpu.X, idx16()); return 4 + cpu.extra_cycles;
    // The push adds its 2 cycles to the decoder's count, so the base is 5 and JSR ,X costs 7. The
    // direct and extended forms return fixed totals with the push included.
    case 0xAD: jump_subroutine(address_indexed()); return 5 + cpu.extra_cycles;
    // The loaded word is assigned last, so LDX ,X++ ends with the value from memory and the
    // increment is lost.
    case 0xAE: cpu.X = test16(idx16()); return 5 + cpu.extra_cycles;
    case 0xAF: store16(address_indexed(), cpu.X); return 5 + cpu.extra_cycles;

    // $Bx: A, extended
    case 0xB0: cpu.set_A(sub8(cpu.A(), ext8(), 0)); return 5;
    case 0xB1: sub8(cpu.A(), ext8(), 0); return 5;
    case 0xB2: cpu.set_A(sub8(cpu.A(), ext8(), carry_in())); return 5;
    case 0xB3: cpu.D = sub16(cpu.D, ext16()); return 7;
    case 0xB4: cpu.set_A(test8(cpu.A() & ext8())); return 5;
    case 0xB5: test8(cpu.A() & ext8()); return 5;
    case 0xB6: cpu.set_A(test8(ext8())); return 5;
    case 0xB7: store8(address_extended(), cpu.A()); return 5;
    case 0xB8: cpu.set_A(test8(cpu.A() ^ ext8())); return 5;
    case 0xB9: cpu.set_A(add8(cpu.A(), ext8(), carry_in())); return 5;
    case 0xBA: cpu.set_A(test8(cpu.A() | ext8())); return 5;
    case 0xBB: cpu.set_A(add8(cpu.A(), ext8(), 0)); return 5;
    case 0xBC: compare16(cpu.X, ext16()); return 7;
    case 0xBD: jump_subroutine(address_extended()); return 8;
    case 0xBE: cpu.X = test16(ext16()); return 6;
    case 0xBF: store16(address_extended(), cpu.X); return 6;

    // $Cx: B, immediate
    case 0xC0: cpu.set_B(sub8(cpu.B(), imm8(), 0)); return 2;          // SUBB
    case 0xC1: sub8(cpu.B(), imm8(), 0); return 2;                     // CMPB
    case 0xC2: cpu.set_B(sub8(cpu.B(), imm8(), carry_in())); return 2; // SBCB
    case 0xC3: cpu.D = add16(cpu.D, imm16()); return 4;                // ADDD
    case 0xC4: cpu.set_B(test8(cpu.B() & imm8())); return 2;           // ANDB
    case 0xC5: test8(cpu.B() & imm8()); return 2;                      // BITB
    case 0xC6: cpu.set_B(test8(imm8())); return 2;                     // LDB
    case 0xC8: cpu.set_B(test8(cpu.B() ^ imm8())); return 2;           // EORB
    case 0xC9: cpu.set_B(add8(cpu.B(), imm8(), carry_in())); return 2; // ADCB
    case 0xCA: cpu.set_B(test8(cpu.B() | imm8())); return 2;           // ORB
    case 0xCB: cpu.set_B(add8(cpu.B(), imm8(), 0)); return 2;          // ADDB
    case 0xCC: cpu.D = test16(imm16()); return 3;                      // LDD
    case 0xCE: cpu.U = test16(imm16()); return 3;                      // LDU

    // $Dx: B, direct
    case 0xD0: cpu.set_B(sub8(cpu.B(), dir8(), 0)); return 4;
    case 0xD1: sub8(cpu.B(), dir8(), 0); return 4;
    case 0xD2: cpu.set_B(sub8(cpu.B(), dir8(), carry_in())); return 4;
    case 0xD3: cpu.D = add16(cpu.D, dir16()); return 6;
    case 0xD4: cpu.set_B(test8(cpu.B() & dir8())); return 4;
    case 0xD5: test8(cpu.B() & dir8()); return 4;
    case 0xD6: cpu.set_B(test8(dir8())); return 4;
    case 0xD7: store8(address_direct(), cpu.B()); return 4;            // STB
    case 0xD8: cpu.set_B(test8(cpu.B() ^ dir8())); return 4;
    case 0xD9: cpu.set_B(add8(cpu.B(), dir8(), carry_in())); return 4;
    case 0xDA: cpu.set_B(test8(cpu.B() | dir8())); return 4;
    case 0xDB: cpu.set_B(add8(cpu.B(), dir8(), 0)); return 4;
    case 0xDC: cpu.D = test16(dir16()); return 5;
    case 0xDD: store16(address_direct(), cpu.D); return 5;             // STD
    case 0xDE: cpu.U = test16(dir16()); return 5;
    case 0xDF: store16(address_direct(), cpu.U); return 5;             // STU

    // $Ex: B, indexed
    case 0xE0: cpu.set_B(sub8(cpu.B(), idx8(), 0)); return 4 + cpu.extra_cycles;
    case 0xE1: sub8(cpu.B(), idx8(), 0); return 4 + cpu.extra_cycles;
    case 0xE2: cpu.set_B(sub8(cpu.B(), idx8(), carry_in())); return 4 + cpu.extra_cycles;
    // With a D,R post-byte the offset is the old D: for X = $2000 and D = $0010 the word at $2010
    // is added to $0010.
    case 0xE3: cpu.D = add16(cpu.D, idx16()); return 6 + cpu.extra_cycles;
    case 0xE4: cpu.set_B(test8(cpu.B() & idx8())); return 4 + cpu.extra_cycles;
    case 0xE5: test8(cpu.B() & idx8()); return 4 + cpu.extra_cycles;
    // LDB B,X uses the old B as a signed offset, then replaces it.
    case 0xE6: cpu.set_B(test8(idx8())); return 4 + cpu.extra_cycles;
    case 0xE7: store8(address_indexed(), cpu.B()); return 4 + cpu.extra_cycles;
    case 0xE8: cpu.set_B(test8(cpu.B() ^ idx8())); return 4 + cpu.extra_cycles;
    case 0xE9: cpu.set_B(add8(cpu.B(), idx8(), carry_in())); return 4 + cpu.extra_cycles;
    case 0xEA: cpu.set_B(test8(cpu.B() | idx8())); return 4 + cpu.extra_cycles;
    case 0xEB: cpu.set_B(add8(cpu.B(), idx8(), 0)); return 4 + cpu.extra_cycles;
    case 0xEC: cpu.D = test16(idx16()); return 5 + cpu.extra_cycles;
    case 0xED: store16(address_indexed(), cpu.D); return 5 + cpu.extra_cycles;
    case 0xEE: cpu.U = test16(idx16()); return 5 + cpu.extra_cycles;
    case 0xEF: store16(address_indexed(), cpu.U); return 5 + cpu.extra_cycles;

    // $Fx: B, extended
    case 0xF0: cpu.set_B(sub8(cpu.B(), ext8(), 0)); return 5;
    case 0xF1: sub8(cpu.B(), ext8(), 0); return 5;
    case 0xF2: cpu.set_B(sub8(cpu.B(), ext8(), carry_in())); return 5;
    case 0xF3: cpu.D = add16(cpu.D, ext16()); return 7;
    case 0xF4: cpu.set_B(test8(cpu.B() & ext8())); return 5;
    case 0xF5: test8(cpu.B() & ext8()); return 5;
    case 0xF6: cpu.set_B(test8(ext8())); return 5;
    case 0xF7: store8(address_extended(), cpu.B()); return 5;
    case 0xF8: cpu.set_B(test8(cpu.B() ^ ext8())); return 5;
    case 0xF9: cpu.set_B(add8(cpu.B(), ext8(), carry_in())); return 5;
    case 0xFA: cpu.set_B(test8(cpu.B() | ext8())); return 5;
    case 0xFB: cpu.set_B(add8(cpu.B(), ext8(), 0)); return 5;
    case 0xFC: cpu.D = test16(ext16()); return 6;
    case 0xFD: store16(address_extended(), cpu.D); return 6;
    case 0xFE: cpu.U = test16(ext16()); return 6;
    // On the default empty bus each byte reads as $FF, so a step there decodes as this STU to
    // $FFFF and returns 6.
    case 0xFF: store16(address_extended(), cpu.U); return 6;

    // $02 $05 $0B $14 $15 $18 $1B $38 $3E $41 $42 $45 $4B $4E $51 $52 $55
    // $5B $5E $61 $62 $65 $6B $71 $72 $75 $7B $87 $8F $C7 $CD $CF
    default: return -op;
    }
}
