#include "support/basic_session.h"

// The first things a user types: direct mode, variables, a short program.
class BasicSmoke : public BasicSession {};

TEST_F(BasicSmoke, DirectModeAndAShortProgram)
{
    EXPECT_EQ(output("PRINT 1+1"), " 2\n") << screen();
    EXPECT_EQ(output("A=3:B=4:PRINT A*B;A-B"), " 12 -1\n") << screen();
    EXPECT_TRUE(enter_lines({"10 FOR I=1 TO 3", "20 PRINT I;", "30 NEXT"}));
    EXPECT_EQ(output("RUN"), " 1  2  3\n") << screen();
}
