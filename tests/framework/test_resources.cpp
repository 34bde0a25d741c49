#include <gtest/gtest.h>

#include "framework/Resources.h"
#include "framework/WinApp.h"
#include "support/FrameworkResources.h"

namespace {

TEST(Resources, LookUpsGoToTheCurrentApplicationsTable)
{
    EXPECT_EQ(AfxFindString(57344), nullptr) << "no application, no resources";
    EXPECT_EQ(AfxLoadString(57344), "");
    {
        CWinApp app(FrameworkTestResources());
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_EQ(AfxLoadString(AFX_IDS_APP_TITLE), "KV M4410 SFP");
        EXPECT_EQ(AfxLoadString(7), "Main Panel");
        EXPECT_EQ(AfxLoadString(8), "") << "a missing string is empty";
        EXPECT_EQ(AfxFindString(8), nullptr);
        const MenuTemplate* menu = AfxFindMenu(102);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->popups.size(), 2u);
        EXPECT_EQ(AfxFindMenu(103), nullptr);
        EXPECT_EQ(AfxFindDialog(100), nullptr);
        EXPECT_EQ(AfxFindBitmap(104), nullptr);
        EXPECT_EQ(AfxFindIcon(2), nullptr);
    }
    EXPECT_EQ(AfxGetApp(), nullptr) << "the application's destructor clears the current application";
    EXPECT_EQ(AfxFindMenu(102), nullptr);
}

}  // namespace
