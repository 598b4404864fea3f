// mapview: a scripted drag that ends outside the canvas (by one pixel or far) ends the drag, and the script goes
// on. The canvas's drag loop waits for the button to come up; before the layer routed a release over no window to
// the capture window, such a session never returned, so a watchdog turns a hang into a failure.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "display/tests/canvas_host_fixture.h"
#include "platform/testing/temp_folder.h"
#include "tools/mapview/map_view_tool.h"

namespace {

// Ends the test program with a message when the guarded scope does not finish. Not a measure of speed: the limit
// only has to be far above any normal run, so that a hang fails instead of blocking the suite.
class HangWatchdog {
 public:
  explicit HangWatchdog(std::string what) : m_what(std::move(what)), m_thread([this] { Watch(); }) {}
  ~HangWatchdog() {
    {
      std::lock_guard guard(m_mutex);
      m_done = true;
    }
    m_wake.notify_one();
    m_thread.join();
  }
  HangWatchdog(const HangWatchdog&) = delete;
  HangWatchdog& operator=(const HangWatchdog&) = delete;

 private:
  void Watch() {
    std::unique_lock lock(m_mutex);
    if (!m_wake.wait_for(lock, std::chrono::minutes(5), [this] { return m_done; })) {
      std::fprintf(stderr, "watchdog: %s never finished\n", m_what.c_str());
      std::fflush(stderr);
      std::abort();
    }
  }

  std::string m_what;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_done = false;
  std::thread m_thread;
};

TEST(MapviewDrag, ADragEndingOutsideTheCanvasEndsAndTheScriptGoesOn) {
  render_fixture::LevelMap map(canvas_host::SmallTown(), {1000});
  platform::testing::TempFolder folder("mapview_drag");
  ASSERT_FALSE(folder.Path().empty());
  // The canvas fills the 320x240 screen: each drag ends over no window at all.
  const char* const drags[] = {
      "drag 10 10 330 100",    // right of the canvas
      "drag 10 10 320 100",    // its first column outside
      "drag 200 200 50 -1",    // its first row above
      "drag 300 200 -40 -40",  // up and left
      "drag 10 10 100 240 2",  // its first row below
  };
  int index = 0;
  for (const char* drag : drags) {
    SCOPED_TRACE(drag);
    const std::string script = folder.Path() + "/drag" + std::to_string(index) + ".txt";
    // The key after the drag only runs when the drag loop has ended.
    std::ofstream(script) << drag << "\nkey ADD\nidle\n";
    mapview::ViewOptions options;
    options.map = map.ListPath();
    options.script = script;
    options.screenshot = folder.Path() + "/shot" + std::to_string(index++) + ".png";
    options.width = 320;
    options.height = 240;
    options.headless = true;
    HangWatchdog watchdog(std::string("mapview session with '") + drag + "'");
    EXPECT_EQ(mapview::RunMapView(options), 0);
    EXPECT_TRUE(std::filesystem::exists(options.screenshot));
  }
}

}  // namespace
