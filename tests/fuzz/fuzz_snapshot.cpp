// Snapshot files: any bytes are restored or refused, and a refused one
// leaves the machine as it was. The input is used twice: as a whole file,
// and as changes to a real snapshot (a section, an offset in it and the
// bytes written there, the checksum then made right again) so that the
// sections' own readers see values of every kind.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "machine/reset.h"
#include "machine/snapshot.h"
#include "machine/snapshot_format.h"

namespace {

uint32_t le32(const std::vector<uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A snapshot taken once, and the machine's state then.
const std::vector<uint8_t>& machine_snapshot()
{
    static const std::vector<uint8_t> bytes = [] {
        power_on();
        return save_snapshot();
    }();
    return bytes;
}

void check_restore(const std::vector<uint8_t>& bytes)
{
    const std::vector<uint8_t>& before = machine_snapshot();
    const SnapshotRestore result = restore_snapshot(bytes);
    const std::vector<uint8_t> after = save_snapshot();
    if (result.status != SnapshotStatus::restored) {
        FUZZ_CHECK(after == before);
        FUZZ_CHECK(result.missing_media.empty());
        return;
    }
    // What was taken saves as a snapshot that restores again; then the
    // machine goes back to where it was.
    FUZZ_CHECK(restore_snapshot(after).status == SnapshotStatus::restored);
    FUZZ_CHECK(restore_snapshot(before).status == SnapshotStatus::restored);
    FUZZ_CHECK(save_snapshot() == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::vector<uint8_t>& good = machine_snapshot();
    check_restore(std::vector<uint8_t>(data, data + size));
    if (size < 3)
        return 0;
    // Sections start after the 12-byte header; data[0] picks one, data[1]
    // the offset in it (in steps through the memory's length), the rest is
    // written there.
    std::vector<std::size_t> starts;
    for (std::size_t at = 12; at + 8 <= good.size(); at += 8 + le32(good, at + 4))
        starts.push_back(at);
    std::vector<uint8_t> bytes = good;
    const std::size_t section = starts[data[0] % (starts.size() - 1)];  // not the end's
    const std::size_t length = le32(good, section + 4);
    const std::size_t offset = length == 0 ? 0 : (static_cast<std::size_t>(data[1]) * 2053) % length;
    for (std::size_t i = 2; i < size && offset + i - 2 < length; ++i)
        bytes[section + 8 + offset + i - 2] = data[i];
    const std::size_t end = starts.back();
    const uint32_t crc = crc32(bytes.data(), end);
    for (int i = 0; i < 4; ++i)
        bytes[end + 8 + i] = static_cast<uint8_t>(crc >> (8 * i));
    check_restore(bytes);
    return 0;
}
