// The navigation screen's tests on the grid town's device: the page's own screen description ahead of what the
// device's descriptions hold (the dialogs' sections among them), read afresh, and no demonstration drive running.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/demo_drive.h"
#include "handheld/mapviews/tests/map_window_fixture.h"

namespace mapviews_test {

class NavScreenFixture : public MapWindowTest {
 protected:
  static constexpr char kPageSection[] =
      "[CNMapPage]\r\nSize=240,320\r\nStatus=8,2,232,22\r\nNextStreet=0,24,240,44\r\nRealArea=0,46,240,246\r\n"
      "CurrentStreet=0,248,240,268\r\nDistBtnTxt=2,270,82,285\r\nDistData=2,286,82,301\r\nRealGPS=2,302,82,320\r\n"
      "Stop=84,271,158,294,2\r\nBlockStreet=84,296,158,319,2\r\nRealLOGO=160,270,240,320\r\n\r\n";

  void SetUp() override {
    MapWindowTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* name : {"Travonix/ScreenDescGerCE.dat", "Travonix/ScreenDescEngCE.dat"}) {
      std::ifstream in(m_tree.Folder() + "/" + name, std::ios::binary);
      const std::string existing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_TRUE(m_tree.WriteFile(name, kPageSection + existing));
    }
    frame::IniCache::Instance().ResetForTesting();
    DemoDriveRunning() = false;
  }
};

}  // namespace mapviews_test
