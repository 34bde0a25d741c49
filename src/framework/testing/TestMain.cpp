// The entry point of every test program: one Qt application for the whole run, on the offscreen
// platform unless the environment chooses another.

#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/Application.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Windows that tests destroyed from inside a handler go before the application does.
    Application::DeletePendingWidgets();
    return result;
}
