#include <gtest/gtest.h>

#include "framework/CmdTarget.h"
#include "framework/WaitCursor.h"

namespace {

TEST(WaitCursor, BeginAndEndNestByCount)
{
    ASSERT_EQ(AfxGetWaitCursorCount(), 0);
    CCmdTarget target;
    target.BeginWaitCursor();
    AfxBeginWaitCursor();
    EXPECT_EQ(AfxGetWaitCursorCount(), 2);
    target.EndWaitCursor();
    EXPECT_EQ(AfxGetWaitCursorCount(), 1) << "the inner end leaves the outer request standing";
    AfxEndWaitCursor();
    EXPECT_EQ(AfxGetWaitCursorCount(), 0);
}

TEST(WaitCursor, AnEndWithoutBeginIsIgnored)
{
    AfxEndWaitCursor();
    EXPECT_EQ(AfxGetWaitCursorCount(), 0);
    AfxBeginWaitCursor();
    EXPECT_EQ(AfxGetWaitCursorCount(), 1) << "the stray end must not eat the next begin";
    AfxEndWaitCursor();
    EXPECT_EQ(AfxGetWaitCursorCount(), 0);
}

}  // namespace
