#include "machine/rewind.h"

#include <deque>

#include "machine/keyboard.h"
#include "machine/run_loop.h"
#include "machine/snapshot.h"

namespace {

struct Kept {
    uint64_t sample;            // samples_run when it was taken
    bool whole;                 // the snapshot itself, or its difference from the next newer one
    std::vector<uint8_t> bytes;
};
// Oldest first; only the newest is whole.
std::deque<Kept> kept;
std::size_t kept_bytes = 0;

// A run of fewer equal bytes than this is cheaper copied than skipped.
constexpr std::size_t shortest_skip = 8;

void put_number(std::vector<uint8_t>& out, std::size_t n)
{
    while (n >= 0x80) {
        out.push_back(static_cast<uint8_t>(n | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<uint8_t>(n));
}

bool get_number(const std::vector<uint8_t>& in, std::size_t& at, std::size_t& n)
{
    n = 0;
    for (int shift = 0; shift < 64 && at < in.size(); shift += 7) {
        const uint8_t byte = in[at++];
        n |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// The newest whole snapshot is forgotten; the one before it is made whole.
void drop_newest()
{
    Kept& newest = kept.back();
    kept_bytes -= newest.bytes.size();
    if (kept.size() >= 2) {
        Kept& before = kept[kept.size() - 2];
        kept_bytes -= before.bytes.size();
        before.bytes = apply_difference(before.bytes, newest.bytes);
        before.whole = true;
        kept_bytes += before.bytes.size();
    }
    kept.pop_back();
}

}  // namespace

std::vector<uint8_t> encode_difference(const std::vector<uint8_t>& target, const std::vector<uint8_t>& base)
{
    std::vector<uint8_t> out;
    put_number(out, target.size());
    const std::size_t n = target.size();
    auto same = [&](std::size_t i) { return i < base.size() && target[i] == base[i]; };
    std::size_t i = 0;
    while (i < n) {
        const std::size_t skip_start = i;
        while (i < n && same(i))
            ++i;
        if (i == n)
            break;  // the rest is the base's
        // Copy up to the next run of shortest_skip equal bytes.
        std::size_t copy_end = i + 1;
        for (std::size_t j = i + 1; j < n; ++j) {
            if (!same(j))
                copy_end = j + 1;
            else if (j + 1 - copy_end >= shortest_skip)
                break;
        }
        put_number(out, i - skip_start);
        put_number(out, copy_end - i);
        out.insert(out.end(), target.begin() + static_cast<std::ptrdiff_t>(i),
                   target.begin() + static_cast<std::ptrdiff_t>(copy_end));
        i = copy_end;
    }
    return out;
}

std::vector<uint8_t> apply_difference(const std::vector<uint8_t>& difference, const std::vector<uint8_t>& base)
{
    std::size_t at = 0;
    std::size_t size = 0;
    if (!get_number(difference, at, size))
        return {};
    std::vector<uint8_t> out(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(std::min(size, base.size())));
    out.resize(size, 0);
    std::size_t pos = 0;
    while (at < difference.size()) {
        std::size_t skip = 0, copy = 0;
        if (!get_number(difference, at, skip) || !get_number(difference, at, copy))
            return {};
        pos += skip;
        if (pos > size || copy > size - pos || copy > difference.size() - at)
            return {};
        std::copy(difference.begin() + static_cast<std::ptrdiff_t>(at),
                  difference.begin() + static_cast<std::ptrdiff_t>(at + copy), out.begin() + static_cast<std::ptrdiff_t>(pos));
        at += copy;
        pos += copy;
    }
    return out;
}

void rewind_capture()
{
    std::vector<uint8_t> now = save_snapshot();
    if (!kept.empty()) {
        Kept& newest = kept.back();
        kept_bytes -= newest.bytes.size();
        newest.bytes = encode_difference(newest.bytes, now);
        newest.bytes.shrink_to_fit();
        newest.whole = false;
        kept_bytes += newest.bytes.size();
    }
    kept_bytes += now.size();
    kept.push_back({samples_run, true, std::move(now)});
    // The oldest goes first: no other depends on it.
    while (kept.size() > 1 && (kept.size() > static_cast<std::size_t>(rewind_snapshots) || kept_bytes > rewind_memory_limit)) {
        kept_bytes -= kept.front().bytes.size();
        kept.pop_front();
    }
}

bool rewind_capture_if_due()
{
    // A machine behind the newest (another state restored) takes one at once.
    if (!kept.empty() && samples_run < kept.back().sample + rewind_interval_samples && samples_run >= kept.back().sample)
        return false;
    rewind_capture();
    return true;
}

bool rewind_step_back()
{
    // A snapshot of the sample the machine is at now (the one just stepped
    // back to, with nothing run since) is no step back.
    while (!kept.empty() && kept.back().sample >= samples_run)
        drop_newest();
    if (kept.empty())
        return false;
    if (restore_snapshot(kept.back().bytes).status != SnapshotStatus::restored) {
        rewind_clear();
        return false;
    }
    return true;
}

void rewind_clear()
{
    kept.clear();
    kept_bytes = 0;
}

int rewind_kept() { return static_cast<int>(kept.size()); }

std::size_t rewind_memory() { return kept_bytes; }
