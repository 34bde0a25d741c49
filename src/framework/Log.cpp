#include "core/Log.h"

#include <QLoggingCategory>
#include <QString>

// Warnings only by default, so that the info-level diagnostics stay silent until QT_LOGGING_RULES
// turns a category on.
Q_LOGGING_CATEGORY(lcMessageBox, "sfp.messagebox", QtWarningMsg)
Q_LOGGING_CATEGORY(lcInstrument, "sfp.instrument", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLabels, "sfp.labels", QtWarningMsg)
Q_LOGGING_CATEGORY(lcConnect, "sfp.connect", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFramework, "sfp.framework", QtWarningMsg)

namespace {

const QLoggingCategory& CategoryOf(LogArea area)
{
    switch (area) {
        case LogArea::MessageBox:
            return lcMessageBox();
        case LogArea::Instrument:
            return lcInstrument();
        case LogArea::Labels:
            return lcLabels();
        case LogArea::Connect:
            return lcConnect();
        case LogArea::Framework:
            break;
    }
    return lcFramework();
}

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool Enabled(LogArea area)
{
    return CategoryOf(area).isInfoEnabled();
}

void Info(LogArea area, std::string_view text)
{
    qCInfo(CategoryOf(area)).noquote() << ToQString(text);
}

void Warning(LogArea area, std::string_view text)
{
    qCWarning(CategoryOf(area)).noquote() << ToQString(text);
}

constexpr LogSink kQtSink{&Enabled, &Info, &Warning};

bool InstallQtSink()
{
    AfxSetLogSink(kQtSink);
    return true;
}

}  // namespace

// Every program that links the framework logs through Qt from its start: the framework's link
// options make the linker take this file (and so its initialiser) by this name.
extern "C" {
extern const bool sfp_qt_log_sink_installed;
const bool sfp_qt_log_sink_installed = InstallQtSink();
}
