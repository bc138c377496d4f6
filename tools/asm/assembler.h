// A two-pass (iterated to a fixed point) assembler for the 6809, in
// Motorola syntax. Used by the kavrel-asm command and in-process by tests.
//
// Source lines:   [label[:]] [operation [operand]] [; comment]
//   - A line whose first character is '*' or whose first non-blank character
//     is ';' is a comment.
//   - A name in column 0 is a label, unless it is an operation name without a
//     colon. A name followed by ':' is a label anywhere on the line, and an
//     indented name followed by an operation (EQU, =, ...) is one as well.
//   - Operation names, directives and register names ignore case; symbol
//     names do not.
//   - Symbols: letters, digits, '_', '.', '@', not starting with a digit.
//     A name starting with '.' or '@' is local: it belongs to the last
//     address label before it (a label that is not defined by EQU or =) and
//     is stored as that label's name followed by the local name
//     ("draw.loop"), which can also be written out in full elsewhere.
//   - A label takes the address at the start of its line; on an ORG or AT
//     line it takes the new address.
//
// Expressions (64-bit arithmetic, C precedence): unary - ~ + !, * / %,
// + -, << >>, < <= > >=, = (or ==) != (or <>), &, ^, |, &&, ||,
// parentheses; comparisons give 1 or 0; numbers $1F 0x1F %1010 0b1010 31;
// characters 'A' (or 'A); '*' is the address of the current line;
// HI(x) = (x >> 8) & $FF and LO(x) = x & $FF.
//
// Directives: ORG a; name EQU v; name = v; FCB v,...; FDB v,...;
// FCC "text" (any delimiter: "..", '..', /../, and further items after a
// comma: FCC "ok",13,0); FCB accepts "text" items too; RMB n (advances,
// writes nothing); FILL value,count; INCLUDE "file" (relative to the
// including file, then each include directory in order); AT a[,pad]
// (this code starts exactly at a: pads with pad, default $FF, and fails if
// the address is already past a); SETDP page (or SETDP with no operand:
// no page assumed, the default); ASSERT expr[,"message"]; END (the rest of
// its file is ignored).
//
// Operands: #v immediate; <v or /v direct; >v extended; plain v is direct
// when its high byte equals the SETDP page, else extended. Indexed: ,R
// ,R+ ,R++ ,-R ,--R A,R B,R D,R v,R v,PCR (or v,PC) and each inside [ ]
// except ,R+ and ,-R, plus [v]. An offset v,R takes the shortest form that
// holds it (5-bit, 8-bit, 16-bit; indirect: 8-bit, 16-bit), <v,R forces
// 8 bits and >v,R 16 bits. A written offset always gives an offset form:
// 0,X is the 5-bit form, ,X the no-offset one. v,PCR takes the target
// address; the 8-bit offset is used when it fits, <, > force. Short
// branches must reach; long ones always do. Register lists in any order
// (PC U/S Y X DP B A CC D). Aliases: LSL, LSLA, LSLB, BHS, BLO, LBHS, LBLO.
//
// Errors are "file:line: message"; all of them are collected.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// About 200 KB: keep it on the heap or in a big enough frame (the out-
// parameter forms below fill one in place).
struct AsmResult {
    std::array<uint8_t, 65536> memory{};  // assembled bytes (check `written`)
    std::array<bool, 65536> written{};
    std::map<std::string, int32_t> symbols;
    std::vector<std::string> errors;  // "file:line: message"
    std::string listing;
    bool ok() const { return errors.empty(); }
    // `size` bytes from `base`; bytes not written (or past $FFFF) are `fill`.
    std::vector<uint8_t> image(uint16_t base, std::size_t size, uint8_t fill = 0xFF) const;
    // Lowest and highest address written; false when nothing was.
    bool written_range(uint16_t& lowest, uint16_t& highest) const;
    // The symbol table as source that INCLUDE accepts: "name EQU $XXXX" lines.
    std::string symbol_text() const;
};

AsmResult assemble_text(std::string_view source, std::string_view file_name = "<text>",
                        const std::vector<std::string>& include_dirs = {});
AsmResult assemble_file(const std::string& path, const std::vector<std::string>& include_dirs = {});

// The same, filling in a result the caller owns (which is reset first).
void assemble_text(AsmResult& result, std::string_view source, std::string_view file_name = "<text>",
                   const std::vector<std::string>& include_dirs = {});
void assemble_file(AsmResult& result, const std::string& path, const std::vector<std::string>& include_dirs = {});
