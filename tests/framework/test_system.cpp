/*
 * Checks that a screen size set for testing replaces the real one in GetSystemMetrics until it is
 * taken back.
 */
#include <gtest/gtest.h>

#include "framework/System.h"

namespace {

TEST(SystemMetrics, TheScreenSizeCanBeSetForTestsAndRestored)
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_GT(width, 0) << "the offscreen platform has a primary screen";
    EXPECT_GT(height, 0);
    AfxSetScreenSizeForTesting(1024, 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(GetSystemMetrics(2), 0) << "an index it does not know";
    // Zero for both sizes ends the override, so the values read at the start must return.
    AfxSetScreenSizeForTesting(0, 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), width);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), height);
}

}  // namespace
