/*
 * Runs each operation of a non-live instrument once and checks that it answers with a fixed value,
 * raises nothing, shows no box and leaves the wait cursor's count as it was. The buffers and the
 * code start with other contents, so a call that wrote nothing would be noticed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/SfpApp.h"
#include "framework/WaitCursor.h"
#include "framework/testing/Recorders.h"
#include "instrument/NonLiveInstrument.h"

namespace {

TEST(NonLiveInstrument, AnswersFromFixedValuesWithoutAMessage)
{
    CSfpApp app;
    // The command line's labels file does not reach a non-live instrument.
    app.m_labelsFileName = "other.lbl";
    MessageBoxRecorder recorder;
    const int waitCursor = AfxGetWaitCursorCount();
    std::unique_ptr<CInstrument> instrument = std::make_unique<CNonLiveInstrument>();

    // The driver-backed instrument has 1 here.
    EXPECT_EQ(instrument->m_live, 0);
    char text[kInstrumentTextSize] = "old";
    instrument->SelfTest(text);
    EXPECT_STREQ(text, "Self Test Passed.");

    std::int32_t code = 99;
    char message[kInstrumentTextSize] = "old";
    instrument->ErrorQuery(&code, message);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(message, "None");
    EXPECT_EQ(instrument->GetLastStatus(), VI_SUCCESS);

    EXPECT_EQ(instrument->GetTimeout(), 2000);
    // Answers 0, where a card that has finished gives 1, so a caller cannot wait for a 1 here.
    EXPECT_EQ(instrument->OperationComplete(), 0);
    EXPECT_EQ(instrument->GetSlot(), -1);
    EXPECT_EQ(instrument->GetAddressNumber(), -1);
    EXPECT_EQ(instrument->GetAddressString(), "Addr Unknown");
    EXPECT_EQ(instrument->GetLabelsFileName(), "kvm4410.lbl");
    EXPECT_EQ(instrument->GetInterfaceType(), 0);

    char closed[kInstrumentTextSize] = "1,0,1";
    instrument->RouteClosedListQuery(closed);
    // An empty text, not sixteen zeros: code that splits the list has to cope with no entries.
    EXPECT_STREQ(closed, "");

    // Nothing that could fail on a card raises here.
    EXPECT_NO_THROW({
        instrument->Reset();
        instrument->RouteClose(12);
        instrument->RouteOpen(33);
        instrument->RouteOpenList("00:33");
        instrument->Reserved1();
        instrument->Reserved2();
        instrument->Reserved3();
        instrument->Reserved4();
        instrument->Reserved5(7);
        instrument->Reserved6();
        instrument->Close();
    });
    // Read again after the operations, to show that none of them left a failure behind.
    EXPECT_EQ(instrument->GetLastStatus(), VI_SUCCESS);
    EXPECT_TRUE(recorder.Boxes().empty());
    EXPECT_EQ(AfxGetWaitCursorCount(), waitCursor);
}

}  // namespace
