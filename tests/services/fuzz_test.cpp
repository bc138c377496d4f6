// Random images and random requests against a model of what the disk and
// tape services must do: no crash, the image changes exactly as the model
// says (so nothing is written outside it), memory receives only the sector
// buffer or the status byte, and nothing else appears in the directory.
#include <algorithm>
#include <random>

#include "service_fixture.h"
#include "services/disk.h"
#include "services/formats/disk.h"
#include "services/tape.h"
#include "services/traps.h"
#include "machine/machine_settings.h"

namespace {

// The tests draw from one generator and keep a byte vector as the model of the image. They apply a
// request to both model and service, then compare.
class FuzzTest : public ServiceTest {
protected:
    // The fixed seed gives the same sequence in every run, so a failing round can be repeated.
    // Adding or removing a draw changes all later values.
    std::mt19937 random{20240305};

    // Gives 0 to n - 1. n must be above zero, as the modulo would otherwise divide by zero.
    int below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return below(100) < percent; }

    void randomise_registers()
    {
        cpu.D = static_cast<uint16_t>(random());
        cpu.X = static_cast<uint16_t>(random());
        cpu.Y = static_cast<uint16_t>(random());
        cpu.U = static_cast<uint16_t>(random());
        cpu.S = static_cast<uint16_t>(random());
        // Carry starts clear so that it shows an error when set; the other flags are random to
        // reveal accidental changes.
        cpu.CC = static_cast<uint8_t>(random() & ~CC_C);
    }

    std::size_t random_image_size()
    {
        constexpr int face = 327680;
        // The shares favour edge cases: 10% empty, 20% under 300 bytes, 30% under 20000, 15% whole
        // sectors, 10% within 300 bytes of the end of a face, and 5% up to three faces plus 4999
        // bytes.
        const int pick = below(100);
        if (pick < 10)
            return 0;
        if (pick < 30)
            return static_cast<std::size_t>(below(300));
        if (pick < 60)
            return static_cast<std::size_t>(below(20000));
        if (pick < 85)
            return static_cast<std::size_t>(256 * below(200));
        if (pick < 95)
            return static_cast<std::size_t>(face - 300 + below(600));
        return static_cast<std::size_t>(below(4) * face + below(5000));
    }

    void expect_only_the_image(const char* name)
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
            files.push_back(std::filesystem::relative(entry.path(), directory).string());
        // Directory iteration has no fixed order, so the names are sorted before comparing. The
        // folder itself is listed too.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"software", std::string("software/") + name}));
    }
};

TEST_F(FuzzTest, DiskServicesFollowTheModelOnRandomImagesAndRequests)
{
    const Bytes formatted = formatted_face();
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        Bytes model = pattern_bytes(random_image_size(), static_cast<uint32_t>(random()));
        write_bytes(media("disk.fd"), model);
        // In 5% of rounds the drive is empty though the file exists; it must then come through
        // unchanged.
        const bool loaded = !chance(5);
        open_disk(loaded ? "disk.fd" : "");
        ASSERT_EQ(disk_file != nullptr, loaded);
        settings.disk_write_protect = chance(20) ? 1 : 0;

        for (int step = 0; step < 4; ++step) {
            // The random bytes go in before the request, since they could otherwise overwrite it.
            for (int i = 0; i < 64; ++i)
                service_memory[random() & 0xFFFF] = static_cast<uint8_t>(random());
            const int unit = chance(85) ? below(4) : below(256);
            const int track_high = chance(90) ? 0 : below(256);
            const int track = chance(85) ? below(80) : below(256);
            const int sector = chance(85) ? 1 + below(16) : below(256);
            const uint16_t buffer = static_cast<uint16_t>(random());
            set_disk_request(unit, track, sector, buffer, track_high);
            const int pick = below(100);
            const int service = pick < 47 ? trap_disk_read : pick < 97 ? trap_disk_write : trap_disk_format;
            randomise_registers();
            const CpuState before = cpu;
            // Taken after the request is stored and before the dispatch, so it holds exactly the
            // buffer a write must send to the file.
            const std::array<uint8_t, 65536> memory_before = service_memory;
            service_writes.clear();
            trap_dispatch(service);

            const bool valid = unit < 4 && track_high == 0 && track < 80 && sector >= 1 && sector <= 16;
            // For bad parameters this can wrap: unit 0, track 0, sector 0 gives -256, a huge
            // size_t. It does no harm because the offset is used only after `valid` has been
            // tested.
            const std::size_t offset = static_cast<std::size_t>(((unit * 80 + track) * 16 + sector - 1) * 256);
            // The order of the tests is part of the model: a missing disk (71) comes before
            // protection (72), and that before bad parameters (53). Writing to unit 200 of a
            // protected disk thus gives 72.
            int error = 0;
            if (!loaded)
                error = 71;
            else if (service != trap_disk_read && settings.disk_write_protect == 1)
                error = 72;
            else if (service == trap_disk_format) {
                if (unit >= 4)
                    error = 53;
                else {
                    const std::size_t start = static_cast<std::size_t>(unit) * formatted.size();
                    // The maximum keeps a larger image from shrinking, and resize fills any gap
                    // before the new face with zeros, which the host file must match.
                    model.resize(std::max(model.size(), start + formatted.size()));
                    std::copy(formatted.begin(), formatted.end(), model.begin() + static_cast<long>(start));
                }
            } else if (!valid || (service == trap_disk_read && offset + 256 > model.size()))
                error = 53;
            else if (service == trap_disk_write) {
                model.resize(std::max(model.size(), offset + 256));
                for (int i = 0; i < 256; ++i)
                    model[offset + i] = memory_before[static_cast<uint16_t>(buffer + i)];
            }

            // Registers other than CC are never touched.
            EXPECT_EQ(cpu.D, before.D);
            EXPECT_EQ(cpu.X, before.X);
            EXPECT_EQ(cpu.Y, before.Y);
            EXPECT_EQ(cpu.U, before.U);
            EXPECT_EQ(cpu.S, before.S);
            if (error) {
                EXPECT_EQ(cpu.CC, before.CC | CC_C);
                EXPECT_EQ(service_writes, (std::vector<MemoryWrite>{{0x604E, static_cast<uint8_t>(error - 1)}}));
            } else {
                EXPECT_EQ(cpu.CC, before.CC);
                if (service == trap_disk_read) {
                    ASSERT_EQ(service_writes.size(), 256u);
                    for (int i = 0; i < 256; ++i)
                        ASSERT_EQ(service_writes[i],
                                  (MemoryWrite{static_cast<uint16_t>(buffer + i), model[offset + i]}));
                } else {
                    EXPECT_TRUE(service_writes.empty());
                }
            }
            // Once model and image disagree, later steps would only repeat the failure, so the
            // test stops at the first one.
            if (HasFailure())
                return;
        }
        open_disk("");
        ASSERT_EQ(read_bytes(media("disk.fd")), model);
    }
    expect_only_the_image("disk.fd");
}

TEST_F(FuzzTest, TapeServicesFollowTheModelOnRandomImagesAndRequests)
{
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        Bytes model(static_cast<std::size_t>(chance(10) ? 0 : below(3000)));
        for (uint8_t& b : model)
            b = static_cast<uint8_t>(random());
        write_bytes(media("tape.k7"), model);
        const bool loaded = !chance(5);
        open_tape(loaded ? "tape.k7" : "");
        ASSERT_EQ(tape_file != nullptr, loaded);
        settings.tape_write_protect = chance(30) ? 1 : 0;
        // Only whole blocks count: 1300 bytes make 2. The number is fixed at loading, and the
        // checks below expect it to stay even when writes lengthen the tape.
        const int blocks = loaded ? static_cast<int>(model.size() / 512) : 0;
        std::size_t position = 0;
        int block = 0;
        if (loaded) {
            EXPECT_EQ(tape_block.load(), 0);
            EXPECT_EQ(tape_blocks.load(), blocks);
        }

        // Half the rounds are short; the others take 2000 steps, enough to reach the end of many
        // tapes and rewind.
        const int steps = below(2) ? 50 : 2000;
        for (int step = 0; step < steps; ++step) {
            // The inner draw picks a 90% or 40% share of reads for this step, about 65% overall.
            const bool read = chance(chance(50) ? 90 : 40);
            randomise_registers();
            const CpuState before = cpu;
            tape_messages.clear();
            service_writes.clear();
            trap_dispatch(read ? trap_tape_read : trap_tape_write);

            std::vector<int> message;
            std::vector<MemoryWrite> written;
            uint16_t expected_d = before.D;
            if (!loaded) {
                message = {11};
            } else if (read && position == model.size()) {
                // Reading at the end reports 12, rewinds and delivers no byte, so the next read
                // starts at byte 0. An empty tape gives 12 on every read.
                message = {12};
                position = 0;
                block = 0;
            } else if (read) {
                // The byte goes to the high half of D and the low half is kept: reading 0x12 with
                // D at 0xABCD gives 0x12CD.
                expected_d = static_cast<uint16_t>(model[position] << 8 | (before.D & 0xFF));
                written = {{0x2045, model[position]}};
                ++position;
            } else if (settings.tape_write_protect) {
                message = {13};
            } else {
                // A write at the end lengthens the tape by one byte; elsewhere it replaces the
                // byte at the position.
                if (position == model.size())
                    model.push_back(before.A());
                else
                    model[position] = before.A();
                written = {{0x2045, 0}};
                ++position;
            }
            // The block number moves only when a byte was transferred and the position reaches a
            // multiple of 512: going from 511 to 512 makes it 1. A refused write leaves it alone.
            if (position % 512 == 0 && !written.empty())
                block = static_cast<int>(position / 512);
            ASSERT_EQ(tape_messages, message) << step;
            ASSERT_EQ(service_writes, written) << step;
            ASSERT_EQ(cpu.D, expected_d) << step;
            // Unlike the disk services, the tape services report trouble through a message and
            // leave carry as it was.
            ASSERT_EQ(cpu.CC, before.CC) << step;
            ASSERT_EQ(cpu.X, before.X) << step;
            if (loaded) {
                ASSERT_EQ(tape_block.load(), block) << step;
                ASSERT_EQ(tape_blocks.load(), blocks) << step;
            }
        }
        // The tape is closed before the file is read back, so bytes still held in the stream reach
        // the file first.
        open_tape("");
        ASSERT_EQ(read_bytes(media("tape.k7")), model);
    }
    expect_only_the_image("tape.k7");
}

}  // namespace
