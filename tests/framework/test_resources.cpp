/*
 * Checks that resource look-ups by number use the table of whichever CWinApp object is current.
 * Constructing the application makes it current and destroying it clears that again, so the inner
 * scope sets the span in which look-ups can succeed.
 */
#include <gtest/gtest.h>

#include "framework/Resources.h"
#include "framework/WinApp.h"
#include "support/FrameworkResources.h"

namespace {

TEST(Resources, LookUpsGoToTheCurrentApplicationsTable)
{
    // This must run before an application exists. A failed find gives null, while a failed load
    // gives an empty string.
    EXPECT_EQ(AfxFindString(AFX_IDS_APP_TITLE), nullptr) << "no application, no resources";
    EXPECT_EQ(AfxLoadString(AFX_IDS_APP_TITLE), "");
    {
        CWinApp app(FrameworkTestResources());
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_EQ(AfxLoadString(AFX_IDS_APP_TITLE), framework_test::kTitle);
        EXPECT_EQ(AfxLoadString(framework_test::kGreeting), "Hello from the table");
        EXPECT_EQ(AfxLoadString(framework_test::kGreeting + 1), "") << "a missing string is empty";
        EXPECT_EQ(AfxFindString(framework_test::kGreeting + 1), nullptr);
        const MenuTemplate* menu = AfxFindMenu(framework_test::kMenu);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->popups.size(), 2u);
        EXPECT_EQ(AfxFindMenu(framework_test::kMenu + 1), nullptr);
        ASSERT_NE(AfxFindDialog(framework_test::kModalDialog), nullptr);
        EXPECT_STREQ(AfxFindDialog(framework_test::kModalDialog)->caption, "Modal");
        // The number belongs to a menu, so asking for a dialog with it finds nothing; the two
        // look-ups that follow cross kinds likewise.
        EXPECT_EQ(AfxFindDialog(framework_test::kMenu), nullptr) << "each kind has numbers of its own";
        EXPECT_EQ(AfxFindBitmap(framework_test::kChildDialog), nullptr);
        EXPECT_EQ(AfxFindIcon(framework_test::kGreeting), nullptr);
    }
    EXPECT_EQ(AfxGetApp(), nullptr) << "the application's destructor clears the current application";
    EXPECT_EQ(AfxFindMenu(framework_test::kMenu), nullptr);
}

}  // namespace
