/*
 * Sets the pen position, the mouse button and the display mode register directly, fires the light
 * pen traps and checks registers, flags and memory writes. A position on the 640 by 200 picture
 * comes back in X and Y with carry clear, while one outside sets carry and changes nothing else.
 * The button trap answers in A and in the flags. Pen, button and mode are globals shared with
 * other tests, so the fixture puts them back afterwards.
 */
#include "machine/memory_map.h"
#include "service_fixture.h"
#include "services/traps.h"
#include "machine/pointer.h"
#include "machine/run_loop.h"
#include "services/media.h"

namespace {

class LightPenTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        saved_mode = io_registers[io_index(0xE7DC)];
    }
    void TearDown() override
    {
        io_registers[io_index(0xE7DC)] = saved_mode;
        light_pen_x = 0;
        light_pen_y = 0;
        mouse_button_down = 0;
        ServiceTest::TearDown();
    }
    uint8_t saved_mode = 0;
};

// x and y are the results expected in the registers; they are not used when the pen is off the
// picture.
struct PenCase {
    int pen_x, pen_y;
    uint8_t mode;
    bool on_picture;
    uint16_t x, y;
};

// Only mode $2A keeps the full horizontal position. The other modes halve it, rounding down: 321
// gives 160 and 639 gives 319. The vertical position is never scaled.
const PenCase pen_cases[] = {
    {639, 199, 0x2A, true, 639, 199}, {639, 199, 0x00, true, 319, 199}, {639, 199, 0x21, true, 319, 199},
    {639, 199, 0x41, true, 319, 199}, {639, 199, 0x7B, true, 319, 199}, {0, 0, 0x2A, true, 0, 0},
    {1, 1, 0x00, true, 0, 1},         {321, 100, 0x2A, true, 321, 100}, {321, 100, 0x2B, true, 160, 100},
    {-5, 100, 0x2A, false, 0, 0},     {640, 0, 0x2A, false, 0, 0},      {0, 200, 0x00, false, 0, 0},
    {0, -1, 0x00, false, 0, 0},       {-1, -1, 0x00, false, 0, 0},      {100000, 5, 0x00, false, 0, 0},
};

TEST_F(LightPenTest, PositionInEveryModeAndOffThePicture)
{
    for (int trap : {trap_light_pen, trap_light_pen_stored})
        for (const PenCase& c : pen_cases) {
            SCOPED_TRACE(testing::Message() << "trap " << trap << " pen " << c.pen_x << "," << c.pen_y << " mode "
                                            << int(c.mode));
            light_pen_x = c.pen_x;
            light_pen_y = c.pen_y;
            io_registers[io_index(0xE7DC)] = c.mode;
            cpu.X = 0x1234;
            cpu.Y = 0x5678;
            // Carry starts at the opposite of the expected result, so the trap has to clear or set
            // it itself.
            cpu.CC = c.on_picture ? (CC_C | CC_Z) : CC_Z;
            service_memory.fill(0);
            service_writes.clear();
            trap_dispatch(trap);
            if (!c.on_picture) {
                EXPECT_EQ(cpu.CC, CC_Z | CC_C);
                EXPECT_EQ(cpu.X, 0x1234);
                EXPECT_EQ(cpu.Y, 0x5678);
                EXPECT_TRUE(service_writes.empty());
                continue;
            }
            EXPECT_EQ(cpu.CC, CC_Z);
            EXPECT_EQ(cpu.X, c.x);
            EXPECT_EQ(cpu.Y, c.y);
            if (trap == trap_light_pen) {
                EXPECT_TRUE(service_writes.empty());
            } else {
                // X goes out before Y, each high byte first: 639 is $027F, stored as $02 and $7F.
                const std::vector<MemoryWrite> stored = {
                    {0x60D8, static_cast<uint8_t>(c.x >> 8)}, {0x60D9, static_cast<uint8_t>(c.x)},
                    {0x60D6, static_cast<uint8_t>(c.y >> 8)}, {0x60D7, static_cast<uint8_t>(c.y)}};
                EXPECT_EQ(service_writes, stored);
            }
        }
}

TEST_F(LightPenTest, ButtonUpGivesThreeAndLeavesTheConditionCodes)
{
    // Only the value 1 counts as held; 2 and -1 are treated as up.
    for (int down : {0, 2, -1}) {
        for (uint8_t cc : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{CC_N}}) {
            mouse_button_down = down;
            cpu.CC = cc;
            cpu.set_A(0x99);
            cpu.set_B(0x44);
            trap_dispatch(trap_light_pen_button);
            EXPECT_EQ(cpu.A(), 3);
            EXPECT_EQ(cpu.B(), 0x44);
            EXPECT_EQ(cpu.CC, cc);
        }
    }
}

TEST_F(LightPenTest, ButtonHeldGivesZeroWithZeroAndCarrySet)
{
    mouse_button_down = 1;
    for (uint8_t cc : {uint8_t{0x00}, uint8_t{CC_N | CC_V}, uint8_t{0xFF}}) {
        cpu.CC = cc;
        cpu.set_A(0x99);
        trap_dispatch(trap_light_pen_button);
        EXPECT_EQ(cpu.A(), 0);
        // Zero and carry are added to the flags already set, which must survive.
        EXPECT_EQ(cpu.CC, cc | CC_Z | CC_C);
    }
}

}  // namespace
