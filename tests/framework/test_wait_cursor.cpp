/*
 * Checks the wait cursor as a count shared by the whole program: begins and ends may come from a
 * command target, the free functions or a scoped object, and the pointer shows the wait shape
 * while the count is above zero. A modal box or dialog puts the arrow in front of it for a time.
 * As the count is global, each test has to bring it back to zero.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "framework/CmdTarget.h"
#include "framework/MessageBox.h"
#include "framework/WaitCursor.h"
#include "framework/testing/Recorders.h"

namespace {

TEST(WaitCursor, BeginAndEndNestByCount)
{
    // A wait left over from an earlier test would shift the counts below, so the test stops here
    // if there is one.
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
    // Had the stray end taken the count to -1, this begin would only bring it to 0.
    EXPECT_EQ(AfxGetWaitCursorCount(), 1) << "the stray end must not eat the next begin";
    AfxEndWaitCursor();
    EXPECT_EQ(AfxGetWaitCursorCount(), 0);
}

TEST(WaitCursor, AScopedWaitCursorEndsOnEveryWayOut)
{
    {
        const CWaitCursor wait;
        EXPECT_EQ(AfxGetWaitCursorCount(), 1);
        EXPECT_EQ(AfxGetPointerShape(), PointerShape::Wait);
    }
    EXPECT_EQ(AfxGetWaitCursorCount(), 0);
    EXPECT_EQ(AfxGetPointerShape(), PointerShape::Normal);
    try {
        const CWaitCursor wait;
        throw std::runtime_error("out");
    } catch (const std::runtime_error&) {
        // Unwinding destroys the scoped object before the handler's body runs, so the count is
        // already back to 0 here.
        EXPECT_EQ(AfxGetWaitCursorCount(), 0) << "ended by the exception leaving the scope";
    }
    EXPECT_EQ(AfxGetPointerShape(), PointerShape::Normal);
}

TEST(WaitCursor, TheUserAnswersABoxWithTheArrowAndTheWaitCursorReturnsAfter)
{
    const MessageBoxRecorder boxes;
    AfxMessageBox("no operation runs");
    {
        const CWaitCursor wait;
        AfxMessageBox("an operation waits");
        EXPECT_EQ(AfxGetPointerShape(), PointerShape::Wait) << "after the box";
        {
            // Stands for an open dialog. The box inside it must restore the arrow when it closes,
            // not the wait shape beneath both.
            const CModalPointer outer;
            AfxMessageBox("a box over a dialog");
            EXPECT_EQ(AfxGetPointerShape(), PointerShape::Arrow) << "back in the dialog";
        }
        EXPECT_EQ(AfxGetPointerShape(), PointerShape::Wait);
    }
    std::vector<PointerShape> shapes;
    for (const MessageBoxRecorder::Event& event : boxes.Events()) {
        shapes.push_back(event.pointer);
    }
    // One shape for each box in order: no wait gives the normal pointer, while the box during a
    // wait and the one over the dialog both get the arrow.
    EXPECT_EQ(shapes,
              (std::vector<PointerShape>{PointerShape::Normal, PointerShape::Arrow, PointerShape::Arrow}));

    // A wait that ends while a box is up leaves nothing behind when the box goes.
    AfxBeginWaitCursor();
    {
        const CModalPointer box;
        // The count falls to 0 under the modal pointer, so the shape changes at once and closing
        // the box must not bring the wait shape back.
        AfxEndWaitCursor();
        EXPECT_EQ(AfxGetPointerShape(), PointerShape::Normal);
    }
    EXPECT_EQ(AfxGetPointerShape(), PointerShape::Normal);
}

}  // namespace
