#pragma once
// The start of the platform's application (framework-internal). Qt ends a program whose window
// system it cannot reach (no DISPLAY, a display that does not answer) with a few lines and an
// abort; the program says instead, in one line, what a display it needs and how to give it one,
// and ends with status 1.

#include <QtGlobal>
#include <string>
#include <vector>

class PlatformStart {
public:
    // Holds back Qt's messages from now on: `program` names the program in the one line.
    explicit PlatformStart(const char* program);
    // The platform started: the messages held back go where they would have gone.
    ~PlatformStart();
    PlatformStart(const PlatformStart&) = delete;
    PlatformStart& operator=(const PlatformStart&) = delete;

private:
    struct HeldMessage {
        QtMsgType type;
        std::string category;
        std::string text;
    };

    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QtMessageHandler m_previous;
    std::string m_program;
    std::vector<HeldMessage> m_held;
};
