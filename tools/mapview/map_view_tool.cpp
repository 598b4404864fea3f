// mapview: the command line, the frame window holding the engine-bound canvas, and the session.
#include "tools/mapview/map_view_tool.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "display/engine_canvas.h"
#include "platform/host/host.h"
#include "platform/host/tool_session.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"
#include "tools/basemap/command_line.h"
#include "tools/common/command_line.h"
#include "tools/common/engine_cache.h"

namespace mapview {

namespace {

// The page cache the desktop map view gives its engine, at least: a larger map gets the size of its level files,
// up to the cap.
constexpr uint32_t kCacheKb = 16384;
// A canvas side beyond this is a typing error, not a window.
constexpr double kMaxSide = 8192;
// Zoom limits of the view: from a few metres per pixel to a whole country.
constexpr double kMinimumScale = 0.25;
constexpr double kMaximumScale = 5000.0;
const WCHAR kFrameClass[] = u"MapViewFrame";

bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

bool ParseSide(double value, int& side) {
  if (!(value >= 1 && value <= kMaxSide) || std::floor(value) != value) return false;
  side = static_cast<int>(value);
  return true;
}

// The canvas fills the frame's client area.
LRESULT FrameProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  switch (message) {
    case WM_SIZE:
      if (HWND canvas = GetWindow(hwnd, GW_CHILD)) {
        MoveWindow(canvas, 0, 0, LOWORD(static_cast<DWORD_PTR>(l_param)), HIWORD(static_cast<DWORD_PTR>(l_param)),
                   TRUE);
      }
      return 0;
    case WM_SETFOCUS:
      if (HWND canvas = GetWindow(hwnd, GW_CHILD)) SetFocus(canvas);
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, message, w_param, l_param);
  }
}

// A visible frame whose client area is width x height: a bare window filling the screen when headless (so that the
// screenshot is the canvas), a captioned one on a display.
HWND CreateFrame(const ViewOptions& options, bool headless) {
  WNDCLASSW frame_class{};
  frame_class.lpfnWndProc = FrameProc;
  frame_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  frame_class.lpszClassName = kFrameClass;
  // A second session in one process finds the class registered by the first.
  RegisterClassW(&frame_class);
  const DWORD style = headless ? WS_POPUP | WS_VISIBLE : WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  HWND frame = CreateWindowExW(0, kFrameClass, u"mapview", style, 0, 0, options.width, options.height, nullptr,
                               nullptr, nullptr, nullptr);
  if (frame == nullptr) return nullptr;
  RECT outer{};
  RECT client{};
  GetWindowRect(frame, &outer);
  GetClientRect(frame, &client);
  MoveWindow(frame, 0, 0, options.width + (outer.right - outer.left) - client.right,
             options.height + (outer.bottom - outer.top) - client.bottom, TRUE);
  SetWindowTextA(frame, ("mapview: " + options.map).c_str());
  return frame;
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, ViewOptions& options, std::string* error) {
  tools::SplitArguments split;
  if (!split.Split(args, {{"--script"}, {"--screenshot"}, {"--size"}, {"--headless", false}}, error)) return false;
  if (split.Positional().size() != 1) return Fail(error, "give exactly one map (a .lvl file)");
  options.map = split.Positional().front();
  if (const std::string* value = split.Value("--script")) options.script = *value;
  if (const std::string* value = split.Value("--screenshot")) options.screenshot = *value;
  if (const std::string* value = split.Value("--size")) {
    std::vector<double> sides;
    if (!basemap::ParseDoubleList(*value, 'x', 2, sides) || !ParseSide(sides[0], options.width) ||
        !ParseSide(sides[1], options.height)) {
      return Fail(error, "--size takes WxH in pixels (1 to 8192), not '" + *value + "'");
    }
  }
  options.headless = split.Has("--headless");
  return true;
}

int RunMapView(const ViewOptions& options) {
  // A folder opens as an empty stream on the host: refuse it before it passes for an empty script.
  std::error_code code;
  if (!options.script.empty() && std::filesystem::is_directory(options.script, code)) {
    std::fprintf(stderr, "mapview: cannot read the script %s: it is a folder\n", options.script.c_str());
    return 1;
  }
  if (options.headless) platform::SetSetting("host", "headless");
  const platform::HostKind host = platform::StartHost();
  const bool headless = host == platform::HostKind::kHeadless;
  if (headless) {
    platform::SetSetting("screen.width", std::to_string(options.width));
    platform::SetSetting("screen.height", std::to_string(options.height));
  }
  const LevelEnginePtr engine = CreateLevelEngine(tools::EngineCacheKb(options.map, kCacheKb));
  auto canvas = std::make_unique<EngineCanvas>(DisplayFlavour::kDesktop);
  HWND frame = CreateFrame(options, headless);
  if (!engine || frame == nullptr || !canvas->Create(frame, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS)) {
    std::fprintf(stderr, "mapview: cannot create the window\n");
    canvas.reset();
    platform::StopHost();
    return 1;
  }
  // As the desktop map view does: the engine given to the canvas, then the map opened; the canvas shows it when
  // the engine reports the open.
  canvas->SetEngine(engine);
  if (!engine->Open(options.map) || !engine->HasMaps()) {
    if (engine->LastOpenError().IsSet()) {
      std::fprintf(stderr, "mapview: %s\n", engine->LastOpenError().Describe().c_str());
    } else {
      std::fprintf(stderr, "mapview: cannot open the map %s\n", options.map.c_str());
    }
    canvas.reset();
    DestroyWindow(frame);
    platform::StopHost();
    return 1;
  }
  for (const OpenError& warning : engine->OpenWarnings()) {
    std::fprintf(stderr, "mapview: warning: %s\n", warning.Describe().c_str());
  }
  canvas->SetScaleLimits(kMinimumScale, kMaximumScale);
  canvas->ShowArea(engine->GetBounds());
  canvas->SetRoadNumbers(engine->HasCountryIndex());
  SetFocus(canvas->GetWindow());

  platform::ToolOptions session;
  session.out = options.screenshot;
  session.script = options.script;
  platform::ToolLoop loop;
  loop.finish = [&] {
    canvas.reset();
    if (IsWindow(frame)) DestroyWindow(frame);
  };
  return platform::RunToolSession("mapview", session, host, loop);
}

}  // namespace mapview
