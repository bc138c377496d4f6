// The 6809 opcode map as data: for each of the three opcode pages (no
// prefix, prefix $10, prefix $11) the base cycle count, the addressing mode
// and the mnemonic of every opcode. It is the processor's one description
// of its instructions: the executor takes every opcode's mode and cycles
// from it at compile time, and the disassembler and the assembler read it.
#pragma once

#include <array>
#include <cstdint>

// Addressing mode codes of opcode_table entries.
enum : uint8_t {
    MODE_UNDEFINED = 0,
    MODE_INHERENT = 1,
    MODE_DIRECT = 2,
    MODE_IMMEDIATE8 = 3,
    MODE_IMMEDIATE16 = 4,
    MODE_RELATIVE8 = 5,
    MODE_RELATIVE16 = 6,
    MODE_INDEXED = 7,
    MODE_EXTENDED = 8,
    MODE_REGISTER_PAIR = 10,  // TFR, EXG
    MODE_PSHS = 11,
    MODE_PULS = 12,
    MODE_PSHU = 13,
    MODE_PULU = 14,
};

// The mnemonics in alphabetical order; MN_UNDEFINED ("???") comes first.
#define KAVREL_6809_MNEMONICS(X)                                                                              \
    X(ABX) X(ADCA) X(ADCB) X(ADDA) X(ADDB) X(ADDD) X(ANDA) X(ANDB) X(ANDCC) X(ASL) X(ASLA) X(ASLB) X(ASR)     \
    X(ASRA) X(ASRB) X(BCC) X(BCS) X(BEQ) X(BGE) X(BGT) X(BHI) X(BITA) X(BITB) X(BLE) X(BLS) X(BLT) X(BMI)     \
    X(BNE) X(BPL) X(BRA) X(BRN) X(BSR) X(BVC) X(BVS) X(CLR) X(CLRA) X(CLRB) X(CMPA) X(CMPB) X(CMPD) X(CMPS)  \
    X(CMPU) X(CMPX) X(CMPY) X(COM) X(COMA) X(COMB) X(CWAI) X(DAA) X(DEC) X(DECA) X(DECB) X(EORA) X(EORB)     \
    X(EXG) X(INC) X(INCA) X(INCB) X(JMP) X(JSR) X(LBCC) X(LBCS) X(LBEQ) X(LBGE) X(LBGT) X(LBHI) X(LBLE)      \
    X(LBLS) X(LBLT) X(LBMI) X(LBNE) X(LBPL) X(LBRA) X(LBRN) X(LBSR) X(LBVC) X(LBVS) X(LDA) X(LDB) X(LDD)     \
    X(LDS) X(LDU) X(LDX) X(LDY) X(LEAS) X(LEAU) X(LEAX) X(LEAY) X(LSR) X(LSRA) X(LSRB) X(MUL) X(NEG) X(NEGA) \
    X(NEGB) X(NOP) X(ORA) X(ORB) X(ORCC) X(PSHS) X(PSHU) X(PULS) X(PULU) X(ROL) X(ROLA) X(ROLB) X(ROR)       \
    X(RORA) X(RORB) X(RTI) X(RTS) X(SBCA) X(SBCB) X(SEX) X(STA) X(STB) X(STD) X(STS) X(STU) X(STX) X(STY)    \
    X(SUBA) X(SUBB) X(SUBD) X(SWI) X(SWI2) X(SWI3) X(SYNC) X(TFR) X(TST) X(TSTA) X(TSTB)

#define KAVREL_MNEMONIC_ENUM(name) MN_##name,
enum Mnemonic : uint8_t { MN_UNDEFINED, KAVREL_6809_MNEMONICS(KAVREL_MNEMONIC_ENUM) MN_END };
#undef KAVREL_MNEMONIC_ENUM

constexpr int mnemonic_count = MN_END;

#define KAVREL_MNEMONIC_NAME(name) #name,
inline constexpr std::array<const char*, mnemonic_count> mnemonic_table = {
    "???", KAVREL_6809_MNEMONICS(KAVREL_MNEMONIC_NAME)};
#undef KAVREL_MNEMONIC_NAME

struct OpcodeEntry {
    uint8_t cycles;    // base count; above 50 it packs two counts as tens/units
    uint8_t mode;      // MODE_...
    uint8_t mnemonic;  // Mnemonic; MN_UNDEFINED is "???"
};

// Above this, an entry's cycles pack two counts: tens for a taken long
// branch or an RTI that pulls the whole register set, units otherwise.
constexpr int packed_cycles_above = 50;

// Cycle entry of RTI: 16 when the whole register set is pulled (E set),
// 7 when only CC and PC are, shown by the packing rule as "16/7".
constexpr uint8_t rti_cycles = 167;

// Cycle entry of the long conditional branches: 6 taken, 5 not.
constexpr uint8_t long_branch_cycles = 65;

namespace opcode_table_detail {

struct Builder {
    std::array<OpcodeEntry, 768> table{};
    constexpr void set(int index, Mnemonic name, uint8_t mode, int cycles)
    {
        table[index] = OpcodeEntry{static_cast<uint8_t>(cycles), mode, name};
    }
};

constexpr std::array<OpcodeEntry, 768> build()
{
    Builder b;

    // Read-modify-write group: $0x direct, $4x A, $5x B, $6x indexed, $7x extended.
    constexpr Mnemonic memory_ops[16] = {MN_NEG, MN_UNDEFINED, MN_UNDEFINED, MN_COM, MN_LSR, MN_UNDEFINED,
                                         MN_ROR, MN_ASR, MN_ASL, MN_ROL, MN_DEC, MN_UNDEFINED,
                                         MN_INC, MN_TST, MN_JMP, MN_CLR};
    constexpr Mnemonic a_ops[16] = {MN_NEGA, MN_UNDEFINED, MN_UNDEFINED, MN_COMA, MN_LSRA, MN_UNDEFINED,
                                    MN_RORA, MN_ASRA, MN_ASLA, MN_ROLA, MN_DECA, MN_UNDEFINED,
                                    MN_INCA, MN_TSTA, MN_UNDEFINED, MN_CLRA};
    constexpr Mnemonic b_ops[16] = {MN_NEGB, MN_UNDEFINED, MN_UNDEFINED, MN_COMB, MN_LSRB, MN_UNDEFINED,
                                    MN_RORB, MN_ASRB, MN_ASLB, MN_ROLB, MN_DECB, MN_UNDEFINED,
                                    MN_INCB, MN_TSTB, MN_UNDEFINED, MN_CLRB};
    for (int n = 0; n < 16; ++n) {
        if (memory_ops[n] != MN_UNDEFINED) {
            const bool jmp = memory_ops[n] == MN_JMP;
            b.set(0x00 + n, memory_ops[n], MODE_DIRECT, jmp ? 3 : 6);
            b.set(0x60 + n, memory_ops[n], MODE_INDEXED, jmp ? 3 : 6);
            b.set(0x70 + n, memory_ops[n], MODE_EXTENDED, jmp ? 4 : 7);
        }
        if (a_ops[n] != MN_UNDEFINED) b.set(0x40 + n, a_ops[n], MODE_INHERENT, 2);
        if (b_ops[n] != MN_UNDEFINED) b.set(0x50 + n, b_ops[n], MODE_INHERENT, 2);
    }
    // $01 takes a direct-page offset byte and does nothing, in 3 cycles.
    b.set(0x01, MN_BRN, MODE_RELATIVE8, 3);

    b.set(0x12, MN_NOP, MODE_INHERENT, 2);
    b.set(0x13, MN_SYNC, MODE_INHERENT, 4);
    b.set(0x16, MN_LBRA, MODE_RELATIVE16, 5);
    b.set(0x17, MN_LBSR, MODE_RELATIVE16, 9);
    b.set(0x19, MN_DAA, MODE_INHERENT, 2);
    b.set(0x1A, MN_ORCC, MODE_IMMEDIATE8, 3);
    b.set(0x1C, MN_ANDCC, MODE_IMMEDIATE8, 3);
    b.set(0x1D, MN_SEX, MODE_INHERENT, 2);
    b.set(0x1E, MN_EXG, MODE_REGISTER_PAIR, 8);
    b.set(0x1F, MN_TFR, MODE_REGISTER_PAIR, 6);

    constexpr Mnemonic branches[16] = {MN_BRA, MN_BRN, MN_BHI, MN_BLS, MN_BCC, MN_BCS, MN_BNE, MN_BEQ,
                                       MN_BVC, MN_BVS, MN_BPL, MN_BMI, MN_BGE, MN_BLT, MN_BGT, MN_BLE};
    constexpr Mnemonic long_branches[16] = {MN_UNDEFINED, MN_LBRN, MN_LBHI, MN_LBLS, MN_LBCC, MN_LBCS,
                                            MN_LBNE,      MN_LBEQ, MN_LBVC, MN_LBVS, MN_LBPL, MN_LBMI,
                                            MN_LBGE,      MN_LBLT, MN_LBGT, MN_LBLE};
    for (int n = 0; n < 16; ++n) {
        b.set(0x20 + n, branches[n], MODE_RELATIVE8, 3);
        if (n > 0) b.set(0x100 + 0x20 + n, long_branches[n], MODE_RELATIVE16, long_branch_cycles);
    }

    b.set(0x30, MN_LEAX, MODE_INDEXED, 4);
    b.set(0x31, MN_LEAY, MODE_INDEXED, 4);
    b.set(0x32, MN_LEAS, MODE_INDEXED, 4);
    b.set(0x33, MN_LEAU, MODE_INDEXED, 4);
    b.set(0x34, MN_PSHS, MODE_PSHS, 5);
    b.set(0x35, MN_PULS, MODE_PULS, 5);
    b.set(0x36, MN_PSHU, MODE_PSHU, 5);
    b.set(0x37, MN_PULU, MODE_PULU, 5);
    b.set(0x39, MN_RTS, MODE_INHERENT, 5);
    b.set(0x3A, MN_ABX, MODE_INHERENT, 3);
    b.set(0x3B, MN_RTI, MODE_INHERENT, rti_cycles);
    b.set(0x3C, MN_CWAI, MODE_IMMEDIATE8, 20);
    b.set(0x3D, MN_MUL, MODE_INHERENT, 11);
    b.set(0x3F, MN_SWI, MODE_INHERENT, 19);

    // Accumulator group, rows $8x-$Fx. Nibbles 3, C, D, E, F differ per row.
    constexpr Mnemonic a_names[12] = {MN_SUBA, MN_CMPA, MN_SBCA, MN_UNDEFINED, MN_ANDA, MN_BITA,
                                      MN_LDA,  MN_STA,  MN_EORA, MN_ADCA,      MN_ORA,  MN_ADDA};
    constexpr Mnemonic b_names[12] = {MN_SUBB, MN_CMPB, MN_SBCB, MN_UNDEFINED, MN_ANDB, MN_BITB,
                                      MN_LDB,  MN_STB,  MN_EORB, MN_ADCB,      MN_ORB,  MN_ADDB};
    constexpr uint8_t row_modes[4] = {MODE_IMMEDIATE8, MODE_DIRECT, MODE_INDEXED, MODE_EXTENDED};
    constexpr int row_cycles[4] = {2, 4, 4, 5};
    constexpr uint8_t wide_modes[4] = {MODE_IMMEDIATE16, MODE_DIRECT, MODE_INDEXED, MODE_EXTENDED};
    for (int r = 0; r < 4; ++r) {
        for (int n = 0; n < 12; ++n) {
            if (a_names[n] == MN_UNDEFINED) continue;
            if (n == 7 && r == 0) continue;  // no store immediate
            b.set(0x80 + r * 16 + n, a_names[n], row_modes[r], row_cycles[r]);
            b.set(0xC0 + r * 16 + n, b_names[n], row_modes[r], row_cycles[r]);
        }
        constexpr int d_cycles[4] = {4, 6, 6, 7};  // SUBD, ADDD
        b.set(0x83 + r * 16, MN_SUBD, wide_modes[r], d_cycles[r]);
        b.set(0xC3 + r * 16, MN_ADDD, wide_modes[r], d_cycles[r]);
        constexpr int cmpx_cycles[4] = {4, 6, 4, 7};
        b.set(0x8C + r * 16, MN_CMPX, wide_modes[r], cmpx_cycles[r]);
        constexpr int load_cycles[4] = {3, 5, 5, 6};  // LDX LDD LDU; stores the same minus imm
        b.set(0x8E + r * 16, MN_LDX, wide_modes[r], load_cycles[r]);
        b.set(0xCC + r * 16, MN_LDD, wide_modes[r], load_cycles[r]);
        b.set(0xCE + r * 16, MN_LDU, wide_modes[r], load_cycles[r]);
        if (r > 0) {
            b.set(0x8F + r * 16, MN_STX, wide_modes[r], load_cycles[r]);
            b.set(0xCD + r * 16, MN_STD, wide_modes[r], load_cycles[r]);
            b.set(0xCF + r * 16, MN_STU, wide_modes[r], load_cycles[r]);
            // The push of the return address is in the count.
            constexpr int jsr_cycles[4] = {0, 7, 7, 8};
            b.set(0x8D + r * 16, MN_JSR, wide_modes[r], jsr_cycles[r]);
        }
    }
    b.set(0x8D, MN_BSR, MODE_RELATIVE8, 7);

    // Page 1.
    b.set(0x13F, MN_SWI2, MODE_INHERENT, 20);
    constexpr int cmp16_cycles[4] = {5, 7, 7, 8};
    constexpr int ld16_cycles[4] = {4, 6, 6, 7};
    for (int r = 0; r < 4; ++r) {
        b.set(0x183 + r * 16, MN_CMPD, wide_modes[r], cmp16_cycles[r]);
        b.set(0x18C + r * 16, MN_CMPY, wide_modes[r], cmp16_cycles[r]);
        b.set(0x18E + r * 16, MN_LDY, wide_modes[r], ld16_cycles[r]);
        b.set(0x1CE + r * 16, MN_LDS, wide_modes[r], ld16_cycles[r]);
        if (r > 0) {
            b.set(0x18F + r * 16, MN_STY, wide_modes[r], ld16_cycles[r]);
            b.set(0x1CF + r * 16, MN_STS, wide_modes[r], ld16_cycles[r]);
        }
        // Page 2.
        b.set(0x283 + r * 16, MN_CMPU, wide_modes[r], cmp16_cycles[r]);
        b.set(0x28C + r * 16, MN_CMPS, wide_modes[r], cmp16_cycles[r]);
    }
    b.set(0x23F, MN_SWI3, MODE_INHERENT, 20);
    return b.table;
}

}  // namespace opcode_table_detail

// Index = page * 256 + opcode byte; page 1 follows $10, page 2 follows $11.
inline constexpr std::array<OpcodeEntry, 768> opcode_table = opcode_table_detail::build();

// Register names of the TFR/EXG post-byte nibbles, each with a trailing comma.
inline constexpr std::array<const char*, 16> transfer_register_names = {
    "D,", "X,", "Y,", "U,", "S,", "PC,", "?,", "?,", "A,", "B,", "CC,", "DP,", "?,", "?,", "?,", "?,",
};

// Register names of the PSHS/PULS and PSHU/PULU post-bytes, bit 7 first,
// each with a trailing comma.
inline constexpr std::array<const char*, 8> s_stack_register_names = {"PC,", "U,", "Y,", "X,",
                                                                      "DP,", "B,", "A,", "CC,"};
inline constexpr std::array<const char*, 8> u_stack_register_names = {"PC,", "S,", "Y,", "X,",
                                                                      "DP,", "B,", "A,", "CC,"};
