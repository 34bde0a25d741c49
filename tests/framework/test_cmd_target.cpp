/*
 * Sends messages to a two-level chain of command targets and checks which handler runs. Dispatch
 * gets the table of the object's real class through the virtual GetMessageMap, and what that table
 * lacks is looked for in the base table it links to. The handlers append to one shared log string,
 * so comparing the log shows which of them ran, in what order and with what arguments.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/CmdTarget.h"

namespace {

constexpr UINT kFirstCommand = 41001;
constexpr UINT kSecondCommand = 41002;
// Kept out of both tables, so that a lookup runs through the whole chain and finds nothing.
constexpr UINT kUnhandledCommand = 41003;

class CBaseTarget : public CCmdTarget {
public:
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMapEntry messageEntries[];

    void OnFirst() { m_log += "base first;"; }
    void OnSecond() { m_log += "base second;"; }
    void OnPaint() { m_log += "base paint;"; }
    // Writes its arguments to the log, so a test can see that flags and point arrive unchanged.
    void OnRelease(UINT flags, CPoint point)
    {
        m_log += "release " + std::to_string(flags) + " at " + std::to_string(point.x) + "," +
                 std::to_string(point.y) + ";";
    }

    std::string m_log;
};

const MessageMapEntry CBaseTarget::messageEntries[] = {
    msgmap::Command<&CBaseTarget::OnFirst>(kFirstCommand),
    msgmap::Command<&CBaseTarget::OnSecond>(kSecondCommand),
    msgmap::Paint<&CBaseTarget::OnPaint>(),
    msgmap::LButtonUp<&CBaseTarget::OnRelease>(),
};
// The first member links to the base class's table, where the lookup goes on; the second holds
// this class's own entries.
const MessageMap CBaseTarget::messageMap{&CCmdTarget::messageMap, CBaseTarget::messageEntries};

class CDerivedTarget : public CBaseTarget {
public:
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMapEntry messageEntries[];

    void OnFirstHere() { m_log += "derived first;"; }
};

// Lists the first command alone; the second command, paint and button release must be found in
// CBaseTarget's table.
const MessageMapEntry CDerivedTarget::messageEntries[] = {
    msgmap::Command<&CDerivedTarget::OnFirstHere>(kFirstCommand),
};
const MessageMap CDerivedTarget::messageMap{&CBaseTarget::messageMap, CDerivedTarget::messageEntries};

Message Command(UINT id)
{
    Message message;
    message.message = WM_COMMAND;
    message.id = id;
    return message;
}

TEST(MessageTables, TheMostDerivedTableWinsAndBasesFillIn)
{
    CDerivedTarget target;
    EXPECT_TRUE(target.Dispatch(Command(kFirstCommand)));
    EXPECT_TRUE(target.Dispatch(Command(kSecondCommand)));
    EXPECT_EQ(target.m_log, "derived first;base second;");
}

TEST(MessageTables, UnhandledMessagesAreReportedAsSuch)
{
    CDerivedTarget derived;
    CCmdTarget plain;
    Message keyDown;
    keyDown.message = WM_KEYDOWN;
    EXPECT_FALSE(derived.Dispatch(Command(kUnhandledCommand))) << "no table has the command";
    EXPECT_FALSE(derived.Dispatch(keyDown));
    // A plain CCmdTarget has no handler even for a command that the derived classes know.
    EXPECT_FALSE(plain.Dispatch(Command(kFirstCommand)));
    EXPECT_EQ(derived.FindEntry(Command(kUnhandledCommand)), nullptr);
    EXPECT_EQ(derived.m_log, "");
}

TEST(MessageTables, NonCommandMessagesMatchByCodeAndCarryTheirArguments)
{
    CDerivedTarget target;
    Message paint;
    paint.message = WM_PAINT;
    Message release;
    release.message = WM_LBUTTONUP;
    // MK_SHIFT has the value 4, which is the number the log shows after "release".
    release.flags = MK_SHIFT;
    release.point = CPoint(12, 34);
    EXPECT_TRUE(target.Dispatch(paint));
    EXPECT_TRUE(target.Dispatch(release));
    EXPECT_EQ(target.m_log, "base paint;release 4 at 12,34;");
}

}  // namespace
