#include "framework/WinApp.h"

#include <QPalette>
#include <cstddef>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>

#include "core/Exceptions.h"
#include "core/Log.h"
#include "framework/Application.h"
#include "framework/PlatformStart.h"
#include "framework/TerminationSignals.h"
#include "framework/Wnd.h"

namespace {

CWinApp* g_pApp = nullptr;

COLORREF ToColorref(const QColor& colour)
{
    return RGB(colour.red(), colour.green(), colour.blue());
}

// An argument as it stands in the joined text: as it is, unless it is empty or holds a space or a
// double quote; then in double quotes, with a backslash before each of its own double quotes and
// the backslashes in front of one doubled, as are those in front of the closing quote.
std::string QuotedArgument(std::string_view argument)
{
    if (!argument.empty() && argument.find_first_of(" \"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '"') {
            quoted.append(backslashes + 1, '\\');
        }
        backslashes = c == '\\' ? backslashes + 1 : 0;
        quoted += c;
    }
    quoted.append(backslashes, '\\');
    quoted += '"';
    return quoted;
}

}  // namespace

std::string AfxJoinArguments(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += ' ';
        }
        line += QuotedArgument(argv[i]);
    }
    return line;
}

const CRuntimeClass CWinApp::runtimeClass{"CWinApp", &CCmdTarget::runtimeClass};

const CRuntimeClass* CWinApp::GetRuntimeClass() const
{
    return &runtimeClass;
}

CWinApp::CWinApp(const ResourceTable& resources) : m_resources(resources)
{
    g_pApp = this;
    AfxSetLibraryTable(m_resources.libraries);
}

CWinApp::~CWinApp()
{
    if (g_pApp == this) {
        g_pApp = nullptr;
        AfxSetLibraryTable({});
    }
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return m_exitCode;
}

int CWinApp::Run()
{
    // A main window that is gone already (or never came) leaves nothing to wait for.
    if (m_pMainWnd != nullptr && QCoreApplication::instance() != nullptr) {
        TerminationSignals::SetMainLoopRunning(true);
        m_exitCode = QCoreApplication::exec();
        TerminationSignals::SetMainLoopRunning(false);
    }
    Application::DeletePendingWidgets();
    return m_exitCode;
}

void CWinApp::SetDialogBkColor(COLORREF background, COLORREF text)
{
    m_dialogColoursSet = true;
    m_dialogBkColor = background;
    m_dialogTextColor = text;
}

void CWinApp::LoadStdProfileSettings(UINT maxRecentFiles)
{
    // The program keeps nothing between runs: there are no settings to read, and the recent-file
    // list stays empty.
    m_maxRecentFiles = maxRecentFiles;
    AfxLog(LogArea::Framework, "profile settings: recent-file list of " + std::to_string(m_maxRecentFiles));
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

CWnd* AfxGetMainWnd()
{
    return g_pApp != nullptr ? g_pApp->m_pMainWnd : nullptr;
}

COLORREF AfxGetDialogBkColor()
{
    if (g_pApp != nullptr && g_pApp->m_dialogColoursSet) {
        return g_pApp->m_dialogBkColor;
    }
    return ToColorref(QGuiApplication::palette().color(QPalette::Window));
}

COLORREF AfxGetDialogTextColor()
{
    if (g_pApp != nullptr && g_pApp->m_dialogColoursSet) {
        return g_pApp->m_dialogTextColor;
    }
    return ToColorref(QGuiApplication::palette().color(QPalette::WindowText));
}

int AfxWinMain(int argc, char** argv)
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr) {
        std::fputs("no application object\n", stderr);
        return 1;
    }
    // The arguments are the program's alone: Qt sees only the program's name, so that none of
    // them (-geometry, -style, -reverse and the like) changes what Qt does.
    pApp->m_lpCmdLine = AfxJoinArguments(argc, argv);
    int qtArgc = argc > 0 ? 1 : 0;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    std::optional<PlatformStart> platformStart(std::in_place, qtArgv[0]);
    Application application(qtArgc, qtArgv);
    platformStart.reset();
    const TerminationSignals terminationSignals;
    // Memory that cannot be had outside any message handler (during start-up, above all) ends
    // the program in order, with its windows and objects released, rather than by an abort.
    bool outOfMemory = false;
    try {
        if (pApp->InitInstance() != FALSE) {
            pApp->Run();
        }
    } catch (const CMemoryException&) {
        outOfMemory = true;
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    if (outOfMemory) {
        AfxLog(LogArea::Framework, "out of memory: the program ends");
        std::fputs("out of memory\n", stderr);
    }
    const int exitCode = outOfMemory ? 1 : pApp->ExitInstance();
    // No window may outlive the platform's application.
    if (CWnd* pMainWnd = pApp->m_pMainWnd) {
        pMainWnd->DestroyWindow();
    }
    Application::DeletePendingWidgets();
    return exitCode;
}
