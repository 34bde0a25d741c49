/*
 * Shows a help file in a single reusable text browser. A contents request settles on an owner
 * widget, gets or creates the viewer, searches the candidate paths and loads either the file found
 * or a page listing where it looked. The viewer, its owner connection and the shown path are
 * file-level state, so a later request replaces all that an earlier one set.
 */
#include "framework/Help.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <optional>

#include "core/Installation.h"
#include "core/Log.h"
#include "framework/WinApp.h"
#include "framework/Wnd.h"

namespace {

// The one viewer of the program: a plain top-level window that deletes itself when the user
// closes it, so the pointer clears itself.
QPointer<QTextBrowser> g_viewer;
// The connection to the current owner's destruction; at most one is live, because it is dropped
// before a new one is made.
QMetaObject::Connection g_ownerWatch;
QString g_shownPath;

// Where the viewer looks for `name`, in order: a name with a directory stands for itself alone.
QStringList Candidates(const QString& name)
{
    // Any slash counts, so "help/a.html" is tried only as given, relative to the current
    // directory.
    if (name.contains(QLatin1Char('/'))) {
        return {name};
    }
    QStringList candidates;
    for (const QString& directory : {QDir::currentPath(), QCoreApplication::applicationDirPath(),
                                     QString::fromStdString(AfxInstalledDataDirectory())}) {
        // An empty directory would make QDir mean the current one and list that twice.
        if (!directory.isEmpty()) {
            candidates << QDir(directory).filePath(name);
        }
    }
    return candidates;
}

std::optional<QString> FindHelpFile(const QString& name)
{
    for (const QString& candidate : Candidates(name)) {
        const QFileInfo info(candidate);
        // A directory or unreadable file is passed over, so a later candidate can still match.
        if (info.isFile() && info.isReadable()) {
            return info.absoluteFilePath();
        }
    }
    return std::nullopt;
}

// Harmless without a viewer: disconnecting a dead connection and deleting null both do nothing.
void CloseViewer()
{
    QObject::disconnect(g_ownerWatch);
    delete g_viewer.data();
}

// Reuses the open viewer, so the size the user gave it survives a new request; only the owner
// changes.
QTextBrowser& ViewerFor(QWidget& owner)
{
    if (!g_viewer) {
        g_viewer = new QTextBrowser;
        g_viewer->setAttribute(Qt::WA_DeleteOnClose);
        g_viewer->setOpenExternalLinks(false);
        g_viewer->resize(520, 560);
    }
    // The viewer goes with the window that asked for it, as the help-quit request would close it.
    QObject::disconnect(g_ownerWatch);
    // With the viewer as context object, the connection also ends when the viewer is deleted
    // first.
    g_ownerWatch = QObject::connect(&owner, &QObject::destroyed, g_viewer.data(), [] { CloseViewer(); });
    return *g_viewer;
}

QString NotFoundPage(const QString& name)
{
    QString page = QStringLiteral(
                       "<h2>Help file not found</h2><p>Cannot find the help file \"%1\".</p>"
                       "<p>It was looked for as:</p><ul>")
                       .arg(name.toHtmlEscaped());
    // Uses the same list as the search, so the page names the paths actually tried.
    for (const QString& candidate : Candidates(name)) {
        page += QStringLiteral("<li>%1</li>").arg(QDir::toNativeSeparators(candidate).toHtmlEscaped());
    }
    return page + QStringLiteral("</ul>");
}

BOOL ShowContents(QWidget& owner, const QString& name)
{
    QTextBrowser& viewer = ViewerFor(owner);
    const std::optional<QString> path = FindHelpFile(name);
    if (path) {
        viewer.setSource(QUrl::fromLocalFile(*path), QTextDocument::HtmlResource);
        const QString title = viewer.documentTitle();
        viewer.setWindowTitle(title.isEmpty() ? QStringLiteral("Help") : title);
        AfxLog(LogArea::Framework, ("help: showing " + *path).toStdString());
    } else {
        // Drops the previous file as the source before the generated page is set.
        viewer.setSource(QUrl());
        viewer.setHtml(NotFoundPage(name));
        viewer.setWindowTitle(QStringLiteral("Help"));
        AfxLog(LogArea::Framework, ("help: not found: " + name).toStdString());
    }
    // Emptied on failure, so the reported state never names an earlier file.
    g_shownPath = path.value_or(QString());
    viewer.show();
    viewer.raise();
    return path ? TRUE : FALSE;
}

}  // namespace

BOOL WinHelp(CWnd* owner, const char* file, UINT command, std::uintptr_t)
{
    // Handled before the other checks, since quitting needs neither a file nor an owner; it
    // succeeds even with nothing open.
    if (command == HELP_QUIT) {
        CloseViewer();
        return TRUE;
    }
    if (command != HELP_CONTENTS || file == nullptr) {
        return FALSE;
    }
    CWnd* const window = owner != nullptr ? owner : AfxGetMainWnd();
    QWidget* const widget = window != nullptr ? window->GetWidget() : nullptr;
    if (widget == nullptr) {
        AfxLog(LogArea::Framework, "help: no window to show the help for");
        return FALSE;
    }
    return ShowContents(*widget, QString::fromLocal8Bit(file));
}

HelpViewerState AfxGetHelpViewerState()
{
    // The path outlives the viewer, so the viewer is tested first.
    if (!g_viewer) {
        return {};
    }
    // Visibility decides whether it is open: a closed window exists until its deferred deletion
    // runs.
    return {g_viewer->isVisible(), g_shownPath.toStdString(), g_viewer->windowTitle().toStdString(),
            g_viewer->toPlainText().toStdString()};
}
