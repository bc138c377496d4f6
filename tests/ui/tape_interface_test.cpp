// What the tape service shows through the interface: the counter drawn on
// the status bar at each 512-byte boundary, and the error box.
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "services/service_fixture.h"
#include "services/tape.h"
#include "services/traps.h"
#include "machine/pointer.h"
#include "machine/run_loop.h"
#include "services/media.h"
#include "shell/app.h"
#include "machine/machine_settings.h"
#include "support/ui_fixture.h"
#include "ui/panel.h"
#include "ui/status_bar.h"

namespace {

// The rectangle is asked for at each comparison, so the test follows the field wherever the status
// bar places it.
SDL_Rect counter_field() { return tape_counter_field(); }
constexpr SDL_Color white{255, 255, 255, 0};

class TapeInterfaceTest : public ServiceTest {
protected:
    // The service state is set up before the interface, and no box is open when a test starts, so
    // a message box seen later was opened by the test itself.
    void SetUp() override
    {
        ServiceTest::SetUp();
        ui_fixture_start();
        ui_mode = ui_none;
    }
    void TearDown() override
    {
        ui_mode = ui_none;
        ServiceTest::TearDown();
    }

    // Compares the field pixel by pixel with the text drawn in white. Zero mismatches are not
    // enough: ink must also be counted, so a comparison that covered no text fails. Only the empty
    // text may match without ink.
    static bool counter_shows(const char* text)
    {
        int ink = 0;
        const int wrong = text_mismatches(status_bar_surface, counter_field(), text, font_sans_11, false, white, &ink);
        return wrong == 0 && (ink > 0 || text[0] == '\0');
    }

    void read_bytes_from_tape(int n)
    {
        for (int i = 0; i < n; ++i)
            trap_dispatch(trap_tape_read);
    }
};

TEST_F(TapeInterfaceTest, TheCounterIsRedrawnAtEachBoundaryAndAtTheRewind)
{
    ASSERT_NE(status_bar_surface, nullptr);
    // 1024 bytes are two blocks of 512, hence the total 002. Read 511 leaves the counter at 000,
    // read 512 moves it to 001, and read 1025 finds no byte left, rewinds to 000 and reports
    // message 12.
    write_bytes(media("tape.k7"), pattern_bytes(1024, 50));
    open_tape("tape.k7");
    EXPECT_TRUE(counter_shows("000/002"));
    read_bytes_from_tape(511);
    EXPECT_TRUE(counter_shows("000/002"));
    read_bytes_from_tape(1);
    EXPECT_TRUE(counter_shows("001/002"));
    EXPECT_FALSE(counter_shows("000/002"));
    read_bytes_from_tape(512);
    EXPECT_TRUE(counter_shows("002/002"));
    read_bytes_from_tape(1);
    EXPECT_TRUE(counter_shows("000/002"));
    EXPECT_EQ(tape_messages, std::vector<int>{12});
}

TEST_F(TapeInterfaceTest, AnErrorResetsTheMachineAndOpensTheErrorBox)
{
    tape_stop = reset_and_show_message;
    // Cleared so that finding machine_read here afterwards proves that the reset ran.
    mem_read = nullptr;
    open_tape("");
    trap_dispatch(trap_tape_read);
    EXPECT_EQ(mem_read, machine_read);
    EXPECT_EQ(ui_mode, ui_message_box);
    EXPECT_EQ(panel_rect.w, 300);
    EXPECT_EQ(panel_rect.h, 90);
}

}  // namespace
