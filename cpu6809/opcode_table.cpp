/*
 * Builds the 6809 opcode table and its text tables entirely at compile time. Names are matched
 * against the mnemonic list and stored as indexes, so one entry holds a cycle count, an addressing
 * mode and a mnemonic number. The builder fills 768 slots, 256 for each of three pages: plain
 * opcodes first, then those behind the $10 prefix, then those behind $11. Static assertions reject
 * a short name list or a misspelt mnemonic before the finished arrays are defined under their
 * public names. The last arrays turn operand bytes into register names.
 */
#include "cpu6809/opcode_table.h"

#include <string_view>

namespace {

// The position of a name is its mnemonic number, so the order here fixes the numbers stored in the
// table. Extra names fail to compile by themselves; missing ones leave null pointers at the end.
constexpr std::array<const char*, mnemonic_count> mnemonic_names = {
    "???",  "ABX",  "ADCA", "ADCB", "ADDA", "ADDB", "ADDD", "ANDA", "ANDB", "ANDCC",
    "ASL",  "ASLA", "ASLB", "ASR",  "ASRA", "ASRB", "BCC",  "BCS",  "BEQ",  "BGE",
    "BGT",  "BHI",  "BITA", "BITB", "BLE",  "BLS",  "BLT",  "BMI",  "BNE",  "BPL",
    "BRA",  "BRN",  "BSR",  "BVC",  "BVS",  "CLR",  "CLRA", "CLRB", "CMPA", "CMPB",
    "CMPD", "CMPS", "CMPU", "CMPX", "CMPY", "COM",  "COMA", "COMB", "CWAI", "DAA",
    "DEC",  "DECA", "DECB", "EORA", "EORB", "EXG",  "INC",  "INCA", "INCB", "JMP",
    "JSR",  "LBCC", "LBCS", "LBEQ", "LBGE", "LBGT", "LBHI", "LBLE", "LBLS", "LBLT",
    "LBMI", "LBNE", "LBPL", "LBRA", "LBRN", "LBSR", "LBVC", "LBVS", "LDA",  "LDB",
    "LDD",  "LDS",  "LDU",  "LDX",  "LDY",  "LEAS", "LEAU", "LEAX", "LEAY", "LSR",
    "LSRA", "LSRB", "MUL",  "NEG",  "NEGA", "NEGB", "NOP",  "ORA",  "ORB",  "ORCC",
    "PSHS", "PSHU", "PULS", "PULU", "ROL",  "ROLA", "ROLB", "ROR",  "RORA", "RORB",
    "RTI",  "RTS",  "SBCA", "SBCB", "SEX",  "STA",  "STB",  "STD",  "STS",  "STU",
    "STX",  "STY",  "SUBA", "SUBB", "SUBD", "SWI",  "SWI2", "SWI3", "SYNC", "TFR",
    "TST",  "TSTA", "TSTB",
};

// Looks for the null pointers that a too short initializer list leaves behind. They must be caught
// because mnemonic_index compares each entry as a string, which a null pointer does not allow.
constexpr bool every_name_given() {
    for (const char* n : mnemonic_names)
        if (n == nullptr) return false;
    return true;
}
static_assert(every_name_given(), "mnemonic_count is larger than the list of names");

// Unknown names give an index past the table, which the check below rejects.
constexpr uint8_t mnemonic_index(std::string_view name) {
    for (int i = 0; i < mnemonic_count; ++i)
        if (name == mnemonic_names[i]) return static_cast<uint8_t>(i);
    // The marker works only while mnemonic_count is at most 255; with a larger count, 0xFF would
    // pass as a real index.
    return 0xFF;
}

struct Builder {
    // The index is page times 256 plus the opcode byte: CMPS immediate, bytes $11 $8C, sits at
    // 0x28C. Slots that are not set keep the default entry.
    std::array<OpcodeEntry, 768> table{};
    // The cycle count is narrowed to 8 bits, so it must not exceed 255. A second call for the same
    // index would silently replace the first; the calls below never hit a slot twice, so their
    // order is free.
    constexpr void set(int index, std::string_view name, uint8_t mode, int cycles) {
        table[index] = OpcodeEntry{static_cast<uint8_t>(cycles), mode, mnemonic_index(name)};
    }
};

constexpr std::array<OpcodeEntry, 768> build_opcode_table() {
    Builder b;

    // Read-modify-write group: $0x direct, $4x A, $5x B, $6x indexed, $7x extended.
    constexpr std::string_view memory_ops[16] = {"NEG", "", "", "COM", "LSR", "", "ROR", "ASR",
                                                 "ASL", "ROL", "DEC", "", "INC", "TST", "JMP", "CLR"};
    constexpr std::string_view a_ops[16] = {"NEGA", "", "", "COMA", "LSRA", "", "RORA", "ASRA",
                                            "ASLA", "ROLA", "DECA", "", "INCA", "TSTA", "", "CLRA"};
    constexpr std::string_view b_ops[16] = {"NEGB", "", "", "COMB", "LSRB", "", "RORB", "ASRB",
                                            "ASLB", "ROLB", "DECB", "", "INCB", "TSTB", "", "CLRB"};
    // The low nibble picks the operation and the high nibble the operand. For n = 3 this sets COM
    // at 0x03, 0x63 and 0x73, COMA at 0x43 and COMB at 0x53. Blank names must be skipped, because
    // looking one up gives 0xFF and fails the assertion.
    for (int n = 0; n < 16; ++n) {
        if (!memory_ops[n].empty()) {
            // JMP only needs the address and neither reads nor writes the operand, hence the
            // shorter times. It has no accumulator form, so 0x4E and 0x5E stay unset.
            bool jmp = n == 0x0E;
            b.set(0x00 + n, memory_ops[n], MODE_DIRECT, jmp ? 3 : 6);
            b.set(0x60 + n, memory_ops[n], MODE_INDEXED, jmp ? 3 : 6);
            b.set(0x70 + n, memory_ops[n], MODE_EXTENDED, jmp ? 4 : 7);
        }
        if (!a_ops[n].empty()) b.set(0x40 + n, a_ops[n], MODE_INHERENT, 2);
        if (!b_ops[n].empty()) b.set(0x50 + n, b_ops[n], MODE_INHERENT, 2);
    }
    b.set(0x01, "BRN", MODE_RELATIVE8, 3);

    b.set(0x12, "NOP", MODE_INHERENT, 2);
    b.set(0x13, "SYNC", MODE_INHERENT, 4);
    // LBRA and LBSR are the long branches without a prefix byte; the conditional ones go to page 1
    // below.
    b.set(0x16, "LBRA", MODE_RELATIVE16, 5);
    b.set(0x17, "LBSR", MODE_RELATIVE16, 9);
    b.set(0x19, "DAA", MODE_INHERENT, 2);
    b.set(0x1A, "ORCC", MODE_IMMEDIATE8, 3);
    b.set(0x1C, "ANDCC", MODE_IMMEDIATE8, 3);
    b.set(0x1D, "SEX", MODE_INHERENT, 2);
    b.set(0x1E, "EXG", MODE_REGISTER_PAIR, 8);
    b.set(0x1F, "TFR", MODE_REGISTER_PAIR, 6);

    constexpr std::string_view branches[16] = {"BRA", "BRN", "BHI", "BLS", "BCC", "BCS", "BNE", "BEQ",
                                               "BVC", "BVS", "BPL", "BMI", "BGE", "BLT", "BGT", "BLE"};
    for (int n = 0; n < 16; ++n) {
        b.set(0x20 + n, branches[n], MODE_RELATIVE8, 3);
        // n = 0 is left out because LBRA already has its place at 0x16. For n = 7 the short BEQ is
        // at 0x27 and LBEQ at 0x127.
        if (n > 0) {
            constexpr std::string_view long_names[16] = {"", "LBRN", "LBHI", "LBLS", "LBCC", "LBCS",
                                                         "LBNE", "LBEQ", "LBVC", "LBVS", "LBPL", "LBMI",
                                                         "LBGE", "LBLT", "LBGT", "LBLE"};
            b.set(0x100 + 0x20 + n, long_names[n], MODE_RELATIVE16, 65);
        }
    }

    b.set(0x30, "LEAX", MODE_INDEXED, 4);
    b.set(0x31, "LEAY", MODE_INDEXED, 4);
    b.set(0x32, "LEAS", MODE_INDEXED, 4);
    b.set(0x33, "LEAU", MODE_INDEXED, 4);
    // Base time only: on the 6809 each byte pushed or pulled adds a cycle, which depends on the
    // operand byte and so cannot be held in an entry per opcode.
    b.set(0x34, "PSHS", MODE_PSHS, 5);
    b.set(0x35, "PULS", MODE_PULS, 5);
    b.set(0x36, "PSHU", MODE_PSHU, 5);
    b.set(0x37, "PULU", MODE_PULU, 5);
    b.set(0x39, "RTS", MODE_INHERENT, 5);
    b.set(0x3A, "ABX", MODE_INHERENT, 3);
    // How long RTI takes depends on the E bit of the CC it pulls, which decides whether all
    // registers or just CC and PC are restored.
    b.set(0x3B, "RTI", MODE_INHERENT, rti_cycles);
    b.set(0x3C, "CWAI", MODE_IMMEDIATE8, 20);
    b.set(0x3D, "MUL", MODE_INHERENT, 11);
    b.set(0x3F, "SWI", MODE_INHERENT, 19);

    // Accumulator group, rows $8x-$Fx. Nibbles 3, C, D, E, F differ per row.
    constexpr std::string_view a_names[16] = {"SUBA", "CMPA", "SBCA", "", "ANDA", "BITA", "LDA", "STA",
                                              "EORA", "ADCA", "ORA",  "ADDA", "", "", "", ""};
    constexpr std::string_view b_names[16] = {"SUBB", "CMPB", "SBCB", "", "ANDB", "BITB", "LDB", "STB",
                                              "EORB", "ADCB", "ORB",  "ADDB", "", "", "", ""};
    constexpr uint8_t row_modes[4] = {MODE_IMMEDIATE8, MODE_DIRECT, MODE_INDEXED, MODE_EXTENDED};
    constexpr int row_cycles[4] = {2, 4, 4, 5};
    // Differs from row_modes in the first row only, where a 16-bit operation has two immediate
    // bytes instead of one.
    constexpr uint8_t wide_modes[4] = {MODE_IMMEDIATE16, MODE_DIRECT, MODE_INDEXED, MODE_EXTENDED};
    // r selects the addressing mode and moves the opcode by $10 per step. With r = 2 and n = 6,
    // LDA lands on 0xA6 and LDB on 0xE6, both indexed with 4 cycles.
    for (int r = 0; r < 4; ++r) {
        for (int n = 0; n < 12; ++n) {
            // Testing the A name is enough, since both lists have their gap at the same nibble, 3,
            // which SUBD and ADDD fill below.
            if (a_names[n].empty()) continue;
            if (n == 7 && r == 0) continue;  // no store immediate
            b.set(0x80 + r * 16 + n, a_names[n], row_modes[r], row_cycles[r]);
            b.set(0xC0 + r * 16 + n, b_names[n], row_modes[r], row_cycles[r]);
        }
        constexpr int d_cycles[4] = {4, 6, 6, 7};  // SUBD, ADDD
        b.set(0x83 + r * 16, "SUBD", wide_modes[r], d_cycles[r]);
        b.set(0xC3 + r * 16, "ADDD", wide_modes[r], d_cycles[r]);
        constexpr int cmpx_cycles[4] = {4, 6, 4, 7};
        b.set(0x8C + r * 16, "CMPX", wide_modes[r], cmpx_cycles[r]);
        constexpr int load_cycles[4] = {3, 5, 5, 6};  // LDX LDD LDU; stores the same minus imm
        b.set(0x8E + r * 16, "LDX", wide_modes[r], load_cycles[r]);
        b.set(0xCC + r * 16, "LDD", wide_modes[r], load_cycles[r]);
        b.set(0xCE + r * 16, "LDU", wide_modes[r], load_cycles[r]);
        if (r > 0) {
            b.set(0x8F + r * 16, "STX", wide_modes[r], load_cycles[r]);
            b.set(0xCD + r * 16, "STD", wide_modes[r], load_cycles[r]);
            b.set(0xCF + r * 16, "STU", wide_modes[r], load_cycles[r]);
            // The zero is a filler that keeps r usable as the index; row 0 never gets here, and
            // its slot 0x8D belongs to BSR.
            constexpr int jsr_cycles[4] = {0, 7, 7, 8};
            b.set(0x8D + r * 16, "JSR", wide_modes[r], jsr_cycles[r]);
        }
    }
    b.set(0x8D, "BSR", MODE_RELATIVE8, 7);

    // Page 1.
    b.set(0x13F, "SWI2", MODE_INHERENT, 20);
    // One cycle more than SUBD and ADDD in each mode, and ld16_cycles likewise one more than
    // load_cycles: the cost of fetching the prefix byte.
    constexpr int cmp16_cycles[4] = {5, 7, 7, 8};
    constexpr int ld16_cycles[4] = {4, 6, 6, 7};
    for (int r = 0; r < 4; ++r) {
        b.set(0x183 + r * 16, "CMPD", wide_modes[r], cmp16_cycles[r]);
        b.set(0x18C + r * 16, "CMPY", wide_modes[r], cmp16_cycles[r]);
        b.set(0x18E + r * 16, "LDY", wide_modes[r], ld16_cycles[r]);
        b.set(0x1CE + r * 16, "LDS", wide_modes[r], ld16_cycles[r]);
        if (r > 0) {
            b.set(0x18F + r * 16, "STY", wide_modes[r], ld16_cycles[r]);
            b.set(0x1CF + r * 16, "STS", wide_modes[r], ld16_cycles[r]);
        }
        // Page 2.
        b.set(0x283 + r * 16, "CMPU", wide_modes[r], cmp16_cycles[r]);
        b.set(0x28C + r * 16, "CMPS", wide_modes[r], cmp16_cycles[r]);
    }
    b.set(0x23F, "SWI3", MODE_INHERENT, 20);
    return b.table;
}

// Visits all 768 slots, unassigned ones included, so the default entry must also carry a valid
// mnemonic index.
constexpr bool all_mnemonics_known(const std::array<OpcodeEntry, 768>& t) {
    for (const OpcodeEntry& e : t)
        if (e.mnemonic >= mnemonic_count) return false;
    return true;
}

constexpr std::array<OpcodeEntry, 768> built_table = build_opcode_table();
static_assert(all_mnemonics_known(built_table), "opcode table names a mnemonic missing from the list");

}  // namespace

constexpr std::array<OpcodeEntry, 768> opcode_table = built_table;
constexpr std::array<const char*, mnemonic_count> mnemonic_table = mnemonic_names;

// Indexed by one nibble of the EXG or TFR operand byte, source in the high nibble. $89 gives "A,"
// and "B,". Every name ends in a comma, so joined names leave one at the end. Codes without a
// register show "?,".
constexpr std::array<const char*, 16> transfer_register_names = {
    "D,", "X,", "Y,", "U,", "S,", "PC,", "?,", "?,", "A,", "B,", "CC,", "DP,", "?,", "?,", "?,", "?,",
};

// Index 0 stands for bit 7 of the operand byte and index 7 for bit 0. PSHS with $06 has bits 2 and
// 1 set, which are indexes 5 and 6: B and A.
constexpr std::array<const char*, 8> s_stack_register_names = {"PC,", "U,", "Y,", "X,", "DP,", "B,", "A,", "CC,"};
// Same bit order, but bit 6 means S here, because a stack instruction transfers the other stack
// pointer and not its own.
constexpr std::array<const char*, 8> u_stack_register_names = {"PC,", "S,", "Y,", "X,", "DP,", "B,", "A,", "CC,"};
