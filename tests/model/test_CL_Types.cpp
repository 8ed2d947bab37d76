#include <gtest/gtest.h>

#include "model/CL_Funcs.h"

TEST(WireNotation, CommandToWire) {
    EXPECT_EQ(GetWireStr_FromCmdStr("50,57,52,20,4F,4E"), "06505752204F4E");
    EXPECT_EQ(GetWireStr_FromCmdStr(""), "00");
}
