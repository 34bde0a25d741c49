#pragma once
// CRecordingDC: a device context that draws nowhere and records every call that changes it or
// draws, with its arguments and the pen and brush in effect. Text is measured with a fixed cell
// per character, so that geometry that depends on text is the same on every machine.

#include <string>
#include <vector>

#include "framework/Dc.h"

struct DcRecord {
    DcCall call;
    std::vector<int> args;
    std::string text;
    // What the context held when the call came.
    int penStyle;
    int penWidth;
    COLORREF penColour;
    COLORREF brushColour;
};

class CRecordingDC : public CDC {
public:
    // Each character measures `charWidth` x `charHeight` pixels.
    explicit CRecordingDC(int charWidth = 6, int charHeight = 13);

    CSize GetTextExtentPoint(std::string_view text) const override;

    const std::vector<DcRecord>& Records() const { return m_records; }
    // The records of one kind of call, in order.
    std::vector<DcRecord> Calls(DcCall call) const;
    // How many records put pixels on the surface.
    int DrawingCallCount() const;
    void Clear() { m_records.clear(); }

protected:
    void OnCall(DcCall call, std::span<const int> args, std::string_view text) override;

private:
    int m_charWidth;
    int m_charHeight;
    std::vector<DcRecord> m_records;
};

// A record as text, e.g. "Rectangle(0, 0, 10, 10)", for assertion messages.
std::string ToString(const DcRecord& record);
