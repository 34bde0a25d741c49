// The Select Instrument dialog driven as the user drives it: the candidates in the connection's
// order with the first selected, and the text chosen kept only when OK ends the dialog.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/SfpApp.h"
#include "connection/SelectInstrumentDlg.h"
#include "framework/ComboBox.h"
#include "framework/Dialog.h"
#include "framework/Styles.h"
#include "framework/WaitCursor.h"
#include "framework/testing/Input.h"
#include "resources/Resource.h"

namespace {

// Copies each text, terminating NUL included (hence size() + 1), into a heap array of its own, the
// form in which the dialog takes its candidates. The returned vector owns the arrays and has to
// outlive every dialog built on its data(), since the dialog keeps that pointer.
std::vector<std::unique_ptr<char[]>> Entries(const std::vector<std::string>& texts)
{
    std::vector<std::unique_ptr<char[]>> entries;
    for (const std::string& text : texts) {
        entries.push_back(std::make_unique<char[]>(text.size() + 1));
        std::memcpy(entries.back().get(), text.c_str(), text.size() + 1);
    }
    return entries;
}

CComboBox& CandidateList(CDialog& dialog)
{
    return static_cast<CComboBox&>(*dialog.GetDlgItem(IDC_INSTRUMENT_LIST));
}

// Clicks the middle of a button through the dialog rather than calling the button's handler.
// GetWindowRect answers in screen coordinates, so the centre is converted to the dialog's client
// coordinates before it is passed to ClickAt.
void ClickButton(CDialog& dialog, int id)
{
    CRect button;
    dialog.GetDlgItem(id)->GetWindowRect(&button);
    CPoint centre((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    dialog.ScreenToClient(&centre);
    ClickAt(dialog, centre);
}

// One way of ending the dialog: what is selected first, which input ends it, and what DoModal and
// m_selection must then hold.
struct Answer {
    const char* what;
    int select;  // the entry selected before the dialog is ended; -1: as it came up
    std::function<void(CDialog&)> end;
    int result;
    const char* selection;
};

TEST(SelectInstrumentDlg, ListsTheCandidatesAndKeepsTheChoiceOnOk)
{
    CSfpApp app;
    const auto entries = Entries({"VXI0::24::INSTR", "VXI0::9::INSTR", "GPIB0::9::14::INSTR"});
    const Answer answers[] = {
        {"Enter", 2, [](CDialog& d) { PressKey(d, TestKey::Enter); }, IDOK, "GPIB0::9::14::INSTR"},
        {"OK as it came up", -1, [](CDialog& d) { ClickButton(d, IDOK); }, IDOK, "VXI0::24::INSTR"},
        {"Escape", 1, [](CDialog& d) { PressKey(d, TestKey::Escape); }, IDCANCEL, ""},
        {"Cancel", 1, [](CDialog& d) { ClickButton(d, IDCANCEL); }, IDCANCEL, ""},
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.what);
        CSelectInstrumentDlg dialog(nullptr, entries.data(), static_cast<int>(entries.size()));
        std::vector<std::string> listed;
        // Starts at CB_ERR so that the later check for 0 fails if the handler never ran.
        int selected = CB_ERR;
        // Plays the user while DoModal runs. It reads the list and its selection before changing
        // anything, so the checks see the dialog as it came up, and the modal result it returns is
        // what DoModal must hand back.
        const ModalDialogHandler previous = AfxSetModalDialogHandler([&](CDialog& shown) {
            EXPECT_EQ(shown.GetWindowText(), "Select Instrument");
            CComboBox& list = CandidateList(shown);
            for (int i = 0; i < list.GetCount(); ++i) {
                std::string entry;
                list.GetLBText(i, entry);
                listed.push_back(entry);
            }
            selected = list.GetCurSel();
            // With -1 the selection is left alone, so that row shows OK keeping the first
            // candidate without the user touching the list.
            if (answer.select >= 0) {
                list.SetCurSel(answer.select);
            }
            answer.end(shown);
            return shown.GetModalResult();
        });
        EXPECT_EQ(dialog.DoModal(), answer.result);
        // The handler refers to locals of this loop pass, so the previous one is put back before
        // they go out of scope.
        AfxSetModalDialogHandler(previous);
        EXPECT_EQ(listed,
                  (std::vector<std::string>{"VXI0::24::INSTR", "VXI0::9::INSTR", "GPIB0::9::14::INSTR"}));
        EXPECT_EQ(selected, 0);
        // The two cancelling rows select entry 1 first, so an empty text here means that a mere
        // change in the list is not kept.
        EXPECT_EQ(dialog.m_selection, answer.selection);
        EXPECT_EQ(dialog.m_ppEntries, entries.data()) << "the list is borrowed, not copied";
    }
}

TEST(SelectInstrumentDlg, TheUserChoosesWithTheArrowWhileTheConnectionWaits)
{
    CSfpApp app;
    const auto entries = Entries({"VXI0::24::INSTR", "VXI0::9::INSTR"});
    // Lives to the end of the test, so the pointer is the wait cursor both before the dialog opens
    // and after it closes.
    const CWaitCursor connecting;
    CSelectInstrumentDlg dialog(nullptr, entries.data(), static_cast<int>(entries.size()));
    // Starts as the shape that must not be seen, so the test passes only if the handler ran and
    // found the arrow.
    PointerShape shown = PointerShape::Wait;
    const ModalDialogHandler previous = AfxSetModalDialogHandler([&](CDialog& d) {
        shown = AfxGetPointerShape();
        PressKey(d, TestKey::Enter);
        return d.GetModalResult();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    AfxSetModalDialogHandler(previous);
    EXPECT_EQ(shown, PointerShape::Arrow);
    EXPECT_EQ(AfxGetPointerShape(), PointerShape::Wait) << "the wait cursor returns once the dialog closes";
}

}  // namespace
