/*
 * Keeps one list of records: OnCall appends to it, and Calls, DrawingCallCount and ToString only
 * read, so their answers cover what came since the last Clear.
 */
#include "framework/testing/RecordingDC.h"

#include <algorithm>

CRecordingDC::CRecordingDC(int charWidth, int charHeight) : m_charWidth(charWidth), m_charHeight(charHeight)
{
}

CSize CRecordingDC::GetTextExtentPoint(std::string_view text) const
{
    // With the default 6 x 13 cell, "ABC" measures 18 x 13; empty text is 0 wide but still 13
    // high.
    return {static_cast<int>(text.size()) * m_charWidth, m_charHeight};
}

void CRecordingDC::OnCall(DcCall call, std::span<const int> args, std::string_view text)
{
    const CPen& pen = GetCurrentPenState();
    // Everything is copied: the span and the view do not own their data, and a later change of pen
    // or brush must not alter earlier records.
    m_records.push_back({call,
                         {args.begin(), args.end()},
                         std::string(text),
                         pen.GetStyle(),
                         pen.GetWidth(),
                         pen.GetColour(),
                         GetCurrentBrushState().GetColour()});
}

std::vector<DcRecord> CRecordingDC::Calls(DcCall call) const
{
    std::vector<DcRecord> calls;
    std::copy_if(m_records.begin(), m_records.end(), std::back_inserter(calls),
                 [call](const DcRecord& r) { return r.call == call; });
    return calls;
}

int CRecordingDC::DrawingCallCount() const
{
    return static_cast<int>(std::count_if(m_records.begin(), m_records.end(),
                                          [](const DcRecord& r) { return IsDrawingCall(r.call); }));
}

std::string ToString(const DcRecord& record)
{
    std::string text = DcCallName(record.call);
    text += '(';
    for (std::size_t i = 0; i < record.args.size(); ++i) {
        // Arguments 1 and 2 with text "A" give (1, 2, "A") after the call's name.
        text += (i == 0 ? "" : ", ") + std::to_string(record.args[i]);
    }
    if (!record.text.empty()) {
        text += (record.args.empty() ? "\"" : ", \"") + record.text + '"';
    }
    return text + ')';
}
