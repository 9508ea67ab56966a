#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "StepUtilities.h"
#include "trace.h"

using namespace Talvik::Support;

// This test program does not export "Talvik_GetStepKey": stepping stays off.
TEST(StepUtilitiesTest, OrdinaryHostFindsNoHarness)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("TR4CE", "2", 1);
            talvik_trace_mode.store(TRACE_MODE_UNREAD);
            StepUtilities::GetStepKey();
            StepUtilities::SendStepMessage("GetConnectionLock_SQLAllocHandle");
            // Without a host every slice is the wait's own.
            if (StepUtilities::Slice(20) != 20)
                _exit(1);
            fprintf(stderr, "END\n");
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        ::testing::AllOf(::testing::HasSubstr("can't get Talvik_stepKey"),
                         ::testing::HasSubstr("END")));
}
