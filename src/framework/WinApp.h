#pragma once
// The application object. There is one per run; it is reachable from everywhere through
// AfxGetApp(). Its message loop runs until the main window has been destroyed.

#include <string>

#include "framework/CmdTarget.h"
#include "framework/Resources.h"
#include "framework/Types.h"

class CWnd;

class CWinApp : public CCmdTarget {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;

    // Becomes the current application; its resources are the ones every look-up uses.
    explicit CWinApp(const ResourceTable& resources);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    // Returns the program's exit code: by default the message loop's.
    virtual int ExitInstance();
    // The message loop; returns when the main window is gone.
    int Run();

    // The background and text colours of dialogs, message boxes and their static texts.
    void SetDialogBkColor(COLORREF background = RGB(192, 192, 192), COLORREF text = RGB(0, 0, 0));
    void LoadStdProfileSettings(UINT maxRecentFiles = 4);

    const ResourceTable& GetResources() const { return m_resources; }

    // The main window: it owns every dialog and message box, and its destruction ends the loop.
    CWnd* m_pMainWnd = nullptr;
    // The argument text that follows the program name.
    std::string m_lpCmdLine;

private:
    friend COLORREF AfxGetDialogBkColor();
    friend COLORREF AfxGetDialogTextColor();

    const ResourceTable& m_resources;
    bool m_dialogColoursSet = false;
    COLORREF m_dialogBkColor = RGB(192, 192, 192);
    COLORREF m_dialogTextColor = RGB(0, 0, 0);
    UINT m_maxRecentFiles = 0;
    int m_exitCode = 0;  // the message loop's
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// The colours that SetDialogBkColor chose; the platform's window colours until it is called.
COLORREF AfxGetDialogBkColor();
COLORREF AfxGetDialogTextColor();

// The arguments that follow the program's name, as the original platform hands them to the
// program: one text, the arguments joined by single spaces, each quoted where it must be so that
// it reads back as one word, unchanged. An argument that is empty or holds a space or a double
// quote stands in double quotes; inside them \" is a double quote of its own, and backslashes in
// front of a double quote are doubled. Other backslashes stand as they are.
std::string AfxJoinArguments(int argc, const char* const* argv);

// The program's entry: makes the platform's application, fills m_lpCmdLine from the arguments,
// runs InitInstance, the message loop and ExitInstance. Returns the exit code.
int AfxWinMain(int argc, char** argv);
