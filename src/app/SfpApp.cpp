/*
 * Runs the program's start-up and keeps the state that the other parts read. InitInstance stores
 * the command-line settings first, then creates the main window, whose Initialize calls back into
 * ConnectInstrument; that call uses those settings and fills the instrument and card members.
 * ReleaseAll empties the texts and drops the panels and the instrument at the end.
 */
#include "app/SfpApp.h"

#include <string>
#include <utility>

#include "app/CommandLine.h"
#include "app/MainWnd.h"
#include "connection/Connection.h"
#include "core/Log.h"
#include "framework/WinApp.h"
#include "resources/SfpResources.h"

CSfpApp::CSfpApp() : CWinApp(SfpResources()) {}

CSfpApp::~CSfpApp() = default;

BOOL CSfpApp::InitInstance()
{
    SetDialogBkColor(RGB(192, 192, 192), RGB(0, 0, 0));
    LoadStdProfileSettings(4);

    CommandLine commandLine = ReadCommandLine(m_lpCmdLine);
    m_labelsFileName = std::move(commandLine.labelsFileName);
    m_labelsFileNameAsTyped = std::move(commandLine.labelsFileNameAsTyped);
    m_connectionOptions = std::move(commandLine.connection);
    AfxLog(LogArea::Labels,
           "labels file name \"" + m_labelsFileName + "\" from the command line \"" + m_lpCmdLine + "\"");

    // The main window deletes itself once its window is gone.
    auto* mainWindow = new CMainWnd();
    // Set before Initialize, because ConnectInstrument passes m_pMainWnd on as the parent of the
    // selection dialog.
    m_pMainWnd = mainWindow;
    mainWindow->Initialize();
    return TRUE;
}

bool CSfpApp::IsLive() const
{
    // The null test lets the getters be called before the connection and after ReleaseAll; the
    // card getters then give their unknown answers.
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

bool CSfpApp::ConnectInstrument()
{
    if (m_pInstrument != nullptr) {
        return false;
    }
    // The location goes in as copies and is stored back whole, so a connection that learns nothing
    // leaves the values already held.
    ConnectionResult result = Connect(m_connectionOptions, m_pMainWnd,
                                      CardLocation{m_slot, m_addressNumber, m_resourceName, m_interfaceType});
    m_pInstrument = std::move(result.instrument);
    m_lampColour = result.lampColour;
    m_slot = result.location.slot;
    m_addressNumber = result.location.addressNumber;
    m_resourceName = std::move(result.location.resourceName);
    m_interfaceType = result.location.interfaceType;
    return true;
}

void CSfpApp::ReleaseAll()
{
    m_resourceName.clear();
    m_labelsFileName.clear();
    m_labelsFileNameAsTyped.clear();
    m_panels.DeleteAll();
    m_pInstrument.reset();
}

CSfpApp& SfpApp()
{
    return static_cast<CSfpApp&>(*AfxGetApp());
}
