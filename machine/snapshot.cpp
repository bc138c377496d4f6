#include "machine/snapshot.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cpu6809/cpu.h"
#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "machine/run_loop.h"
#include "machine/snapshot_format.h"
#include "machine/video.h"
#include "services/media.h"

namespace {

constexpr std::array<uint8_t, 8> magic = {'K', 'A', 'V', 'R', 'E', 'L', 'S', 'N'};
constexpr std::size_t header_size = magic.size() + 4;  // magic, format version
constexpr std::size_t section_header_size = 8;          // tag, length
constexpr SectionTag end_tag = section_tag("END ");
constexpr SectionTag firmware_tag = section_tag("FIRM");
constexpr SectionTag media_tag = section_tag("MEDI");

// The processor's registers between two steps. The low byte of
// direct_address and effective_address are scratch of a step: not kept.
void save_cpu_state(SnapshotWriter& out)
{
    for (uint16_t r : {cpu.PC, cpu.X, cpu.Y, cpu.U, cpu.S, cpu.D})
        out.u16(r);
    out.u8(cpu.DP());
    out.u8(cpu.CC);
}

bool load_cpu_state(SnapshotReader& in)
{
    std::array<uint16_t, 6> r{};
    for (uint16_t& v : r)
        v = in.u16();
    const uint8_t dp = in.u8();
    const uint8_t cc = in.u8();
    if (!in.ok())
        return false;
    cpu.PC = r[0];
    cpu.X = r[1];
    cpu.Y = r[2];
    cpu.U = r[3];
    cpu.S = r[4];
    cpu.D = r[5];
    cpu.set_DP(dp);
    cpu.CC = cc;
    return true;
}

std::vector<std::string>* missing_media_out = nullptr;
bool load_media(SnapshotReader& in) { return load_media_state(in, *missing_media_out); }

// Each module's section, in the order of the file: the firmware's and the
// media's first, so that a list of snapshots reads them alone.
struct Section {
    SectionTag tag;
    void (*save)(SnapshotWriter&);
    bool (*load)(SnapshotReader&);
};
const std::array<Section, 8> sections = {{
    {firmware_tag, save_firmware_state, load_firmware_state},
    {media_tag, save_media_state, load_media},
    {section_tag("CPU "), save_cpu_state, load_cpu_state},
    {section_tag("MEM "), save_memory_map, load_memory_map},
    {section_tag("IO  "), save_io_state, load_io_state},
    {section_tag("KEYS"), save_keyboard_state, load_keyboard_state},
    {section_tag("BEAM"), save_run_state, load_run_state},
    {section_tag("VIDE"), save_video_state, load_video_state},
}};
// The order of loading: the firmware's first (its images must be the
// ones running), the media last (they open files, and nothing may refuse
// after them).
constexpr std::array<std::size_t, sections.size()> load_order = {0, 2, 3, 4, 5, 6, 7, 1};

uint32_t read_u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

bool same_tag(const uint8_t* p, SectionTag tag) { return std::equal(tag.begin(), tag.end(), p); }

// Where each section's payload lies in a file that passed every check.
struct SectionSpan {
    const uint8_t* data = nullptr;
    std::size_t size = 0;
};
using Layout = std::array<SectionSpan, sections.size()>;

// Checks the header, the sections' framing and the checksum; finds every
// section. Sections of unknown names are passed over.
SnapshotStatus parse(const uint8_t* bytes, std::size_t size, Layout& layout)
{
    if (size < header_size || !std::equal(magic.begin(), magic.end(), bytes))
        return SnapshotStatus::damaged;
    const uint32_t version = read_u32(bytes + magic.size());
    if (version > snapshot_format_version)
        return SnapshotStatus::newer_version;
    if (version != snapshot_format_version)
        return SnapshotStatus::damaged;
    std::size_t at = header_size;
    for (;;) {
        if (size - at < section_header_size)
            return SnapshotStatus::damaged;
        const uint8_t* head = bytes + at;
        const std::size_t length = read_u32(head + 4);
        if (length > size - at - section_header_size)
            return SnapshotStatus::damaged;
        const uint8_t* payload = head + section_header_size;
        if (same_tag(head, end_tag)) {
            // The checksum covers every byte before the end section.
            if (length != 4 || at + section_header_size + length != size ||
                read_u32(payload) != crc32(bytes, at))
                return SnapshotStatus::damaged;
            break;
        }
        for (std::size_t i = 0; i < sections.size(); ++i) {
            if (!same_tag(head, sections[i].tag))
                continue;
            if (layout[i].data)
                return SnapshotStatus::damaged;  // twice
            layout[i] = {payload, length};
        }
        at += section_header_size + length;
    }
    for (const SectionSpan& span : layout)
        if (!span.data)
            return SnapshotStatus::damaged;
    return SnapshotStatus::restored;
}

// A snapshot file opened for reading, or null: only a regular file is
// read (a FIFO would wait for a writer, a device or a directory is no
// snapshot), and nothing waits to open it.
std::FILE* open_snapshot_file(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    std::FILE* file = nullptr;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
        file = fdopen(fd, "rb");
    if (!file)
        close(fd);
    return file;
}

bool load_all(const Layout& layout, std::vector<std::string>& missing)
{
    missing_media_out = &missing;
    bool loaded = true;
    for (std::size_t i : load_order) {
        SnapshotReader in(layout[i].data, layout[i].size);
        loaded = sections[i].load(in);
        if (!loaded)
            break;
    }
    missing_media_out = nullptr;
    return loaded;
}

}  // namespace

std::vector<uint8_t> save_snapshot()
{
    std::vector<uint8_t> bytes(magic.begin(), magic.end());
    bytes.reserve(ram.size() + 4096);
    SnapshotWriter out(bytes);
    out.u32(snapshot_format_version);
    for (const Section& section : sections) {
        out.begin_section(section.tag);
        section.save(out);
        out.end_section();
    }
    const uint32_t crc = crc32(bytes.data(), bytes.size());
    out.begin_section(end_tag);
    out.u32(crc);
    out.end_section();
    return bytes;
}

SnapshotRestore restore_snapshot(const uint8_t* bytes, std::size_t size)
{
    SnapshotRestore result;
    Layout layout{};
    result.status = parse(bytes, size, layout);
    if (result.status != SnapshotStatus::restored)
        return result;
    const SectionSpan& firmware = layout[0];
    switch (firmware_state_matches(SnapshotReader(firmware.data, firmware.size))) {
    case FirmwareMatch::same: break;
    case FirmwareMatch::other: result.status = SnapshotStatus::other_firmware; return result;
    case FirmwareMatch::damaged: result.status = SnapshotStatus::damaged; return result;
    }
    // Each section checks all of its values before it changes anything, but
    // a later one may still refuse: the machine as it stands is kept aside
    // to be put back then (the picture and the media were not touched yet).
    const std::vector<uint8_t> before = save_snapshot();
    if (!load_all(layout, result.missing_media)) {
        Layout own{};
        std::vector<std::string> none;
        parse(before.data(), before.size(), own);
        load_all(own, none);
        result.missing_media.clear();
        result.status = SnapshotStatus::damaged;
        return result;
    }
    restore_picture();
    return result;
}

bool write_snapshot_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fflush(file) == 0 && written;
    // On the disk before it takes the name: a crash leaves the old file or
    // the new one, never a piece.
    written = fsync(fileno(file)) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

bool save_snapshot_file(const std::string& path) { return write_snapshot_file(path, save_snapshot()); }

SnapshotRestore restore_snapshot_file(const std::string& path)
{
    SnapshotRestore result;
    result.status = SnapshotStatus::unreadable;
    std::FILE* file = open_snapshot_file(path);
    if (!file)
        return result;
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 65536> piece;
    std::size_t n = 0;
    while ((n = std::fread(piece.data(), 1, piece.size(), file)) > 0 && bytes.size() <= largest_snapshot_file)
        bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return result;
    if (bytes.size() > largest_snapshot_file) {
        result.status = SnapshotStatus::damaged;
        return result;
    }
    return restore_snapshot(bytes);
}

SnapshotSummary read_snapshot_summary(const std::string& path)
{
    SnapshotSummary summary;
    std::FILE* file = open_snapshot_file(path);
    if (!file)
        return summary;
    std::array<uint8_t, header_size> header{};
    if (std::fread(header.data(), 1, header.size(), file) != header.size() ||
        !std::equal(magic.begin(), magic.end(), header.begin()) ||
        read_u32(header.data() + magic.size()) != snapshot_format_version) {
        std::fclose(file);
        return summary;
    }
    // The media section comes second: only the firmware's small one is
    // passed over to reach it.
    for (int passed = 0; passed < 4; ++passed) {
        std::array<uint8_t, section_header_size> head{};
        if (std::fread(head.data(), 1, head.size(), file) != head.size())
            break;
        const uint32_t length = read_u32(head.data() + 4);
        if (!same_tag(head.data(), media_tag)) {
            if (same_tag(head.data(), end_tag) || std::fseek(file, length, SEEK_CUR) != 0)
                break;
            continue;
        }
        // Three names and a few numbers: far below this.
        if (length > 65536)
            break;
        std::vector<uint8_t> payload(length);
        if (std::fread(payload.data(), 1, length, file) != length)
            break;
        SnapshotReader in(payload.data(), payload.size());
        SavedMedia media;
        summary.valid = read_media_state(in, media);
        summary.tape = media.tape;
        summary.disk = media.disk;
        summary.cartridge = media.cartridge;
        break;
    }
    std::fclose(file);
    return summary;
}
