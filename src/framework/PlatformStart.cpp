#include "framework/PlatformStart.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

PlatformStart* g_pStart = nullptr;

// A variable as Qt reads it: empty counts as unset.
bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

std::string_view BaseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

PlatformStart::PlatformStart(const char* program)
    : m_previous(nullptr), m_program(BaseName(program != nullptr ? program : "program"))
{
    g_pStart = this;
    m_previous = qInstallMessageHandler(&PlatformStart::Handle);
}

PlatformStart::~PlatformStart()
{
    qInstallMessageHandler(m_previous);
    g_pStart = nullptr;
    for (const HeldMessage& message : m_held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        m_previous(message.type, context, QString::fromStdString(message.text));
    }
}

void PlatformStart::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    PlatformStart& start = *g_pStart;
    if (type != QtFatalMsg) {
        start.m_held.push_back(
            {type, context.category != nullptr ? context.category : "", text.toStdString()});
        return;
    }
    // Qt gives up on its platform only when it cannot reach the window system: the messages held
    // back say so in Qt's terms, this line in the user's.
    const char* reason = IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")
                             ? "the display that DISPLAY or WAYLAND_DISPLAY names could not be reached"
                             : "DISPLAY and WAYLAND_DISPLAY are unset";
    std::fprintf(stderr,
                 "%s: needs a display (%s): run it in a desktop session, under a private X server "
                 "(xvfb-run %s, from package xvfb), or with QT_QPA_PLATFORM=offscreen\n",
                 start.m_program.c_str(), reason, start.m_program.c_str());
    std::fflush(stderr);
    // From inside Qt's start, which cannot be unwound: nothing of the program has begun yet.
    std::_Exit(1);
}
