/*
 * Packs integers, byte runs and texts into tagged sections, unpacks them again, and computes two
 * checksums. Wider integers are built from narrower ones, low half first, so the byte order is the
 * same on every host. On the reading side each access passes through one bounds check whose
 * failure sticks, so callers can read a whole section and test the outcome once.
 */
#include "machine/snapshot_format.h"

#include <cstring>

void SnapshotWriter::begin_section(SectionTag tag)
{
    out_.insert(out_.end(), tag.begin(), tag.end());
    section_start_ = out_.size();
    u32(0);
}

// The length leaves out the tag and its own four bytes: with the tag at 0, section_start_ is 4,
// and after one u16 the size is 10, giving 2. Only one start is kept, so sections cannot nest.
void SnapshotWriter::end_section()
{
    const std::size_t length = out_.size() - section_start_ - 4;
    for (int i = 0; i < 4; ++i)
        out_[section_start_ + i] = static_cast<uint8_t>(length >> (8 * i));
}

void SnapshotWriter::u16(uint16_t v)
{
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
}

void SnapshotWriter::u32(uint32_t v)
{
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
}

void SnapshotWriter::u64(uint64_t v)
{
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
}

void SnapshotWriter::text(std::string_view s)
{
    u32(static_cast<uint32_t>(s.size()));
    bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Checks without advancing; the caller moves p_ and left_ itself.
bool SnapshotReader::take(std::size_t n)
{
    if (failed_ || n > left_) {
        failed_ = true;
        return false;
    }
    return true;
}

uint8_t SnapshotReader::u8()
{
    if (!take(1))
        return 0;
    --left_;
    return *p_++;
}

uint16_t SnapshotReader::u16()
{
    // Read in its own statement because the operands of | have no fixed evaluation order.
    const uint16_t low = u8();
    return static_cast<uint16_t>(low | u8() << 8);
}

uint32_t SnapshotReader::u32()
{
    const uint32_t low = u16();
    return low | static_cast<uint32_t>(u16()) << 16;
}

uint64_t SnapshotReader::u64()
{
    const uint64_t low = u32();
    return low | static_cast<uint64_t>(u32()) << 32;
}

int64_t SnapshotReader::in_range(int64_t value, int64_t low, int64_t high)
{
    if (value < low || value > high) {
        failed_ = true;
        // A rejected value becomes low, so it still lies within the caller's range until ok() is
        // tested.
        return low;
    }
    return value;
}

void SnapshotReader::bytes(uint8_t* out, std::size_t n)
{
    if (!take(n)) {
        std::memset(out, 0, n);
        return;
    }
    std::memcpy(out, p_, n);
    p_ += n;
    left_ -= n;
}

std::string SnapshotReader::text(std::size_t max_length)
{
    const uint32_t length = u32();
    // Tested before the string is built, so a damaged length cannot cause a huge allocation.
    if (length > max_length || !take(length)) {
        failed_ = true;
        return {};
    }
    std::string s(reinterpret_cast<const char*>(p_), length);
    p_ += length;
    left_ -= length;
    return s;
}

namespace {

constexpr std::array<uint32_t, 256> crc_table = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

}  // namespace

uint32_t crc32(const uint8_t* data, std::size_t n, uint32_t crc)
{
    // Undoes the final inversion of an earlier call, so data can be summed in pieces.
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i)
        crc = crc_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint64_t fnv1a(const uint8_t* data, std::size_t n, uint64_t hash)
{
    for (std::size_t i = 0; i < n; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}
