/*
 * Puts its own handlers in place of those for message boxes and beeps, and keeps both kinds of
 * call in one list, so their order relative to each other is preserved. The handlers capture
 * `this`, so the recorder must outlive every call to them, and nested recorders must be destroyed
 * in reverse order of creation to restore the right handlers.
 */
#include "framework/testing/Recorders.h"

#include "framework/Styles.h"
#include "framework/WaitCursor.h"

MessageBoxRecorder::MessageBoxRecorder()
    : m_previousBoxHandler(
          AfxSetMessageBoxHandler([this](const MessageBoxRecord& record) { return Answer(record); })),
      m_previousBeepHandler(AfxSetBeepHandler([this](UINT type) {
          // A beep leaves `pointer` at its default; only boxes record the pointer shape.
          Event event;
          event.beep = true;
          event.beepType = type;
          event.waitCursorCount = AfxGetWaitCursorCount();
          m_events.push_back(event);
      }))
{
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    AfxSetMessageBoxHandler(std::move(m_previousBoxHandler));
    AfxSetBeepHandler(std::move(m_previousBeepHandler));
}

void MessageBoxRecorder::QueueAnswer(int answer)
{
    m_answers.push_back(answer);
}

std::vector<MessageBoxRecord> MessageBoxRecorder::Boxes() const
{
    std::vector<MessageBoxRecord> boxes;
    for (const Event& event : m_events) {
        if (!event.beep) {
            boxes.push_back(event.box);
        }
    }
    return boxes;
}

std::vector<std::string> MessageBoxRecorder::Texts() const
{
    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : Boxes()) {
        texts.push_back(box.text);
    }
    return texts;
}

int MessageBoxRecorder::BeepCount() const
{
    int count = 0;
    for (const Event& event : m_events) {
        count += event.beep ? 1 : 0;
    }
    return count;
}

void MessageBoxRecorder::Clear()
{
    // Unused answers go too, so the next box gets IDOK unless a new answer is queued. The handlers
    // stay installed.
    m_events.clear();
    m_answers.clear();
}

int MessageBoxRecorder::Answer(const MessageBoxRecord& record)
{
    Event event;
    event.box = record;
    event.waitCursorCount = AfxGetWaitCursorCount();
    event.pointer = AfxGetPointerShape();
    m_events.push_back(event);
    if (m_answers.empty()) {
        return IDOK;
    }
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}
