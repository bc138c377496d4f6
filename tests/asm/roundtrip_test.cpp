// Disassembled text assembles back to the same bytes, for every opcode of
// the three pages and every indexed post-byte, with operand values whose
// listed text is unambiguous (the shortest form that holds them).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "asm_test_util.h"
#include "cpu6809/cpu.h"
#include "debugger/disassembler.h"
#include "cpu6809/opcode_table.h"
#include "support/flat_memory.h"

namespace {

// Gives the operand byte strings to try for one table entry, without prefix or opcode. The index
// is 256 times the page plus the opcode. An unlisted mode gives an empty list, which the caller
// turns into a failure; an instruction without operand gives one empty string instead.
std::vector<std::vector<uint8_t>> operand_variants(int index) {
    const OpcodeEntry& e = opcode_table[index];
    std::vector<std::vector<uint8_t>> v;
    switch (e.mode) {
    case MODE_INHERENT: v = {{}}; break;
    case MODE_DIRECT: v = {{0x42}, {0x00}, {0xFF}}; break;
    case MODE_IMMEDIATE8: v = {{0x5A}, {0xFF}}; break;
    case MODE_IMMEDIATE16: v = {{0x12, 0x34}, {0xFF, 0xFF}}; break;
    // No displacement, the farthest reach forwards and backwards, and, for a two-byte branch, a
    // jump to itself.
    case MODE_RELATIVE8: v = {{0x00}, {0x7F}, {0x80}, {0xFE}}; break;
    case MODE_RELATIVE16: v = {{0x00, 0x00}, {0x7F, 0xFF}, {0x80, 0x00}, {0xFF, 0xFD}}; break;
    case MODE_EXTENDED: v = {{0x12, 0x34}, {0x00, 0x12}, {0xE7, 0xC3}}; break;
    case MODE_REGISTER_PAIR:
        // Codes 0 to 5 are the 16-bit registers and 8 to 11 the 8-bit ones; the codes between and
        // above name no register. Pairs of mixed size are included.
        for (int hi : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11})
            for (int lo : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11}) v.push_back({static_cast<uint8_t>(hi << 4 | lo)});
        break;
    case MODE_PSHS:
    case MODE_PULS:
    case MODE_PSHU:
    case MODE_PULU:
        // Each bit selects a register, so all 256 masks are possible, including the empty list.
        for (int post = 0; post < 256; ++post) v.push_back({static_cast<uint8_t>(post)});
        break;
    case MODE_INDEXED:
        for (int post = 0; post < 256; ++post) {
            uint8_t p = static_cast<uint8_t>(post);
            // With bit 7 clear the post-byte holds a 5-bit offset and no byte follows.
            if (!(p & 0x80)) {
                v.push_back({p});
                continue;
            }
            // Drops the register bits 5 and 6, leaving the form and the indirect bit $10.
            switch (p & 0x1F) {
            case 0x07: case 0x0A: case 0x0E: case 0x0F: case 0x10: case 0x12: case 0x17: case 0x1A: case 0x1E:
                break;  // undefined forms, listed as "invalid"
            // Both offsets are above 15. A smaller one would assemble back to the 5-bit form and
            // so to other bytes.
            case 0x08: v.push_back({p, 0x40}); v.push_back({p, 0x7F}); break;
            // 5 can be used here because the indirect form has no 5-bit offset.
            case 0x18: v.push_back({p, 0x05}); v.push_back({p, 0x40}); break;
            case 0x09:
            case 0x19: v.push_back({p, 0x12, 0x34}); v.push_back({p, 0xFF, 0xF0}); break;
            // The PC-relative and extended indirect forms ignore the register
            // bits; the assembler writes them as 00.
            case 0x0C:
            case 0x1C:
                if (!(p & 0x60)) v.insert(v.end(), {{p, 0x10}, {p, 0xF0}});
                break;
            case 0x0D:
            case 0x1D:
                // These displacements are too large for 8 bits, so the assembler has to pick the
                // 16-bit form again.
                if (!(p & 0x60)) v.insert(v.end(), {{p, 0x12, 0x34}, {p, 0x80, 0x00}});
                break;
            case 0x1F:
                if (!(p & 0x60)) v.push_back({p, 0x12, 0x34});
                break;
            default: v.push_back({p}); break;
            }
        }
        break;
    default: break;
    }
    return v;
}

// Cuts a column out of a listing line and strips the blanks at its end. A line shorter than the
// column gives an empty string, as for an instruction without operand.
std::string field(const char* line, std::size_t from, std::size_t length) {
    std::string s(line);
    s = s.size() > from ? s.substr(from, length) : std::string();
    std::size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// For each opcode the variants are loaded into memory, disassembled, and their text gathered into
// one source, which is assembled once and compared variant by variant.
TEST(RoundTrip, EveryOpcodeAndIndexedForm) {
    int checked = 0;
    for (int index = 0; index < 768; ++index) {
        // Entries without a mnemonic are not instructions and have no text to assemble.
        if (opcode_table[index].mnemonic == 0) continue;
        if (index == 0x01) continue;  // listed as BRN, which assembles as $21
        std::vector<std::vector<uint8_t>> variants = operand_variants(index);
        ASSERT_FALSE(variants.empty()) << index;
        flat_memory_install(false, 0x12);
        std::string source;
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> expected;
        std::vector<std::string> lines;
        uint16_t address = 0x1000;
        for (const std::vector<uint8_t>& operand : variants) {
            std::vector<uint8_t> bytes;
            // Pages 1 and 2 are reached through the prefix bytes $10 and $11.
            if (index >= 0x200) bytes.push_back(0x11);
            else if (index >= 0x100) bytes.push_back(0x10);
            bytes.push_back(static_cast<uint8_t>(index & 0xFF));
            bytes.insert(bytes.end(), operand.begin(), operand.end());
            flat_memory_load(address, bytes);
            char line[64];
            uint16_t next = disassemble_instruction(address, line);
            // The disassembler must consume exactly the bytes loaded, or the text would describe
            // something else.
            ASSERT_EQ(next, address + bytes.size()) << line;
            char org[32];
            // An ORG before each instruction pins its address, so PC-relative text keeps its
            // meaning and a wrong size does not shift the instructions after it.
            std::snprintf(org, sizeof org, " ORG $%04X\n", address);
            source += org;
            source += " " + field(line, 16, 7) + " " + field(line, 23, 20) + "\n";
            expected.emplace_back(address, bytes);
            lines.push_back(line);
            address = static_cast<uint16_t>(next + 1);  // a gap keeps any size change visible
        }
        auto r = assemble_snippet(source);
        ASSERT_TRUE(r->ok()) << join_errors(*r) << source;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& [at, bytes] = expected[i];
            // Collecting ends at the unwritten gap, so a shorter or longer encoding differs in
            // length too.
            std::vector<uint8_t> got = written_from(*r, at);
            EXPECT_EQ(got, bytes) << lines[i];
            ++checked;
        }
    }
    // Guards against a run that passes because most of the forms were skipped.
    EXPECT_GT(checked, 10000);
}

}  // namespace
