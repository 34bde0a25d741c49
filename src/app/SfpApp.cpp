#include "app/SfpApp.h"

#include <string>

#include "app/CommandLine.h"
#include "app/MainWnd.h"
#include "framework/Log.h"
#include "framework/WinApp.h"
#include "instrument/NonLiveInstrument.h"
#include "resources/SfpResources.h"

namespace {

// The "Active" lamp of a panel without a card: panel colour 4, dark grey.
constexpr COLORREF kNonLiveLampColour = 0x404040;

}  // namespace

CSfpApp::CSfpApp() : CWinApp(SfpResources()) {}

CSfpApp::~CSfpApp() = default;

BOOL CSfpApp::InitInstance()
{
    SetDialogBkColor(RGB(192, 192, 192), RGB(0, 0, 0));
    LoadStdProfileSettings(4);

    const std::string arguments = LowerCaseArguments(m_lpCmdLine);
    bool labelsOption = false;
    const std::string labelsFileName = OptionValue(arguments, 'l', &labelsOption);
    m_labelsFileName = labelsOption ? labelsFileName : kDefaultLabelsFileName;
    AfxLog(LogArea::Labels,
           "labels file name \"" + m_labelsFileName + "\" from the command line \"" + m_lpCmdLine + "\"");

    // The main window deletes itself once its window is gone.
    auto* mainWindow = new CMainWnd();
    m_pMainWnd = mainWindow;
    mainWindow->Initialize();
    return TRUE;
}

bool CSfpApp::IsLive() const
{
    return m_pInstrument != nullptr && m_pInstrument->m_live != 0;
}

std::int32_t CSfpApp::GetSlot() const
{
    return IsLive() ? m_slot : -1;
}

std::int32_t CSfpApp::GetAddressNumber() const
{
    return IsLive() ? m_addressNumber : -1;
}

std::string CSfpApp::GetAddressString() const
{
    return IsLive() ? m_resourceName : "Addr Unknown";
}

std::string CSfpApp::GetLabelsFileName() const
{
    return m_labelsFileName;
}

std::uint16_t CSfpApp::GetInterfaceType() const
{
    return IsLive() ? m_interfaceType : 0;
}

void CSfpApp::CreateNonLiveInstrument()
{
    m_lampColour = kNonLiveLampColour;
    m_pInstrument = std::make_unique<CNonLiveInstrument>();
    AfxLog(LogArea::Connect, "non-live instrument installed");
    EndWaitCursor();
}

void CSfpApp::ReleaseAll()
{
    m_resourceName.clear();
    m_labelsFileName.clear();
    m_panels.DeleteAll();
    m_pInstrument.reset();
}

CSfpApp& SfpApp()
{
    return static_cast<CSfpApp&>(*AfxGetApp());
}
