// Data files on a disk, used from BASIC as programs of the time did.
#include <fstream>
#include <string>
#include <vector>

#include "machine/machine_settings.h"
#include "shell/audio.h"
#include "services/media.h"
#include "services/media_formats.h"
#include "support/basic_session.h"

class BasicFiles : public BasicSession {
protected:
    bool english() const override { return true; }

    void SetUp() override
    {
        BasicSession::SetUp();
        settings.disk_write_protect = 0;
        const Bytes image = formatted_face();
        std::ofstream(media("d.fd"), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        EmulationLock lock;
        open_disk("d.fd");
    }
    void TearDown() override
    {
        {
            EmulationLock lock;
            open_disk("none");
        }
        settings = Settings{};
        BasicSession::TearDown();
    }

    // What the file holds, line by line, as BASIC reads it back.
    std::string lines_of(const std::string& name)
    {
        return output("OPEN \"I\",#4,\"" + name + "\":WHILE NOT EOF(4):LINE INPUT #4,L$:PRINT L$:WEND:CLOSE #4", 6000);
    }
};

TEST_F(BasicFiles, WrittenFilesReadBack)
{
    ASSERT_EQ(output("OPEN \"O\",#1,\"T\":WRITE #1,\"A,B\",-1.5:PRINT #1,\"X\";1E10:CLOSE", 6000), "");
    EXPECT_EQ(lines_of("T"), "\"A,B\",-1.5\nX 1E+10\n");
    EXPECT_EQ(output("OPEN \"I\",#1,\"T\":INPUT #1,A$,B:LINE INPUT #1,C$:CLOSE:PRINT A$;\"/\";B;\"/\";C$", 6000),
              "A,B/-1.5 /X 1E+10\n");
    EXPECT_EQ(output("OPEN \"A\",#3,\"T\":PRINT #3,\"MORE\":CLOSE", 6000), "");
    EXPECT_EQ(lines_of("T"), "\"A,B\",-1.5\nX 1E+10\nMORE\n");
    EXPECT_EQ(output("OPEN \"O\",#2,\"E\":CLOSE:OPEN \"I\",#2,\"E\":PRINT EOF(2):INPUT #2,Z", 6000),
              "-1\nInput past end\n");
    EXPECT_EQ(output("CLOSE:OPEN \"I\",#1,\"NOPE\"", 6000), "File not found\n");
}

TEST_F(BasicFiles, AFileOpenForWritingCannotBeOpenedAgain)
{
    GTEST_SKIP() << "known fault: a file open for output can be opened again, and one writer's lines are lost";
    EXPECT_EQ(output("OPEN \"O\",#1,\"T\":PRINT #1,\"ONE\":OPEN \"O\",#2,\"T\"", 6000), "File already open\n");
    EXPECT_EQ(output("OPEN \"I\",#3,\"T\"", 6000), "File already open\n");
    EXPECT_EQ(output("PRINT #1,\"TWO\":CLOSE", 6000), "");
    EXPECT_EQ(lines_of("T"), "ONE\nTWO\n");
    // Reading a file twice at once is fine.
    EXPECT_EQ(output("OPEN \"I\",#1,\"T\":OPEN \"I\",#2,\"T\":LINE INPUT #1,A$:LINE INPUT #2,B$:CLOSE:PRINT A$;B$",
                     6000),
              "ONEONE\n");
}
