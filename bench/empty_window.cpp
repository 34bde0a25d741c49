// The yardstick of the start-up benchmark: the program's own main window with its menu, made as
// the program makes it, but never initialised: no connection, no panel.

#include "app/MainWnd.h"
#include "app/SfpApp.h"
#include "framework/WinApp.h"

namespace {

class CEmptyWindowApp : public CSfpApp {
public:
    BOOL InitInstance() override
    {
        m_pMainWnd = new CMainWnd();
        return TRUE;
    }
};

CEmptyWindowApp theApp;

}  // namespace

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
