// Data files on a disk, used from BASIC as programs of the time did.
#include <fstream>
#include <string>
#include <vector>

#include "machine/machine_settings.h"
#include "shell/audio.h"
#include "services/media.h"
#include "services/formats/disk.h"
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
            open_tape("none");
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
    EXPECT_EQ(output("OPEN \"O\",#1,\"T\":PRINT #1,\"ONE\":OPEN \"O\",#2,\"T\"", 6000), "File already open\n");
    EXPECT_EQ(output("OPEN \"I\",#3,\"T\"", 6000), "File already open\n");
    EXPECT_EQ(output("PRINT #1,\"TWO\":CLOSE", 6000), "");
    EXPECT_EQ(lines_of("T"), "ONE\nTWO\n");
    // Reading a file twice at once is fine.
    EXPECT_EQ(output("OPEN \"I\",#1,\"T\":OPEN \"I\",#2,\"T\":LINE INPUT #1,A$:LINE INPUT #2,B$:CLOSE:PRINT A$;B$",
                     6000),
              "ONEONE\n");
}

TEST_F(BasicFiles, AFileBeingAppendedToOrReadIsNotOpenedToWrite)
{
    const std::string busy = "File already open\n";
    // Appending writes too: no second writer nor a reader beside it, whatever
    // way the same name is written.
    ASSERT_EQ(output("OPEN \"O\",#1,\"T\":PRINT #1,\"ONE\":CLOSE", 6000), "");
    EXPECT_EQ(output("OPEN \"A\",#1,\"T\":OPEN \"A\",#2,\"T\"", 6000), busy);
    EXPECT_EQ(output("OPEN \"O\",#2,\"0:t.dat\"", 6000), busy);
    EXPECT_EQ(output("OPEN \"I\",#4,\"T\"", 6000), busy);
    EXPECT_EQ(output("SAVE \"T.DAT\"", 6000), busy);
    EXPECT_EQ(output("PRINT #1,\"TWO\":CLOSE #1", 6000), "");
    EXPECT_EQ(lines_of("T"), "ONE\nTWO\n");
    // A file being read is not written over, appended to or saved upon.
    EXPECT_EQ(output("OPEN \"I\",#1,\"T\":OPEN \"A\",#2,\"T\"", 6000), busy);
    EXPECT_EQ(output("OPEN \"O\",#3,\"T\"", 6000), busy);
    EXPECT_EQ(output("SAVE \"T.DAT\"", 6000), busy);
    // Another name is free, and a file closed may be opened again at once.
    EXPECT_EQ(output("OPEN \"O\",#2,\"U\":CLOSE #1:OPEN \"A\",#3,\"T\":PRINT #3,\"THREE\":PRINT #2,\"U\":CLOSE", 6000),
              "");
    EXPECT_EQ(lines_of("T"), "ONE\nTWO\nTHREE\n");
    EXPECT_EQ(lines_of("U"), "U\n");
    // In a program the error names its line, and ON ERROR can take it.
    ASSERT_TRUE(enter_lines({"10 ON ERROR GOTO 40", "20 OPEN \"A\",#1,\"T\":OPEN \"I\",#2,\"T\"", "30 END",
                             "40 PRINT ERR;ERL:CLOSE:END"}));
    EXPECT_EQ(output("RUN", 6000), " 55  20\n");
}

TEST_F(BasicFiles, TheTapeHoldsOneFileAtATime)
{
    {
        settings.tape_write_protect = 0;
        std::ofstream(media("t.k7"), std::ios::binary);
        EmulationLock lock;
        open_tape("t.k7");
    }
    // Any second tape file is refused, even one to read. In a program: an
    // error in direct mode ends the tape file being written.
    ASSERT_TRUE(enter_lines({"10 ON ERROR GOTO 100", "20 OPEN \"O\",#1,\"CASS:T\":PRINT #1,\"ONE\"",
                             "30 OPEN \"O\",#2,\"CASS:T\"", "40 OPEN \"I\",#2,\"CASS:T\"", "50 OPEN \"O\",#3,\"CASS:X\"",
                             "60 OPEN \"O\",#2,\"0:T\":PRINT #1,\"TWO\":PRINT #2,\"DISK\":CLOSE:END",
                             "100 PRINT ERR;ERL:RESUME NEXT"}));
    EXPECT_EQ(output("RUN", 6000), " 55  30\n 55  40\n 55  50\n");
    // A disk file of the same name is another file.
    EXPECT_EQ(lines_of("T"), "DISK\n");
    {
        EmulationLock lock;
        open_tape("t.k7");  // rewound
    }
    EXPECT_EQ(lines_of("CASS:T"), "ONE\nTWO\n");
}
