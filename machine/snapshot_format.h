// The snapshot file's building blocks: little-endian values gathered into
// named sections, and a reader that checks every value it hands out. Each
// module of the machine writes and reads its own section with these (next
// to its own state); machine/snapshot.h puts the sections together into a
// file. SNAPSHOTS.md describes the format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A section's name: four ASCII characters.
using SectionTag = std::array<char, 4>;
constexpr SectionTag section_tag(const char (&text)[5]) { return {text[0], text[1], text[2], text[3]}; }

// Appends values, little-endian, to `out`, inside the section opened last.
class SnapshotWriter {
public:
    explicit SnapshotWriter(std::vector<uint8_t>& out) : out_(out) {}

    // Starts a section: its tag, and a length that end_section fills in.
    void begin_section(SectionTag tag);
    void end_section();

    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void u64(uint64_t v);
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
    void bytes(const uint8_t* data, std::size_t n) { out_.insert(out_.end(), data, data + n); }
    template <std::size_t N>
    void bytes(const std::array<uint8_t, N>& a) { bytes(a.data(), N); }
    // A text: its length (u32), then its bytes.
    void text(std::string_view s);

private:
    std::vector<uint8_t>& out_;
    std::size_t section_start_ = 0;
};

// Reads the values of one section. A read past the section's end, or a
// value outside the range the caller allows, marks the reader failed and
// gives 0; the caller checks ok() once, after its last read, before it
// changes any state (so that a damaged section changes nothing).
class SnapshotReader {
public:
    SnapshotReader(const uint8_t* data, std::size_t size) : p_(data), left_(size) {}

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    uint64_t u64();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    int64_t i64() { return static_cast<int64_t>(u64()); }
    // An integer that must lie in [low, high].
    int64_t in_range(int64_t value, int64_t low, int64_t high);
    int u8_in(int low, int high) { return static_cast<int>(in_range(u8(), low, high)); }
    int i32_in(int low, int high) { return static_cast<int>(in_range(i32(), low, high)); }
    void bytes(uint8_t* out, std::size_t n);
    template <std::size_t N>
    void bytes(std::array<uint8_t, N>& a) { bytes(a.data(), N); }
    // A text of at most max_length bytes.
    std::string text(std::size_t max_length);

    void fail() { failed_ = true; }
    // Every read was in bounds and in range, and the section is used up.
    bool ok() const { return !failed_ && left_ == 0; }

private:
    bool take(std::size_t n);
    const uint8_t* p_;
    std::size_t left_;
    bool failed_ = false;
};

// CRC-32 (the polynomial of zip and PNG) of `n` bytes, continuing `crc`.
uint32_t crc32(const uint8_t* data, std::size_t n, uint32_t crc = 0);

// 64-bit FNV-1a of `n` bytes, continuing `hash` (start with fnv1a_start).
constexpr uint64_t fnv1a_start = 0xcbf29ce484222325ull;
uint64_t fnv1a(const uint8_t* data, std::size_t n, uint64_t hash = fnv1a_start);
