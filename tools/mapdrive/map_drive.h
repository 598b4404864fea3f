// One mapdrive run: the device's server, the navigation screen page (or a map window in map mode) and the drive
// played through the server's sentence receiver, with the frames and the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "display/window_base.h"
#include "handheld/guidance/speech_output.h"
#include "handheld/mapviews/map_window.h"
#include "handheld/mapviews/nav_screen_page.h"
#include "platform/host/script_driver.h"
#include "tools/common/command_line.h"
#include "tools/mapdrive/drive_controller.h"
#include "tools/navserver_cli/navserver_client.h"

namespace mapdrive {

class MapDrive {
 public:
  explicit MapDrive(const tools::Tool& tool) : m_tool(tool) {}
  // The views go before the server they show, the server before the host and the clock.
  ~MapDrive();

  int Run(const tools::SplitArguments& split);

 private:
  int Fail(const std::string& step, const std::string& reason) { return m_tool.Failure(step + ": " + reason); }
  void Log(const std::string& line) {
    if (m_log) *m_log << "t=" << m_second << "\t" << line << "\n";
  }
  void LogPending();
  void LogMapState(int32_t posted);
  void LogRects();
  void LogMotion(const char* when);
  bool Resize(const std::string& argument, std::string& error);
  void TapMap();
  bool ViewShown() const;

  const tools::Tool& m_tool;
  bool m_host_started = false;
  std::unique_ptr<navserver::NavServerClient> m_client;
  std::ostringstream m_client_out;
  guidance::SpeechOutputPtr m_speech;
  std::unique_ptr<std::ofstream> m_log;
  int64_t m_second = 0;
  uint64_t m_debug_mark = 0;
  size_t m_calls_logged = 0;
  DriveController m_controller;
  std::unique_ptr<CNMapPage> m_page;
  std::unique_ptr<WindowBase> m_plain_window;
  // The map-mode owner: a map page's map window takes no taps of its own owner.
  IgnoringMapWindowListener m_plain_listener;
  std::unique_ptr<MapWindow> m_map_only;
  platform::ScriptDriver* m_driver = nullptr;
  RouteEnginePtr m_streets;
};

}  // namespace mapdrive
