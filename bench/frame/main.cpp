// Speed of the handheld frame, each case beside its peer in one run:
//  - ScreenLookup: 10,000 IniReadString of the main menu's and the dialogs' keys from the English screen description
//    held in the ini cache, against the same reads from the file (the cache emptied first). Goal: 50x faster.
//  - MainMenuPaint: the main menu's screen object on the English data (the seven skinned buttons, the GPS indicator,
//    the logo, the background picture and the title) rescaled to 240 x 320 and painted in full with its children,
//    against one BitBlt of a 240 x 320 picture into the same window. Goal: under 10 ms; the ratio is reported.
//  - EmfDraw: a metafile with every record the player draws (pens, brushes, stock objects, rectangles, ellipses,
//    lines, the four 16-bit poly records, a font with centred and right-aligned text) drawn by EmfPicture::Draw into
//    240 x 160, against the same primitives by direct GDI calls, decoded and mapped once. Goal: within 1.5x.
//  - StartUp: App::InitInstance to the main menu's first idle and the orderly end (ExitInstance) on the extract's
//    device in simulation mode on the fake clock, against creating the onboard server there and releasing it, which
//    both include. Goal: the frame adds under 200 ms.
// The program folder is a scratch copy of the build's user-interface folder with NavServer.ini naming English.
// StartUp's device (osm2base over the extract, mkdevice with a silent receiver timeline and no warning) is made once
// and kept in the build folder.
// Run: build with -DTRAVONIX_BENCH=ON in an optimised build, then bin/frame_bench.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "bench/ratio_reporter.h"
#include "display/level_engine.h"
#include "handheld/app/app.h"
#include "handheld/app/program_options.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/storage/archive_access.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/clock.h"
#include "display/window_base.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/toolkit/bitmap_image.h"
#include "handheld/toolkit/emf_picture.h"
#include "handheld/toolkit/emf_writer.h"
#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/screen_object.h"
#include "platform/gdi/gdi.h"
#include "platform/host/host.h"
#include "platform/kernel/settings.h"
#include "platform/user/paint.h"
#include "platform/user/user.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLookups = 10000;
constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;

// The scratch device: ROOT/Travonix holds the user-interface set and NavServer.ini with Language=1.
class Device {
 public:
  Device() {
    m_root = fs::temp_directory_path() / ("frame_bench-" + std::to_string(::getpid()));
    const fs::path program = m_root / "Travonix";
    fs::create_directories(program);
    fs::copy(FRAME_BENCH_UI_FOLDER, program, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ofstream(program / "NavServer.ini", std::ios::binary) << "[Properties]\r\nLanguage=1\r\n";
    platform::SetSetting("device_root", m_root.string());
    platform::SetSetting("program_folder", program.string());
    platform::SetSetting("host", "headless");
    platform::StartHost();
    ResetFileLocationsForTesting();
    m_library = LoadLibraryW(u"LangEngCE.dll");
    if (!m_library) {
      std::fprintf(stderr, "frame_bench: the English bundle does not load from %s\n", program.c_str());
      std::exit(1);
    }
    SetResourceInstance(m_library);
  }
  ~Device() {
    SetResourceInstance(nullptr);
    FreeLibrary(m_library);
    platform::StopHost();
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }

 private:
  fs::path m_root;
  HINSTANCE m_library = nullptr;
};

Device& TheDevice() {
  static Device device;
  return device;
}

// The (section, key) pairs of the English screen description's menu and dialogs, read from the file itself.
std::vector<std::pair<std::u16string, std::u16string>> DescriptionKeys() {
  std::vector<std::pair<std::u16string, std::u16string>> keys;
  const std::string path = std::string(FRAME_BENCH_UI_FOLDER) + "/ScreenDescEngCE.dat";
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  }
  std::u16string section;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    if (line.size() > 2 && line.front() == u'[' && line.back() == u']') {
      section = line.substr(1, line.size() - 2);
    } else if (const size_t equals = line.find(u'='); equals != std::u16string::npos && !section.empty() &&
                                                      line.front() != u';') {
      keys.emplace_back(section, line.substr(0, equals));
    }
  }
  if (keys.empty()) {
    std::fprintf(stderr, "frame_bench: no keys in %s\n", path.c_str());
    std::exit(1);
  }
  return keys;
}

void RunLookups(benchmark::State& state, bool cached) {
  TheDevice();
  const auto keys = DescriptionKeys();
  const std::u16string file = ScreenDescriptionFile();
  frame::IniCache::Instance().ResetForTesting();
  if (cached && !LoadIniCache(file)) state.SkipWithError("the screen description does not load");
  std::u16string value;
  size_t found = 0;
  for (auto _ : state) {
    for (int i = 0; i < kLookups; ++i) {
      const auto& [section, key] = keys[static_cast<size_t>(i) % keys.size()];
      IniReadString(value, section, key, file, u"");
      found += value.empty() ? 0 : 1;
    }
    benchmark::DoNotOptimize(found);
  }
  frame::IniCache::Instance().ResetForTesting();
  if (found == 0) state.SkipWithError("no key was found");
}

void BM_ScreenLookupCached(benchmark::State& state) { RunLookups(state, true); }
void BM_ScreenLookupUncached(benchmark::State& state) { RunLookups(state, false); }

// The main menu's screen: its record first (the screen part registers its handlers on it), the controls the main
// window makes at WM_CREATE, the background colour and picture, and the title in its area.
struct MenuRecord {
  WindowBase m_record;
};

class MenuScreen : private MenuRecord, public ResizingScreen {
 public:
  MenuScreen() : ResizingScreen(&m_record, u"Screen", ScreenDescriptionFile()) {
    std::u16string bitmap;
    IniReadString(bitmap, u"Screen", u"Bitmap", ScreenDescriptionFile(), u"");
    m_background = MakeNamedImage(ImageFolder(), bitmap);
    MessageMap& messages = m_record.Messages();
    messages.Connect(WM_CREATE, this, &MenuScreen::OnCreate);
    messages.Connect(WM_PAINT, this, &MenuScreen::OnPaint);
    messages.Connect(WM_ERASEBKGND, this, &MenuScreen::OnEraseBackground);
    m_record.Create(0, WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, kScreenWidth, kScreenHeight}, nullptr, nullptr);
  }
  ~MenuScreen() override {
    if (m_font) DeleteObject(m_font);
    m_record.Destroy();
  }

  HWND Handle() const { return m_record.Handle(); }

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
    int id = 420;
    for (const char16_t* key : {u"RealNavig", u"RealMap", u"RealMovingMap", u"RealDataset", u"RealPref",
                                u"RealHelp", u"RealQuit"}) {
      CreateControl(key, id, true, false, 0, 0);
      id += 10;
    }
    CreateGpsIndicator();
    CreateLogoBox();
    AddArea(u"RealBackground", 10);
    AddArea(u"RealTitle", 11);
    m_font = CreateFontW(-24, 0, 0, 0, 700, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, u"Arial");
  }
  void OnPaint(WPARAM, LPARAM, LRESULT*, bool*) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(Handle(), &paint);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old_font = SelectObject(dc, m_font);
    SetTextColor(dc, 0xFFFFFF);
    RECT area = FindArea(11);
    DrawTextW(dc, u"Main menu", -1, &area, DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old_font);
    EndPaint(Handle(), &paint);
    ShowOverlays(true);
  }
  void OnEraseBackground(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
    HDC dc = reinterpret_cast<HDC>(w_param);
    RECT client{0, 0, 0, 0};
    GetClientRect(Handle(), &client);
    HBRUSH brush = CreateSolidBrush(0x78571E);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    if (m_background) m_background->Draw(dc, FindArea(10), SRCCOPY, false);
    *result = 1;
    *handled = true;
  }

  std::unique_ptr<Image> m_background;
  HFONT m_font = nullptr;
};

void BM_MainMenuPaint(benchmark::State& state) {
  TheDevice();
  LoadIniCache(ScreenDescriptionFile());
  MenuScreen menu;
  if (!menu.Handle()) state.SkipWithError("the menu window cannot be made");
  for (auto _ : state) {
    menu.Rescale(kScreenWidth, kScreenHeight);
    RedrawWindow(menu.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  frame::IniCache::Instance().ResetForTesting();
}

void BM_ScreenBlit(benchmark::State& state) {
  TheDevice();
  LoadIniCache(ScreenDescriptionFile());
  MenuScreen menu;
  HWND window = menu.Handle();
  HDC window_dc = GetDC(window);
  HDC picture_dc = CreateCompatibleDC(window_dc);
  HBITMAP picture = CreateCompatibleBitmap(window_dc, kScreenWidth, kScreenHeight);
  HGDIOBJ old_picture = SelectObject(picture_dc, picture);
  BitBlt(picture_dc, 0, 0, kScreenWidth, kScreenHeight, window_dc, 0, 0, SRCCOPY);
  for (auto _ : state) {
    BitBlt(window_dc, 0, 0, kScreenWidth, kScreenHeight, picture_dc, 0, 0, SRCCOPY);
    benchmark::ClobberMemory();
  }
  SelectObject(picture_dc, old_picture);
  DeleteObject(picture);
  DeleteDC(picture_dc);
  ReleaseDC(window, window_dc);
  frame::IniCache::Instance().ResetForTesting();
}

// The picture as a list of primitives in logical units of a 480 x 320 extent, so the player maps every coordinate,
// width and font height to half. The metafile is written from the list; the peer draws the list mapped once.
struct Primitive {
  enum Kind { kPen, kBrush, kNullBrush, kRectangle, kEllipse, kLine, kPolygon, kPolyline, kPolyPolygon,
              kPolyPolyline, kCentredText, kRightText } kind;
  COLORREF colour = 0;
  int width = 0;
  std::vector<std::vector<POINT>> points;
  std::u16string text;
};

constexpr int kExtentWidth = 480;
constexpr int kExtentHeight = 320;
constexpr int kFontHeight = 36;

std::vector<Primitive> PicturePrimitives() {
  std::vector<Primitive> list;
  list.push_back({Primitive::kPen, 0x9C7129, 4, {}, {}});
  list.push_back({Primitive::kBrush, 0xC3B08B, 0, {}, {}});
  list.push_back({Primitive::kRectangle, 0, 0, {{{8, 8}, {472, 312}}}, {}});
  list.push_back({Primitive::kBrush, 0x78571E, 0, {}, {}});
  list.push_back({Primitive::kEllipse, 0, 0, {{{40, 40}, {200, 160}}}, {}});
  list.push_back({Primitive::kNullBrush, 0, 0, {}, {}});
  list.push_back({Primitive::kEllipse, 0, 0, {{{280, 40}, {440, 160}}}, {}});
  list.push_back({Primitive::kPen, 0x78571E, 2, {}, {}});
  for (int y = 180; y < 300; y += 12) list.push_back({Primitive::kLine, 0, 0, {{{20, y}, {460, y + 6}}}, {}});
  list.push_back({Primitive::kPolygon, 0, 0, {{{240, 20}, {300, 100}, {240, 180}, {180, 100}}}, {}});
  list.push_back({Primitive::kPolyline, 0, 0, {{{20, 300}, {120, 200}, {220, 300}, {320, 200}, {420, 300}}}, {}});
  list.push_back({Primitive::kBrush, 0x9C7129, 0, {}, {}});
  list.push_back({Primitive::kPolyPolygon, 0, 0,
                  {{{60, 200}, {100, 200}, {80, 240}}, {{380, 200}, {420, 200}, {400, 240}}}, {}});
  list.push_back({Primitive::kPolyPolyline, 0, 0, {{{30, 30}, {450, 30}}, {{30, 290}, {450, 290}}}, {}});
  list.push_back({Primitive::kCentredText, 0x000000, 0, {{{240, 120}}}, u"Travonix navigation"});
  list.push_back({Primitive::kRightText, 0x000000, 0, {{{460, 250}}}, u"Version 1.0"});
  return list;
}

LOGFONTW PictureFont(int height) {
  LOGFONTW font{};
  font.lfHeight = -height;
  font.lfWeight = 700;
  const std::u16string face = u"Arial";
  face.copy(font.lfFaceName, face.size());
  return font;
}

std::vector<uint8_t> WritePicture(const std::vector<Primitive>& list) {
  EmfWriter writer(kScreenWidth, kScreenHeight / 2);
  writer.SetWindowOrg(0, 0);
  writer.SetWindowExt(kExtentWidth, kExtentHeight);
  writer.SetBkMode(TRANSPARENT);
  writer.CreateFont(1, PictureFont(kFontHeight));
  writer.SelectObject(1);
  uint32_t slot = 2;
  for (const Primitive& p : list) {
    switch (p.kind) {
      case Primitive::kPen: writer.CreatePen(slot, PS_SOLID, p.width, p.colour); writer.SelectObject(slot++); break;
      case Primitive::kBrush: writer.CreateBrush(slot, BS_SOLID, p.colour); writer.SelectObject(slot++); break;
      case Primitive::kNullBrush: writer.SelectStockObject(NULL_BRUSH); break;
      case Primitive::kRectangle:
        writer.Rectangle(RECT{p.points[0][0].x, p.points[0][0].y, p.points[0][1].x, p.points[0][1].y});
        break;
      case Primitive::kEllipse:
        writer.Ellipse(RECT{p.points[0][0].x, p.points[0][0].y, p.points[0][1].x, p.points[0][1].y});
        break;
      case Primitive::kLine:
        writer.MoveTo(p.points[0][0].x, p.points[0][0].y);
        writer.LineTo(p.points[0][1].x, p.points[0][1].y);
        break;
      case Primitive::kPolygon: writer.Polygon16(p.points[0]); break;
      case Primitive::kPolyline: writer.Polyline16(p.points[0]); break;
      case Primitive::kPolyPolygon: writer.PolyPolygon16(p.points); break;
      case Primitive::kPolyPolyline: writer.PolyPolyline16(p.points); break;
      case Primitive::kCentredText:
      case Primitive::kRightText:
        writer.SetTextAlign(p.kind == Primitive::kCentredText ? TA_CENTER : TA_RIGHT);
        writer.TextOut(p.points[0][0].x, p.points[0][0].y, p.text);
        break;
    }
  }
  for (uint32_t s = 1; s < slot; ++s) writer.DeleteObject(s);
  return writer.Finish();
}

// Halves every coordinate and size: the extent's 480 x 320 into 240 x 160.
std::vector<Primitive> MapPrimitives(std::vector<Primitive> list) {
  for (Primitive& p : list) {
    p.width /= 2;
    for (auto& group : p.points) {
      for (POINT& point : group) point = POINT{point.x / 2, point.y / 2};
    }
  }
  return list;
}

void DrawDirect(HDC dc, const std::vector<Primitive>& list) {
  const int saved = SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  std::vector<HGDIOBJ> made;
  const LOGFONTW log = PictureFont(kFontHeight / 2);
  HFONT font = CreateFontIndirectW(&log);
  made.push_back(font);
  SelectObject(dc, font);
  std::vector<POINT> points;
  std::vector<INT> counts;
  std::vector<DWORD> line_counts;
  for (const Primitive& p : list) {
    switch (p.kind) {
      case Primitive::kPen: made.push_back(CreatePen(PS_SOLID, p.width, p.colour)); SelectObject(dc, made.back()); break;
      case Primitive::kBrush: made.push_back(CreateSolidBrush(p.colour)); SelectObject(dc, made.back()); break;
      case Primitive::kNullBrush: SelectObject(dc, GetStockObject(NULL_BRUSH)); break;
      case Primitive::kRectangle:
        Rectangle(dc, p.points[0][0].x, p.points[0][0].y, p.points[0][1].x, p.points[0][1].y);
        break;
      case Primitive::kEllipse: Ellipse(dc, p.points[0][0].x, p.points[0][0].y, p.points[0][1].x, p.points[0][1].y); break;
      case Primitive::kLine:
        MoveToEx(dc, p.points[0][0].x, p.points[0][0].y, nullptr);
        LineTo(dc, p.points[0][1].x, p.points[0][1].y);
        break;
      case Primitive::kPolygon: Polygon(dc, p.points[0].data(), static_cast<int>(p.points[0].size())); break;
      case Primitive::kPolyline: Polyline(dc, p.points[0].data(), static_cast<int>(p.points[0].size())); break;
      case Primitive::kPolyPolygon:
      case Primitive::kPolyPolyline:
        points.clear();
        counts.clear();
        line_counts.clear();
        for (const auto& group : p.points) {
          points.insert(points.end(), group.begin(), group.end());
          counts.push_back(static_cast<INT>(group.size()));
          line_counts.push_back(static_cast<DWORD>(group.size()));
        }
        if (p.kind == Primitive::kPolyPolygon) {
          PolyPolygon(dc, points.data(), counts.data(), static_cast<int>(counts.size()));
        } else {
          PolyPolyline(dc, points.data(), line_counts.data(), static_cast<DWORD>(line_counts.size()));
        }
        break;
      case Primitive::kCentredText:
      case Primitive::kRightText:
        SetTextAlign(dc, p.kind == Primitive::kCentredText ? TA_CENTER : TA_RIGHT);
        TextOutW(dc, p.points[0][0].x, p.points[0][0].y, p.text.c_str(), static_cast<int>(p.text.size()));
        break;
    }
  }
  RestoreDC(dc, saved);
  for (HGDIOBJ object : made) DeleteObject(object);
}

// A 240 x 160 memory picture both draw into.
struct Canvas {
  Canvas() {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, kScreenWidth, kScreenHeight / 2);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

void BM_EmfDraw(benchmark::State& state) {
  TheDevice();
  const std::vector<uint8_t> bytes = WritePicture(PicturePrimitives());
  EmfPicture picture;
  if (!picture.Load(bytes.data(), bytes.size())) state.SkipWithError("the metafile does not load");
  Canvas canvas;
  const RECT rect{0, 0, kScreenWidth, kScreenHeight / 2};
  for (auto _ : state) picture.Draw(canvas.dc, rect);
}

void BM_EmfDirectGdi(benchmark::State& state) {
  TheDevice();
  const std::vector<Primitive> list = MapPrimitives(PicturePrimitives());
  Canvas canvas;
  for (auto _ : state) DrawDirect(canvas.dc, list);
}

// ---- StartUp ----

void RunOrDie(const std::string& command) {
  if (std::system((command + " > /dev/null").c_str()) != 0) {
    std::fprintf(stderr, "frame_bench: failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// The extract's base map and a device on it: simulation mode with a receiver timeline that sends nothing, no
// start-up warning (its box would wait for an answer).
std::string ExtractDevice() {
  static const std::string root = [] {
    const std::string folder = FRAME_BENCH_CACHE_DIR;
    const std::string base = folder + "/north-bayreuth";
    const std::string device = folder + "/startup-device";
    if (!fs::exists(base + "/maps")) {
      fs::remove_all(base);
      RunOrDie(std::string(OSM2BASE_COMMAND) + " \"" + NORTH_BAYREUTH_EXTRACT + "\" --out \"" + base + "\"");
    }
    if (!fs::exists(device + "/Travonix/NavServer.ini")) {
      fs::remove_all(device);
      std::ofstream(folder + "/silent.timeline") << "# nothing is received\n";
      RunOrDie(std::string(MKDEVICE_COMMAND) + " --out \"" + device + "\" --dataset \"NorthBayreuth=" + base +
               "\" --language 1 --auto-log 0 --tx Perix:NoWarning=1 --receiver-timeline \"" + folder +
               "/silent.timeline\"");
    }
    return device;
  }();
  return root;
}

// The layer as bin/travonix sets it for the device (after the frame cases, whose device is left), on the fake clock.
class ExtractScope {
 public:
  ExtractScope() : m_previous((TheDevice(), ResourceInstance())) {
    if (const std::string failure = ApplyDevice(ExtractDevice()); !failure.empty()) {
      std::fprintf(stderr, "frame_bench: %s\n", failure.c_str());
      std::exit(1);
    }
    platform::SetSetting("host", "headless");
    platform::SetSetting("host.layout", "screen");
    platform::SetClock(std::make_shared<platform::FakeClock>(1000000));
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    static const bool loaded = server::ArchiveDllBinding::Load();
    if (!loaded) std::exit(1);
  }
  ~ExtractScope() {
    platform::SetClock(nullptr);
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    SetResourceInstance(m_previous);
  }
  ExtractScope(const ExtractScope&) = delete;
  ExtractScope& operator=(const ExtractScope&) = delete;

 private:
  HINSTANCE m_previous;
};

void BM_StartUp(benchmark::State& state) {
  ExtractScope scope;
  platform::ScriptDriver driver;
  for (auto _ : state) {
    state.PauseTiming();
    {
      // The language bundle is loaded before InitInstance, as WinMain does.
      App app(nullptr, NavigationParts());
      if (!app.LanguageLoaded()) std::exit(1);
      state.ResumeTiming();
      if (!app.InitInstance()) std::exit(1);
      driver.RunUntilIdle();
      app.ExitInstance();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}

void BM_StartUpServerAlone(benchmark::State& state) {
  ExtractScope scope;
  for (auto _ : state) {
    LevelEnginePtr engine = CreateLevelEngine(16384);
    Onboard::IOnboardServerPtr server =
        CreateIOnboardServer(RouteEnginePtr(engine), CreateDatasetLocation(NavServerIniPath()));
    if (!server) std::exit(1);
    benchmark::DoNotOptimize(server.Get());
  }
}

BENCHMARK(BM_ScreenLookupUncached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenLookupCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainMenuPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenBlit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmfDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmfDirectGdi)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpServerAlone)->Unit(benchmark::kMillisecond);

// Three tables, each case over its peer.
class FrameReporter : public CpuTimeReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto& times = Times();
    auto time = [&](const std::string& name) {
      for (const auto& [run, value] : times) {
        if (run.rfind(name, 0) == 0) return value;
      }
      return 0.0;
    };
    std::printf("\nEach case over its peer (CPU time%s):\n", TimesKind());
    const struct {
      const char* label;
      const char* numerator;
      const char* denominator;
    } rows[] = {{"ScreenLookup (uncached / cached, goal >= 50)", "BM_ScreenLookupUncached", "BM_ScreenLookupCached"},
                {"MainMenuPaint (paint / one blit)", "BM_MainMenuPaint", "BM_ScreenBlit"},
                {"EmfDraw (player / direct GDI, goal <= 1.5)", "BM_EmfDraw", "BM_EmfDirectGdi"},
                {"StartUp (frame and server / server alone)", "BM_StartUp", "BM_StartUpServerAlone"}};
    for (const auto& row : rows) {
      const double a = time(row.numerator);
      const double b = time(row.denominator);
      if (a > 0 && b > 0) std::printf("  %-48s %10.2f\n", row.label, a / b);
    }
    // Times are in each case's unit (milliseconds for both start-up cases).
    const double frame = time("BM_StartUp/") > 0 ? time("BM_StartUp/") : time("BM_StartUp");
    const double alone = time("BM_StartUpServerAlone");
    if (frame > 0 && alone > 0) {
      std::printf("  %-48s %10.2f ms\n", "StartUp: what the frame adds (goal < 200 ms)", frame - alone);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FrameReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
