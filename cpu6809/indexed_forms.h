// The indexed post-byte as data: for each of the 256 post-bytes the form it
// addresses with, its base register, the operand bytes that follow it and
// the cycles it adds. The executor decodes through it and the disassembler
// lists through it, so that both read every post-byte alike (the
// undefined ones included).
#pragma once

#include <array>
#include <cstdint>

enum class IndexedForm : uint8_t {
    offset5,           // R + the post-byte's signed 5-bit offset
    post_increment1,   // ,R+
    post_increment2,   // ,R++
    pre_decrement1,    // ,-R
    pre_decrement2,    // ,--R
    no_offset,         // ,R
    offset_b,          // B,R
    offset_a,          // A,R
    offset8,           // n,R with a signed byte
    offset16,          // n,R with a word
    offset_d,          // D,R
    pc_offset8,        // n,PCR with a signed byte
    pc_offset16,       // n,PCR with a word
    extended_indirect, // [n]: the register bits are ignored
};

struct IndexedPostByte {
    IndexedForm form;
    uint8_t base;           // 0 X, 1 Y, 2 U, 3 S
    uint8_t operand_bytes;  // bytes after the post-byte
    uint8_t extra_cycles;
    bool indirect;          // the address formed holds the effective address
    bool undefined;         // a post-byte the datasheet leaves out: it acts as
                            // ,R or [,R] (the disassembler lists it as invalid)
};

namespace indexed_detail {

constexpr IndexedPostByte entry(IndexedForm form, int post, int bytes, int extra, bool undefined = false)
{
    return {form, static_cast<uint8_t>((post >> 5) & 3), static_cast<uint8_t>(bytes),
            static_cast<uint8_t>(extra), (post & 0x90) == 0x90, undefined};
}

constexpr IndexedPostByte decode(int post)
{
    using F = IndexedForm;
    if (!(post & 0x80))
        return {F::offset5, static_cast<uint8_t>((post >> 5) & 3), 0, 1, false, false};
    const bool indirect = post & 0x10;
    // Indirection adds 3 cycles to every form but [n]; the extra of each
    // form without indirection comes first.
    const int more = indirect ? 3 : 0;
    switch (post & 0x0F) {
    case 0x0: return indirect ? entry(F::no_offset, post, 0, 3, true) : entry(F::post_increment1, post, 0, 2);
    case 0x1: return entry(F::post_increment2, post, 0, 3 + more);
    case 0x2: return indirect ? entry(F::no_offset, post, 0, 3, true) : entry(F::pre_decrement1, post, 0, 2);
    case 0x3: return entry(F::pre_decrement2, post, 0, 3 + more);
    case 0x4: return entry(F::no_offset, post, 0, 0 + more);
    case 0x5: return entry(F::offset_b, post, 0, 1 + more);
    case 0x6: return entry(F::offset_a, post, 0, 1 + more);
    case 0x8: return entry(F::offset8, post, 1, 1 + more);
    case 0x9: return entry(F::offset16, post, 2, 4 + more);
    case 0xB: return entry(F::offset_d, post, 0, 4 + more);
    case 0xC: return entry(F::pc_offset8, post, 1, 1 + more);
    case 0xD: return entry(F::pc_offset16, post, 2, 5 + more);
    case 0xF:
        if (indirect) return entry(F::extended_indirect, post, 2, 5);
        return entry(F::no_offset, post, 0, 0, true);
    default:  // $x7, $xA, $xE
        return entry(F::no_offset, post, 0, more, true);
    }
}

constexpr std::array<IndexedPostByte, 256> build()
{
    std::array<IndexedPostByte, 256> table{};
    for (int post = 0; post < 256; ++post)
        table[post] = decode(post);
    return table;
}

}  // namespace indexed_detail

inline constexpr std::array<IndexedPostByte, 256> indexed_post_bytes = indexed_detail::build();
