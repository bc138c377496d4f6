/*
 * Turns the bytes at one address into a line of text. disassemble_instruction resets the shared
 * cursor, text buffers and extra cycle count, picks a table entry from the opcode, and lets the
 * entry's addressing mode decide how many more bytes are read. Consuming a byte also records its
 * hex digits, so the byte column and the returned address follow from the same reads. This working
 * state is shared by the whole program, so two lines must not be built at the same time.
 */
#include "debugger/disassembler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cpu6809/cpu.h"
#include "cpu6809/indexed_forms.h"
#include "cpu6809/opcode_table.h"

uint16_t disasm_cursor = 0;

namespace {

constexpr std::size_t line_size = 64;

// Working state of the line being built.
char bytes_text[32];
char operand_text[32];
// Cycles on top of the opcode table's figure: set by an indexed post-byte, added to for each
// register in a push or pull list.
int extra_cycles;

// Text that does not fit is cut off, still terminated, because snprintf gets just the room that is
// left.
void append(char* text, std::size_t capacity, const char* format, unsigned value) {
    std::size_t used = std::strlen(text);
    if (used < capacity) std::snprintf(text + used, capacity - used, format, value);
}

// Memory is read through the processor's peek: a listing of the I/O page
// takes no key and moves no register index.
uint8_t read_byte() {
    uint8_t b = mem_peek(disasm_cursor);
    disasm_cursor = static_cast<uint16_t>(disasm_cursor + 1);
    append(bytes_text, sizeof bytes_text, "%02X", b);
    return b;
}

uint16_t read_word() {
    uint16_t w = mem_peek16(disasm_cursor);
    disasm_cursor = static_cast<uint16_t>(disasm_cursor + 2);
    append(bytes_text, sizeof bytes_text, "%04X", w);
    return w;
}

// The operand of an indexed post-byte, from the processor's own table of
// the post-bytes.
void indexed_operand() {
    static const char register_letters[4] = {'X', 'Y', 'U', 'S'};
    const uint8_t post = read_byte();
    const IndexedPostByte& form = indexed_post_bytes[post];
    // The base is looked up before the undefined test, so undefined table entries also need a base
    // from 0 to 3.
    const char r = register_letters[form.base];
    extra_cycles = form.extra_cycles;
    char text[24];
    const std::size_t n = sizeof text;
    using F = IndexedForm;
    // An undefined post-byte consumes nothing further, so the next line starts right after it.
    if (form.undefined) {
        std::snprintf(operand_text, sizeof operand_text, "invalid");
        return;
    }
    switch (form.form) {
    case F::offset5: {
        // The offset is five-bit two's complement with its sign in bit 4: post-byte $1F has low =
        // 15 and gives -$01, while $10 gives -$10.
        const unsigned low = post & 0x0F;
        if (post & 0x10) std::snprintf(text, n, "-$%02X,%c", 16 - low, r);
        else std::snprintf(text, n, "$%02X,%c", low, r);
        break;
    }
    case F::post_increment1: std::snprintf(text, n, ",%c+", r); break;
    case F::post_increment2: std::snprintf(text, n, ",%c++", r); break;
    case F::pre_decrement1: std::snprintf(text, n, ",-%c", r); break;
    case F::pre_decrement2: std::snprintf(text, n, ",--%c", r); break;
    case F::no_offset: std::snprintf(text, n, ",%c", r); break;
    case F::offset_b: std::snprintf(text, n, "B,%c", r); break;
    case F::offset_a: std::snprintf(text, n, "A,%c", r); break;
    case F::offset_d: std::snprintf(text, n, "D,%c", r); break;
    case F::offset8: std::snprintf(text, n, "$%02X,%c", read_byte(), r); break;
    case F::offset16: std::snprintf(text, n, "$%04X,%c", read_word(), r); break;
    case F::pc_offset8: {
        // The offset must be read before the sum is made: it counts from the byte after itself,
        // which is where the cursor then stands.
        const int8_t offset = static_cast<int8_t>(read_byte());
        std::snprintf(text, n, "$%04X,PCR", static_cast<uint16_t>(disasm_cursor + offset));
        break;
    }
    case F::pc_offset16: {
        // No sign conversion is needed at 16 bits, since the sum is cut to 16 bits: $FFFE added to
        // $1004 gives $1002.
        const uint16_t offset = read_word();
        std::snprintf(text, n, "$%04X,PCR", static_cast<uint16_t>(disasm_cursor + offset));
        break;
    }
    case F::extended_indirect: std::snprintf(text, n, "$%04X", read_word()); break;
    }
    if (form.indirect) std::snprintf(operand_text, sizeof operand_text, "[%s]", text);
    else std::snprintf(operand_text, sizeof operand_text, "%s", text);
}

// PSHS/PSHU list bit 7 first, PULS/PULU bit 0 first; each register adds
// its transfer cycles.
void register_list_operand(const std::array<const char*, 8>& names, bool pull) {
    uint8_t post = read_byte();
    for (int i = 0; i < 8; ++i) {
        // The name table runs from bit 7 down to bit 0, hence names[7 - bit]. For post-byte $81, a
        // push lists names[0] then names[7], and a pull lists them the other way round.
        int bit = pull ? i : 7 - i;
        if (!(post & (1 << bit))) continue;
        std::strncat(operand_text, names[7 - bit], sizeof operand_text - std::strlen(operand_text) - 1);
        // Bits 4 to 7 stand for 16-bit registers, which take two byte transfers; bits 0 to 3 stand
        // for 8-bit ones.
        extra_cycles += bit >= 4 ? 2 : 1;
    }
}

// Removes the last character whatever it is, so it belongs after operands built from names that
// end in a separator. An empty register list stays empty.
void drop_trailing_comma() {
    std::size_t n = std::strlen(operand_text);
    if (n > 0) operand_text[n - 1] = '\0';
}

// Appends `text` and then spaces up to `column`.
void put_column(char* line, std::size_t& length, const char* text, std::size_t column) {
    // snprintf returns the length it wanted to write, not what fitted, so the new length is held
    // to the last usable position. Text that already reaches `column` gets no padding.
    int written = std::snprintf(line + length, line_size - length, "%s", text);
    if (written > 0) length = std::min(line_size - 1, length + static_cast<std::size_t>(written));
    while (length < column && length < line_size - 1) line[length++] = ' ';
    line[length] = '\0';
}

}  // namespace

uint16_t disassemble_instruction(uint16_t address, char* line) {
    disasm_cursor = address;
    extra_cycles = 0;
    operand_text[0] = '\0';
    std::snprintf(bytes_text, sizeof bytes_text, "%04X ", address);

    uint8_t b = read_byte();
    int index = b;
    if (b == 0x10 || b == 0x11) {
        // A prefix followed by another prefix is listed alone; the next line
        // starts at the second one.
        uint8_t next = mem_peek(disasm_cursor);
        // The table has three pages of 256 entries: $8E alone is entry $08E, after $10 it is $18E,
        // and after $11 it is $28E. When a second prefix follows, the index stays that of the
        // first prefix byte.
        if (next != 0x10 && next != 0x11) {
            disasm_cursor = static_cast<uint16_t>(disasm_cursor + 1);
            append(bytes_text, sizeof bytes_text, "%02X", next);
            index = (b == 0x10 ? 0x100 : 0x200) + next;
        }
    }
    const OpcodeEntry& entry = opcode_table[index];
    char* out = operand_text;
    const std::size_t n = sizeof operand_text;
    switch (entry.mode) {
    case MODE_DIRECT: std::snprintf(out, n, "/$%02X", read_byte()); break;
    case MODE_IMMEDIATE8: std::snprintf(out, n, "#$%02X", read_byte()); break;
    case MODE_IMMEDIATE16: std::snprintf(out, n, "#$%04X", read_word()); break;
    case MODE_RELATIVE8: {
        // Branch offsets count from the following instruction, so the byte is read first. With $20
        // $FE at $F000, the cursor is at $F002 and the offset is -2, which gives $F000.
        int8_t off = static_cast<int8_t>(read_byte());
        std::snprintf(out, n, "$%04X", static_cast<uint16_t>(disasm_cursor + off));
        break;
    }
    case MODE_RELATIVE16: {
        uint16_t off = read_word();
        std::snprintf(out, n, "$%04X", static_cast<uint16_t>(disasm_cursor + off));
        break;
    }
    case MODE_INDEXED: indexed_operand(); break;
    case MODE_EXTENDED: std::snprintf(out, n, "$%04X", read_word()); break;
    case MODE_REGISTER_PAIR: {
        uint8_t post = read_byte();
        // The high four bits name the first register and the low four the second. All 16 values
        // can occur, so the name table needs an entry for each.
        std::snprintf(out, n, "%s%s", transfer_register_names[post >> 4], transfer_register_names[post & 0x0F]);
        drop_trailing_comma();
        break;
    }
    case MODE_PSHS: register_list_operand(s_stack_register_names, false); drop_trailing_comma(); break;
    case MODE_PULS: register_list_operand(s_stack_register_names, true); drop_trailing_comma(); break;
    case MODE_PSHU: register_list_operand(u_stack_register_names, false); drop_trailing_comma(); break;
    case MODE_PULU: register_list_operand(u_stack_register_names, true); drop_trailing_comma(); break;
    default: break;  // undefined and inherent: no operand
    }

    char cycles_text[16];
    int total = entry.cycles + extra_cycles;
    // A total of zero means no cycle count is known. Totals above 50 hold two counts as decimal
    // digits, so 56 is written as 5/6.
    if (total == 0) std::snprintf(cycles_text, sizeof cycles_text, "?");
    else if (total <= 50) std::snprintf(cycles_text, sizeof cycles_text, "%i", total);
    else std::snprintf(cycles_text, sizeof cycles_text, "%i/%i", total / 10, total % 10);

    std::size_t length = 0;
    line[0] = '\0';
    // The address and its space take five characters and the longest instruction, five bytes,
    // takes ten more, so at least one space remains before column 16.
    put_column(line, length, bytes_text, 16);
    put_column(line, length, mnemonic_table[entry.mnemonic], 23);
    put_column(line, length, operand_text, 43);
    put_column(line, length, cycles_text, 0);
    return disasm_cursor;
}
