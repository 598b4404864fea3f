// Window classes, creation order, the tree, geometry, window data, texts and subclassing.
#include <gtest/gtest.h>

#include "platform/user/user.h"

TEST(WindowClasses, SecondRegistrationFails) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "WindowTestTwice";
  EXPECT_NE(RegisterClassA(&wc), 0);
  EXPECT_EQ(RegisterClassA(&wc), 0);
  WNDCLASSA info{};
  EXPECT_TRUE(GetClassInfoA(nullptr, "windowtesttwice", &info));
  EXPECT_EQ(info.lpfnWndProc, DefWindowProcA);
  EXPECT_TRUE(UnregisterClassA("WindowTestTwice", nullptr));
  EXPECT_FALSE(GetClassInfoA(nullptr, "WindowTestTwice", &info));
}
