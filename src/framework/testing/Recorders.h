#pragma once
// Records what the program shows and sounds, for tests: every application message box and every
// message beep, in order, answered without blocking.

#include <deque>
#include <string>
#include <vector>

#include "framework/MessageBox.h"
#include "framework/WaitCursor.h"

class MessageBoxRecorder {
public:
    struct Event {
        bool beep = false;                            // a message beep, else a message box
        UINT beepType = 0;                            // the beep's type
        MessageBoxRecord box;                         // the box, as it would have been shown
        int waitCursorCount = 0;                      // the wait-cursor count when it happened
        PointerShape pointer = PointerShape::Normal;  // what the pointer showed while the box waited
    };

    // Installs the recorder in place of the real box and beep; the destructor puts back what was
    // there before.
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    // Answers for the next boxes, in order; once they are used up every box is answered IDOK.
    void QueueAnswer(int answer);

    const std::vector<Event>& Events() const { return m_events; }
    std::vector<MessageBoxRecord> Boxes() const;
    std::vector<std::string> Texts() const;
    int BeepCount() const;
    void Clear();

private:
    int Answer(const MessageBoxRecord& record);

    std::vector<Event> m_events;
    std::deque<int> m_answers;
    MessageBoxHandler m_previousBoxHandler;
    BeepHandler m_previousBeepHandler;
};
