#pragma once
// The numbers of the program's resources, as the code and the resource table refer to them.

#include "framework/Types.h"

// Icon, dialog templates, menu and bitmaps.
constexpr UINT IDR_MAINFRAME = 2;  // the program's icon
constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDR_MAINMENU = 102;
constexpr UINT IDD_PANEL = 103;
constexpr UINT IDB_MAKER_LOGO = 104;
constexpr UINT IDB_PLUGPLAY_LOGO = 105;
constexpr UINT IDD_SELECT_INSTRUMENT = 107;

// Controls of the panel (103) and of the Select Instrument dialog (107).
constexpr int IDC_HEADER = 1000;
constexpr int IDC_PLUGPLAY_LOGO = 1001;
constexpr int IDC_MAKER_LOGO = 1002;
constexpr int IDC_LAMP = 1004;
constexpr int IDC_ADDRESS_BAR = 1006;
constexpr int IDC_ADDRESS = 1011;
constexpr int IDC_BODY = 1012;
constexpr int IDC_INSTRUMENT_LIST = 1042;
constexpr int IDC_MATRIX = 1045;

// Menu commands.
constexpr UINT ID_SYSTEM_SELFTEST = 32771;
constexpr UINT ID_SYSTEM_SYNC = 32772;
constexpr UINT ID_SYSTEM_EXIT = 32773;
constexpr UINT ID_SYSTEM_RESET = 32774;
constexpr UINT ID_HELP_CONTENTS = 32775;
constexpr UINT ID_HELP_ABOUT = 32776;
constexpr UINT ID_SHOW_MAIN_PANEL = 32777;

// Strings.
constexpr UINT IDS_SELFTEST_PASSED = 3;
constexpr UINT IDS_MAIN_PANEL = 7;
constexpr UINT IDS_TIME_OUT = 8;
constexpr UINT IDS_INSTRUMENT_ERROR = 9;
constexpr UINT IDS_API_FAILURE = 10;
constexpr UINT IDS_NO_DRIVER = 1064;
constexpr UINT IDS_NO_VISA = 1065;
constexpr UINT IDS_NO_RESOURCE_MANAGER = 1066;
constexpr UINT IDS_NO_INSTRUMENT = 1067;
constexpr UINT IDS_MAIN_TITLE = 32760;
constexpr UINT IDS_SYNC_PROMPT = 32772;
