/*
 * Runs the start menu of the navigation program: one window whose buttons open the page groups it
 * was given, plus the objects those pages share. The constructor builds the level engine, the
 * server on top of it and the speech output, then fills the message map; creating the window
 * brings WM_CREATE, which makes the controls and applies the stored settings. A button creates a
 * controller with a `NavigationContext`, and a posted `kReturnToMenu` destroys it again and brings
 * the menu back. Receiver positions arrive through signals, are copied into `m_position` and reach
 * the buttons as a posted message. The destructor takes all this down in a fixed order: signals
 * first, then pages, server and engine.
 */
#include "handheld/app/main_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <utility>
#include <vector>

#include "handheld/app/main_window_messages.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/frame/shell_wrappers.h"
#include "handheld/guidance/speech_output_instance.h"
#include "handheld/positioning/gps_component.h"
#include "handheld/toolkit/gps_simulation_dlg.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/message_dialogs.h"
#include "handheld/toolkit/page_window.h"
#include "handheld/toolkit/picture_problems.h"
#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/controls/common_dialogs.h"
#include "platform/devices/wave_out.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/device_rand.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/process.h"
#include "platform/kernel/systime.h"
#include "platform/kernel/wcrt.h"
#include "platform/user/user.h"
#include "platform/wince/shell.h"

namespace {

// The user-interface thread's only main window.
MainWindow* g_running = nullptr;

constexpr int kRealNavig = 420;
constexpr int kRealMap = 430;
constexpr int kRealMovingMap = 1102;
constexpr int kRealDataset = 585;
constexpr int kRealPref = 440;
constexpr int kRealHelp = 450;
constexpr int kRealQuit = 460;
// Areas are rectangles of the screen description looked up with `FindArea`, not child windows, so
// these numbers take no part in WM_COMMAND.
constexpr int kBackgroundArea = 10;
constexpr int kTitleArea = 11;
// A COLORREF holds blue, green, red from the high byte down: this is red 0x8B, green 0xB0, blue
// 0xC3.
constexpr COLORREF kTitleColour = 0xC3B08B;

// The order the focus moves through the menu buttons.
constexpr int kFocusOrder[] = {kRealNavig, kRealMap, kRealMovingMap, kRealDataset, kRealPref, kRealHelp, kRealQuit};

std::u16string Tx() { return SettingsIniPath(); }

// The default comes last here as in `IniReadInt`, but the path is filled in, so a call names
// section, key and default.
int TxInt(const char16_t* section, const char16_t* key, int value) { return IniReadInt(section, key, Tx(), value); }

// The ini file itself names the section that holds the port defaults; without that entry the
// section is "SerialPort". `LoadSettings` and `SaveSettings` both go through here, so the baud
// rate is read from the section it was written to.
std::u16string SpgpsDefaultsSection() {
  std::u16string section;
  IniReadString(section, u"SerialPort Detection", u"Defaults", SpgpsIniPath(), u"SerialPort");
  return section;
}

// Ends a recorded helper process (help viewer, converter) and forgets it. A child that has ended already is left
// alone by the layer, whatever its process id now names.
void EndProcess(HANDLE& process) {
  // The handle is cleared through the reference at the end, so a second call, for instance from
  // the destructor, returns here.
  if (!process) return;
  TerminateProcess(process, 0);
  CloseHandle(process);
  process = nullptr;
}

// Returns the process handle, which the caller owns and gives back through `EndProcess`; null
// means the start failed or gave no process. Without SEE_MASK_NOCLOSEPROCESS the shell would leave
// `hProcess` empty, and SEE_MASK_FLAG_NO_UI keeps its error box away, so the caller reports a
// failure itself.
HANDLE StartProgram(const char16_t* verb, const std::u16string& file, const std::u16string& parameters) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verb;
  info.lpFile = file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.nShow = SW_SHOW;
  return ShellExecuteExW(&info) ? info.hProcess : nullptr;
}

}  // namespace

// The free memory comes in bytes, the limits and the result are in kilobytes. With 32 MB free and
// 50 percent: 33554432 / 1024 = 32768, times 50 / 100 = 16384.
uint32_t ComputeCacheBudget(int32_t percent, uint32_t maximum, uint32_t minimum, uint64_t free_physical,
                            uint64_t free_virtual) {
  if (percent > 100) percent = 100;
  if (percent < 0) percent = 0;
  // The scarcer of the two kinds of memory counts, since a cache page needs both an address range
  // and storage behind it.
  const uint64_t free = std::min(free_physical, free_virtual);
  uint64_t budget = free / 1024 * static_cast<uint64_t>(percent) / 100;
  if (budget > maximum) budget = maximum;
  // The minimum is applied last and so wins, over little free memory as well as over a maximum set
  // below it.
  if (budget < minimum) budget = minimum;
  return static_cast<uint32_t>(budget);
}

// Turns a percentage into a 16-bit level for one channel, cutting the fraction: 50 gives 32767.
// Values outside 0 to 100 are clamped first, so the cast cannot overflow. Callers put the level in
// both halves of the word `waveOutSetVolume` takes.
uint16_t VolumeLevel(int32_t value) {
  const int32_t clamped = std::clamp(value, 0, 100);
  return static_cast<uint16_t>(clamped * 655.35);
}

// Compares dates by a calendar of 30-day months and reports a map of 360 or more such days as old.
// A map of 2005-03-15 seen on 2006-03-10 gives 12 * 30 - 15 + 10 = 355, not old; on 2006-03-15 it
// gives 360, old. Text that does not read as year-month-day counts as not old, so no notice comes
// up for it.
bool MapIsOld(const std::u16string& date, int year_now, int month_now, int day_now) {
  if (date.size() < 4) return false;
  const int year = _wtoi(date.substr(0, 4).c_str());
  const size_t first = date.find(u'-');
  if (first == std::u16string::npos) return false;
  // Two characters are enough for a month without a leading zero too: from "3-" `_wtoi` reads 3
  // and stops at the dash.
  const int month = _wtoi(date.substr(first + 1, 2).c_str());
  const size_t second = date.find(u'-', first + 1);
  if (second == std::u16string::npos) return false;
  const int day = _wtoi(date.substr(second + 1, 2).c_str());
  if (year == 0 || month == 0 || day == 0) return false;
  return ((year_now - year) * 12 - month + month_now) * 30 - day + day_now >= 360;
}

// The word goes to the speech output's `Open`. Numbers without a case, 2 among them, fall back to
// German.
const char16_t* LanguageWord(int32_t language) {
  switch (language) {
    case 1: return u"english";
    case 3: return u"french";
    case 4: return u"spanish";
    case 5: return u"italian";
    case 6: return u"dutch";
    default: return u"german";
  }
}

// The guidance settings number the languages differently from the server: Spanish is 4 there and 2
// here, Italian 5 and 4, Dutch 6 and 5. Unlisted numbers become 0, in step with the German default
// of `LanguageWord`.
int32_t GuidanceLanguage(int32_t language) {
  switch (language) {
    case 1: return 1;
    case 3: return 3;
    case 4: return 2;
    case 5: return 4;
    case 6: return 5;
    default: return 0;
  }
}

// Null before a main window is constructed and after it is destroyed, so callers have to test it.
MainWindow* RunningMainWindow() { return g_running; }

// Every message handler is connected here, before a window exists, because WM_CREATE is delivered
// inside `CreateMainWindow` and would otherwise find no `CreateMainMenu`.
MainWindow::MainWindow(NavigationParts parts)
    : ResizingScreen(&m_record, u"Screen", ScreenDescriptionFile()), m_parts(std::move(parts)) {
  g_running = this;
  m_volume = TxInt(u"Preferences", u"VolValue", -1);
  std::u16string background;
  IniReadString(background, u"Screen", u"RealBackgroundBmp", File(), u"");
  m_background = MakeNamedImage(ImageFolder(), background);
  m_dest_back_colour = static_cast<COLORREF>(IniReadInt(u"Screen", u"DestBackColor", File(), 0x407CC0));
  m_dest_text_colour = static_cast<COLORREF>(IniReadInt(u"Screen", u"DestTextColor", File(), 0xC8FFFF));
  m_simulation = TxInt(u"Perix", u"Simulation", 0) == 1;
  // The logbook gets a function rather than the server, because the server is created further
  // down; the function reads `m_server` at the time of each call. It captures `this`, so the
  // destructor releases the logbook while the window's members still exist.
  if (const auto& create = m_parts.create_logbook) {
    m_logbook = create([this] { return m_server; });
  }
  m_com_port = TxInt(u"Preferences", u"COMPORT", 1);
  m_accelerators = LoadAcceleratorsW(ResourceInstance(), MAKEINTRESOURCEW(225));

  MEMORYSTATUS memory{};
  memory.dwLength = sizeof memory;
  GlobalMemoryStatus(&memory);
  const uint32_t budget =
      ComputeCacheBudget(TxInt(u"Preferences", u"CacheMaxPercent", 50),
                         static_cast<uint32_t>(TxInt(u"Preferences", u"CacheMaxSize", 16384)),
                         static_cast<uint32_t>(TxInt(u"Preferences", u"CacheMinSize", 4096)), memory.dwAvailPhys,
                         memory.dwAvailVirtual);
  // The budget has to be known before this call, as it is handed over at creation. Without an
  // engine there is no server either, and the later code therefore tests `m_server` before using
  // it.
  m_engine = CreateLevelEngine(budget);
  if (m_engine) {
    const RouteEnginePtr engine(m_engine);
    m_server = CreateIOnboardServer(engine, CreateDatasetLocation(NavServerIniPath()));
  }
  // The speech output needs the server's language to open, so it comes after the server. Without a
  // server, neither speech nor the receiver driver is set up.
  if (m_server) {
    const std::u16string sound_folder = ProgramFolder() + u"sound\\";
    guidance::SpeechOutputPtr speech = guidance::CreateSpeechOutput();
    SetSpeechOutputInstance(speech);
    if (speech) speech->Open(sound_folder, LanguageWord(m_server->GetLanguage()));
    m_server->position.Connect(this, &MainWindow::OnServerPosition);
    m_driver = GpsTmcDriver::Instance();
    if (m_driver) m_driver->no_fix.Connect(this, &MainWindow::OnReceiverNoFix);
  }

  MessageMap& messages = m_record.Messages();
  messages.Connect(WM_CREATE, this, &MainWindow::CreateMainMenu);
  messages.Connect(WM_CLOSE, this, &MainWindow::OnClose);
  messages.Connect(WM_PAINT, this, &MainWindow::OnPaint);
  messages.Connect(WM_SIZE, this, &MainWindow::OnResize);
  messages.Connect(WM_ERASEBKGND, this, &MainWindow::OnEraseBackground);
  messages.Connect(WM_SETFOCUS, this, &MainWindow::OnIgnored);
  messages.Connect(WM_KEYDOWN, this, &MainWindow::OnKeyDown);
  messages.Connect(WM_LBUTTONDOWN, this, &MainWindow::OnIgnored);
  messages.Connect(WM_COMMAND, this, &MainWindow::OnCommand);
  messages.Connect(WM_ACTIVATE, this, &MainWindow::OnActivate);
  messages.Connect(kReturnToMenu, this, &MainWindow::OnReturnToMenu);
  messages.Connect(WM_HOTKEY, this, &MainWindow::OnHotKey);
  messages.Connect(WM_HELP, this, &MainWindow::OnHelp);
  messages.Connect(kFlushFileCache, this, &MainWindow::OnFlushFileCache);
  messages.Connect(kShowMainHelp, this, &MainWindow::OnShowMainHelp);
  messages.Connect(WM_TIMER, this, &MainWindow::OnTimer);
  messages.Connect(kGpsStateChanged, this, &MainWindow::OnGpsStateChanged);
  messages.Connect(kShowPictureProblems, this, &MainWindow::OnShowPictureProblems);
  // States may arrive from here on, but `OnGpsState` drops them until `CreateMainWindow` has
  // stored a window in `m_state_target`.
  GpsStatus::Instance().Connect(this, &MainWindow::OnGpsState);
}

// The order matters: signals are cut first, then the pages go, which were given the server, the
// engine and a pointer to `m_position`, then the server, and the engine near the end. Releasing
// the engine or the server before the pages would pull shared objects out of their teardown.
MainWindow::~MainWindow() {
  if (g_running == this) g_running = nullptr;
  // Puts back the loudness that `CreateMainMenu` measured before it set the program's own; the
  // same level goes to both channels.
  const DWORD start_level = VolumeLevel(static_cast<int32_t>(m_start_volume));
  waveOutSetVolume(nullptr, start_level | (start_level << 16));
  // Every receiver of a locked signal disconnects first: no emission reaches a half-destroyed window.
  if (m_server) m_server->position.DisconnectReceiver(this);
  if (m_driver) m_driver->no_fix.DisconnectReceiver(this);
  GpsStatus::Instance().DisconnectReceiver(this);
  GpsStatus::Instance().SetIndicatorWindow(nullptr);
  m_navigation.reset();
  m_tour.reset();
  m_moving_map.reset();
  m_preferences.reset();
  m_dataset_list.reset();
  m_demo_receiver = SentenceGpsReceiverPtr();
  m_server = Onboard::IOnboardServerPtr();
  EndProcess(m_help_process);
  EndProcess(m_converter_process);
  if (guidance::SpeechOutputPtr speech = SpeechOutputInstance()) speech->Close();
  // Unregistering needs the window handle, so it stands before `m_record.Destroy()` below; if the
  // window is already gone it is skipped.
  if (m_hot_keys && m_record.Handle()) {
    for (int id = 1; id <= 4; ++id) UnregisterHotKey(m_record.Handle(), id);
  }
  m_logbook.reset();
  if (m_font) DeleteObject(m_font);
  m_driver = six::RefCntPtr<GpsTmcDriver>();
  m_engine = LevelEnginePtr();
  m_state_target.store(nullptr);
  m_record.Destroy();
}

// False without a server, without a list and for an empty list, so callers need no checks of their
// own.
bool MainWindow::HasDatasets() const {
  if (!m_server) return false;
  server::MapDatasetListPtr list = m_server->GetDatasetList();
  return list && !list->empty();
}

HWND MainWindow::CreateMainWindow(const std::u16string& title) {
  HWND window = m_record.Create(0, WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, CW_USEDEFAULT, CW_USEDEFAULT}, nullptr,
                                nullptr);
  if (window) SetWindowTextW(window, title.c_str());
  // Stored after creation has returned: a receiver state that comes during WM_CREATE is not posted
  // to a half-built menu. When creation fails, null is stored and states go on being dropped.
  m_state_target.store(window);
  return window;
}

// The context points into this window (`m_position`, `this`) and carries its handle, so it is made
// when a page is opened, and whoever keeps it must be gone before the window is. The server and
// engine in it may be empty.
NavigationContext MainWindow::Context() {
  NavigationContext context;
  context.server = m_server;
  context.positions = &m_position;
  context.engine = m_engine;
  context.owner = this;
  context.main_window = m_record.Handle();
  return context;
}

// Runs inside window creation. Controls come before the calls that disable them, areas before the
// WM_SIZE that measures the title, and the settings before the volume, which uses `m_volume` as
// they leave it.
void MainWindow::CreateMainMenu(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  HWND window = m_record.Handle();
  SHMENUBARINFO bar{};
  bar.cbSize = sizeof bar;
  bar.hwndParent = window;
  bar.dwFlags = 1;  // an empty bar
  bar.nToolBarId = 101;
  bar.hInstRes = ResourceInstance();
  if (SHCreateMenuBar(&bar)) m_menu_bar = bar.hwndMB;

  CreateControl(u"RealDataset", kRealDataset, true, false, 0, 0);
  CreateControl(u"RealNavig", kRealNavig, true, false, 0, 0);
  CreateControl(u"RealMap", kRealMap, true, false, 0, 0);
  CreateControl(u"RealMovingMap", kRealMovingMap, true, false, 0, 0);
  // Off until a receiver state of 2 or more arrives; `OnGpsStateChanged` turns it on.
  EnableControl(kRealMovingMap, false);
  CreateControl(u"RealPref", kRealPref, true, false, 0, 0);
  CreateControl(u"RealHelp", kRealHelp, true, false, 0, 0);
  CreateControl(u"RealQuit", kRealQuit, true, false, 0, 0);
  // Buttons whose pages the window was not given would open nothing: they stay off.
  if (!m_parts.create_navigation_controller) EnableControl(kRealNavig, false);
  if (!m_parts.create_tour_controller) EnableControl(kRealMap, false);
  if (!m_parts.create_dataset_list) EnableControl(kRealDataset, false);
  if (!m_parts.show_presettings) EnableControl(kRealPref, false);

  m_gps_indicator = CreateGpsIndicator();
  GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
  CreateLogoBox();
  AddArea(u"RealBackground", kBackgroundArea);
  AddArea(u"RealTitle", kTitleArea);
  SendMessageW(window, WM_SETICON, 1, reinterpret_cast<LPARAM>(LoadIconW(ResourceInstance(), MAKEINTRESOURCEW(1))));
  const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(l_param);
  // Sent by hand so that `OnResize` makes the title font before the first paint; a size of zero by
  // zero would be ignored there.
  if (create) SendMessageW(window, WM_SIZE, 0, MAKELPARAM(create->cx, create->cy));
  // The identifiers 1 to 4 are positions in the key table of `OnHotKey`: up, left, down, right.
  // Change both together.
  m_hot_keys = RegisterHotKey(window, 1, 0, VK_UP) && RegisterHotKey(window, 2, 0, VK_LEFT) &&
               RegisterHotKey(window, 3, 0, VK_DOWN) && RegisterHotKey(window, 4, 0, VK_RIGHT);

  ApplySettings(LoadSettings());

  DWORD volume = 0;
  waveOutGetVolume(nullptr, &volume);
  // The word holds one channel in each half; the louder one stands for both.
  const DWORD loudest = std::max(volume & 0xFFFF, volume >> 16);
  // Measured before the program sets its own level, otherwise the destructor would restore that
  // one. It is kept as a whole percentage with the fraction cut: a level of 32767 is stored as 49.
  m_start_volume = static_cast<uint32_t>(loudest * (1.0 / 65535) * 100);
  // -1 means no volume was stored, and the device keeps its own. Otherwise `m_volume` changes its
  // unit here, from a percentage to a device level: 50 becomes 32767.
  if (m_volume != -1) {
    const DWORD level = VolumeLevel(m_volume);
    m_volume = static_cast<int32_t>(level);
    waveOutSetVolume(nullptr, level | (level << 16));
  }
  SetPictureProblemNotice(window, kShowPictureProblems);
}

void MainWindow::OnClose(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  // The menu is left through Quit only: the host's close box does nothing.
  *result = 0;
  *handled = true;
}

void MainWindow::OnPaint(WPARAM, LPARAM, LRESULT*, bool*) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_record.Handle(), &paint);
  SetBkMode(dc, TRANSPARENT);
  // Before the first sizing there is no font, and the title is drawn in the device context's
  // default. The old font must be selected back before the end, because `OnResize` deletes
  // `m_font` and a font still selected in a device context cannot be deleted properly.
  HGDIOBJ old_font = m_font ? SelectObject(dc, m_font) : nullptr;
  SetTextColor(dc, kTitleColour);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  const std::u16string title = LoadResourceString(470, 63);
  RECT area = FindArea(kTitleArea);
  DrawTextW(dc, title.c_str(), -1, &area, DT_SINGLELINE | DT_VCENTER);
  SelectObject(dc, old_brush);
  if (old_font) SelectObject(dc, old_font);
  EndPaint(m_record.Handle(), &paint);
  // The indicator and the logo are made hidden: the menu shows them once it is painted.
  ShowOverlays(true);
}

// Also called directly from `CreateMainMenu`. A zero size carries no layout and keeps the present
// font.
void MainWindow::OnResize(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  if (l_param == 0) return;
  // The old font is deleted before its replacement is made; without this each resize would leave a
  // GDI object behind.
  if (m_font) DeleteObject(m_font);
  // The title's own area sets the height; no area of id 1 is registered on the menu.
  const RECT& title = FindArea(kTitleArea);
  // A negative height asks for the character height without the internal leading: a title area 20
  // pixels high gives -18, letters of 18 pixels with two pixels to spare.
  m_font = CreateFontW(-((title.bottom - title.top) - 2), 0, 0, 0, 700, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, u"Arial");
}

// Paints the whole client area itself and answers 1, which tells the system that no further
// erasing is needed.
void MainWindow::OnEraseBackground(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
  HDC dc = reinterpret_cast<HDC>(w_param);
  RECT client{0, 0, 0, 0};
  GetClientRect(m_record.Handle(), &client);
  // The plain colour first: a missing picture leaves it.
  HBRUSH brush = CreateSolidBrush(0x78571E);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  if (m_background) m_background->Draw(dc, FindArea(kBackgroundArea), SRCCOPY, false);
  *result = 1;
  *handled = true;
}

void MainWindow::OnKeyDown(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (w_param == VK_F1) {
    ShowMainHelp();
  } else {
    OnDeveloperKey(static_cast<int>(w_param));
  }
}

// The cases are the virtual key codes of the letters V, L, R, P and S, each with its lower-case
// character code. The version box opens in any mode; the rest steers the replay of a recorded
// receiver file and needs the simulation.
void MainWindow::OnDeveloperKey(int key) {
  // `GetAsyncKeyState` is negative while a key is down, so V counts only without Ctrl.
  if ((key == 0x56 || key == 0x76) && GetAsyncKeyState(VK_CONTROL) >= 0) {
    VersionDlg().DoModal(m_record.Handle());
    return;
  }
  // A demo receiver is obtained from the server, so past this line `m_server` is set and the cases
  // use it without a test.
  if (!m_demo_receiver || !m_simulation) return;
  switch (key) {
    case 0x4C:
    case 0x6C: {
      WCHAR file[260] = {};
      OPENFILENAMEW request{};
      request.lStructSize = sizeof request;
      request.hwndOwner = m_record.Handle();
      // Pairs of description and pattern, each ended by a zero character, with one more zero
      // closing the list; the dialog reads on until it finds that.
      request.lpstrFilter = u"Textdateien (*.txt)\0*.txt\0Alle Dateien (*.*)\0*.*\0\0";
      request.lpstrFile = file;
      request.nMaxFile = 260;
      request.Flags = OFN_FILEMUSTEXIST;
      if (GetOpenFileNameW(&request)) {
        // Asked for anew after a file was chosen; cancelling the dialog leaves the running replay
        // as it is.
        m_demo_receiver = m_server->UseAlternativeGpsReceiver();
        if (m_demo_receiver) m_demo_receiver->OpenFile(file);
      }
      break;
    }
    case 0x52:
    case 0x72:
      RestartGps();
      break;
    case 0x50:
    case 0x70: {
      // The dialog starts at the present position, and a result other than 1 leaves the replay
      // where it is. The replay rate below works the same way.
      GpsSimulationDlg dialog(559, static_cast<long>(m_demo_receiver->Tell()));
      if (dialog.DoModal(m_record.Handle()) == 1) m_demo_receiver->Seek(static_cast<uint32_t>(dialog.Value()));
      break;
    }
    case 0x53:
    case 0x73: {
      GpsSimulationDlg dialog(558, static_cast<long>(m_demo_receiver->GetReplayRate()));
      if (dialog.DoModal(m_record.Handle()) == 1) m_demo_receiver->SetReplayRate(static_cast<float>(dialog.Value()));
      break;
    }
    default:
      break;
  }
}

// `keep` is compared by address and not used as an object; null hides whatever is open. Pages are
// hidden here, not destroyed: that happens in `OnReturnToMenu` or when their slot is filled again.
void MainWindow::HideAllExcept(const void* keep) {
  if (m_preferences && keep != m_preferences.get()) m_preferences->Hide();
  for (auto* controller : {m_navigation.get(), m_tour.get(), m_moving_map.get()}) {
    if (controller && controller != keep) controller->Hide(false);
  }
}

void MainWindow::OpenController(std::unique_ptr<MenuController>& slot,
                                const std::function<std::unique_ptr<MenuController>(const NavigationContext&)>&
                                    create) {
  HideAllExcept(nullptr);
  if (!create) return;
  // The new controller is built before the assignment destroys the one the slot held, so for a
  // moment both exist.
  slot = create(Context());
  if (slot) slot->Show();
}

void MainWindow::OpenPreferences() {
  HideAllExcept(nullptr);
  const auto& create = m_parts.show_presettings;
  if (!create) return;
  // The pages work on a fresh copy read from the ini files. Their changes count only when
  // `kReturnToMenu` arrives with the apply flag and `OnReturnToMenu` fetches them.
  m_preferences = create(LoadSettings(), this, m_record.Handle());
  if (m_preferences) m_preferences->Show();
}

void MainWindow::OpenDatasetList() {
  const auto& create = m_parts.create_dataset_list;
  if (!create) return;
  m_dataset_list = create(m_server);
  // The call returns when the page is closed. Meanwhile `m_dataset_list` stays set, which is how
  // `OnActivate` knows to pass an activation on to the page.
  if (m_dataset_list) RunPageModal(m_dataset_list->Page());
  m_dataset_list.reset();
  // The list's page has no owner to hand the activation back to when it hides: the menu takes it again, or its
  // keys and the controls' lookups would find no active window.
  if (IsWindowVisible(m_record.Handle())) SetActiveWindow(m_record.Handle());
}

void MainWindow::OnCommand(WPARAM w_param, LPARAM, LRESULT*, bool* handled) {
  WaitCursor cursor;
  const int id = LOWORD(w_param);
  // A button asks to hand the focus on. The order is a ring: from `kRealDataset` it goes to
  // `kRealPref`, from `kRealQuit` back to `kRealNavig`. Both buttons are invalidated so that the
  // old one loses its focus look and the new one gains it.
  if (HIWORD(w_param) == kFocusAdvance) {
    const int* at = std::find(std::begin(kFocusOrder), std::end(kFocusOrder), id);
    if (at == std::end(kFocusOrder)) return;
    const int next = at + 1 == std::end(kFocusOrder) ? kFocusOrder[0] : *(at + 1);
    PageWindow::InvalidateControl(m_record.Handle(), id);
    PageWindow::InvalidateControl(m_record.Handle(), next);
    SetFocus(GetDlgItem(m_record.Handle(), next));
    return;
  }
  switch (id) {
    case kRealNavig: {
      const std::u16string date = DatasetDate();
      if (UpdateNoticeDue(date)) {
        // The wait cursor is taken off before a box that waits for the user.
        cursor.Restore();
        // An answer other than 1 stores 0, and `UpdateNoticeDue` then stays false in later runs as
        // well. Navigation opens after either answer.
        if (OldMapDlg(1249, 1250).DoModal(m_record.Handle()) != 1) {
          IniWriteInt(u"Perix", u"NoticeForUpdate", 0, Tx());
        }
      }
      OpenController(m_navigation, m_parts.create_navigation_controller);
      break;
    }
    case kRealMap:
      OpenController(m_tour, m_parts.create_tour_controller);
      break;
    case kRealMovingMap:
      OpenController(m_moving_map, m_parts.create_moving_map_controller);
      break;
    case kRealDataset:
      cursor.Restore();
      OpenDatasetList();
      break;
    case kRealPref:
      OpenPreferences();
      break;
    case kRealHelp:
      ShowMainHelp();
      break;
    case kRealQuit:
      // The logbook's box waits for the user: not under the wait cursor.
      cursor.Restore();
      Quit();
      break;
    default:
      return;
  }
  *handled = true;
}

// Takes the description of the current dataset as its date. The empty text returned for a missing
// server, list or current dataset is too short for `MapIsOld`, so it leads to no notice.
std::u16string MainWindow::DatasetDate() const {
  if (!m_server) return std::u16string();
  server::MapDatasetListPtr list = m_server->GetDatasetList();
  if (!list) return std::u16string();
  for (const server::MapDatasetPtr& dataset : *list) {
    if (dataset && dataset->IsCurrent()) return dataset->GetDescription();
  }
  return std::u16string();
}

bool MainWindow::UpdateNoticeDue(const std::u16string& date) {
  if (TxInt(u"Perix", u"NoticeForUpdate", 1) == 0) return false;
  platform::DeviceSrand(GetTickCount());
  // The notice is left to chance so that it does not come up at each start of navigation. A draw
  // of 6553 gives k = 19 and passes, 6554 gives 20 and does not; for draws spread evenly over 0 to
  // 32767 that is about one in five.
  const int k = static_cast<int>(platform::DeviceRand() / 327.68);
  if (k + 1 > 20) return false;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return MapIsOld(date, now.wYear, now.wMonth, now.wDay);
}

void MainWindow::OnReturnToMenu(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (m_preferences) {
    // The low byte says whether the preferences are to be kept. They are fetched, saved and
    // applied before the reset below, as they live in the pages it destroys.
    if (w_param & 0xFF) {
      SetWorkerSuspended(true);
      const PreferenceSettings settings = m_preferences->GetSettings();
      SaveSettings(settings);
      ApplySettings(settings);
    }
    m_preferences.reset();
  }
  {
    WaitCursor cursor;
    m_navigation.reset();
    m_tour.reset();
    m_moving_map.reset();
  }
  EnableWindow(m_record.Handle(), TRUE);
  SetActiveWindow(m_record.Handle());
}

// Activation takes the task bar away and deactivation brings it back. The menu may be activated
// while something else is open on top of it, so the activation is passed on: first to a visible
// dataset list, then to the first open one of preferences, navigation, tour and moving map.
void MainWindow::OnActivate(WPARAM w_param, LPARAM, LRESULT*, bool* handled) {
  const WORD state = LOWORD(w_param);
  if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
    if (m_dataset_list && IsWindowVisible(m_dataset_list->Page().GetHwnd())) {
      HWND page = m_dataset_list->Page().GetHwnd();
      // The low word of 0x10001 is 1, WA_ACTIVE, so the page sees an ordinary activation.
      SendMessageW(page, WM_ACTIVATE, 0x10001, 0);
      SetForegroundWindow(page);
      *handled = true;
      return;
    }
    SetShellFullScreen(m_record.Handle(), false);
    if (m_preferences) {
      m_preferences->SelectPage(-1);
    } else if (m_navigation) {
      m_navigation->SwitchPage(-1, nullptr);
    } else if (m_tour) {
      m_tour->SwitchPage(-1, nullptr);
    } else if (m_moving_map) {
      m_moving_map->SwitchPage(-1, nullptr);
    }
    GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
    *handled = true;
  } else if (state == WA_INACTIVE) {
    // Also for the WA_INACTIVE the layer sends a destroyed active window: the task bar comes back after Quit.
    SetShellFullScreen(m_record.Handle(), true);
  }
}

// Registered hot keys take the arrow keys away from every window, so no WM_KEYDOWN comes for them.
// The open controllers are offered the key first; if it is not used, it is posted as a normal key
// press to the focus or active window. Posted messages do not set off the hot key again.
void MainWindow::OnHotKey(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  static constexpr int kKeys[] = {VK_UP, VK_LEFT, VK_DOWN, VK_RIGHT};
  // Keeps the table index within 0 to 3, identifier 1 being the first entry.
  if (w_param < 1 || w_param > 4) return;
  const int key = kKeys[w_param - 1];
  bool used = false;
  for (MenuController* controller : {m_navigation.get(), m_tour.get(), m_moving_map.get()}) {
    if (controller) used = controller->OnArrowKey(static_cast<WPARAM>(key));
  }
  if (used) return;
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (target) PostMessageW(target, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
}

// Preferences and navigation have help of their own; with neither open, the message is left
// unhandled.
void MainWindow::OnHelp(WPARAM, LPARAM, LRESULT*, bool*) {
  if (m_preferences) {
    m_preferences->ShowHelp();
  } else if (m_navigation) {
    m_navigation->ShowHelp();
  }
}

void MainWindow::OnFlushFileCache(WPARAM, LPARAM, LRESULT*, bool*) {
  if (!m_engine) return;
  FilePoolPtr pool = m_engine->GetFilePool();
  if (!pool) return;
  // Every page nobody holds goes. Shrinking the budget to 64 KB and back would keep the pages that fit in 64 KB.
  pool->Cache().Flush();
}

void MainWindow::OnShowMainHelp(WPARAM, LPARAM, LRESULT*, bool*) { ShowMainHelp(); }

void MainWindow::ShowMainHelp() {
  // One help viewer at a time: the previous one is ended before the new handle replaces it, or
  // that handle would be lost.
  EndProcess(m_help_process);
  std::u16string help;
  IniReadString(help, u"HelpFile", u"Path", Tx(), u"");
  m_help_process = StartProgram(u"Open", u"peghelp.exe", u"file:" + help);
}

// The handle is kept so that the next start or the destructor can end the converter; false means
// there is no process to show for the start.
bool MainWindow::StartLogbookConverter() {
  EndProcess(m_converter_process);
  m_converter_process = StartProgram(u"open", ConverterPath(), std::u16string());
  return m_converter_process != nullptr;
}

// Offers the logbook converter when a trip was recorded by hand, then closes the window whatever
// the outcome: there is no way back to the menu from here.
void MainWindow::Quit() {
  if (m_logbook_dirty) {
    const std::u16string logbook = LogbookFilePath(false);
    WIN32_FIND_DATAW found{};
    // The search serves as a test that the file exists; its handle has to be closed again when it
    // succeeds.
    HANDLE search = FindFirstFileW(logbook.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      MsgBox(1185, std::u16string(), u"TabulantInfo").DoModal(m_record.Handle());
    } else {
      FindClose(search);
      if (StartLogbookConverter()) {
        WCHAR folder[260] = {};
        SHGetSpecialFolderPath(m_record.Handle(), folder, 5, FALSE);
        // The converter keeps running while this box is open. Once the program goes on to its end,
        // the destructor ends it through `EndProcess`.
        MsgBox(1183, folder, u"TabulantInfo").DoModal(m_record.Handle());
      } else {
        MsgBox(1184, std::u16string(), u"TabulantInfo").DoModal(m_record.Handle());
      }
    }
  }
  CloseMainWindow();
}

void MainWindow::CloseMainWindow() {
  // The task bar comes back while the window still exists: once its record is unbound for the destruction, neither
  // the shell call (it needs a live window) nor the activation handler can reach it.
  SetShellFullScreen(m_record.Handle(), true);
  if (m_menu_bar) DestroyWindow(m_menu_bar);
  m_menu_bar = nullptr;
  // Cleared before the window is destroyed, so that `OnGpsState`, which runs on another thread,
  // stops posting to it.
  m_state_target.store(nullptr);
  m_record.Destroy();
  PostQuitMessage(0);
}

// The logbook timer keeps running, the stop timer fires once: it is killed after its first
// message, even when there is no server to stop.
void MainWindow::OnTimer(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (w_param == kLogbookTimer) {
    if (m_logbook) m_logbook->OnTimer(m_record.Handle(), m_position.Read());
  } else if (w_param == kStopNavigationTimer) {
    if (m_server) m_server->StopNavigation();
    KillTimer(m_record.Handle(), kStopNavigationTimer);
  }
}

void MainWindow::OnServerPosition(const GpsData* position) {
  if (!position) return;
  // Copied at once, because the pointer belongs to the sender; pages and logbook read this copy
  // later.
  m_position.Write(*position);
  GpsStatus::Instance().Update(position->fix.Reading());
  // Points are recorded only for a valid reading in motion, so a standing car adds none, and they
  // are taken from the matched position, not the raw one.
  if (position->fix.hdop >= 0 && m_logbook && m_logbook->Recording() && position->speed >= 2) {
    m_logbook->RecordPoint(position->matched.x, position->matched.y);
  }
}

// Reports "no data" to the status but leaves `m_position` alone, so a logbook event without
// reception still gets the last known position.
void MainWindow::OnReceiverNoFix() {
  GpsReading empty;
  empty.hdop = kHdopNoData;
  GpsStatus::Instance().Update(empty);
}

void MainWindow::OnGpsState(int state) {
  // The dispatch thread: the button changes on the user-interface thread.
  if (HWND window = m_state_target.load()) PostMessageW(window, kGpsStateChanged, static_cast<WPARAM>(state), 0);
}

void MainWindow::OnGpsStateChanged(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  // The moving map needs a fix, and its pages: without its part the button stays off.
  const bool available = m_parts.create_moving_map_controller != nullptr;
  // State 2 is a fix; 0 (no data) and 1 (no fix) turn the button off again.
  EnableControl(kRealMovingMap, available && static_cast<int>(w_param) >= 2);
}

void MainWindow::OnShowPictureProblems(WPARAM, LPARAM, LRESULT*, bool*) {
  const std::vector<std::u16string> problems = TakePictureProblems();
  if (problems.empty()) return;
  std::u16string text = u"Damaged program data:";
  for (const std::u16string& problem : problems) text += u"\n" + problem;
  MessageBoxW(m_record.Handle(), text.c_str(), u"Error", MB_ICONHAND | MB_OK);
}

// Posted rather than sent, so the page that calls this can return before `OnReturnToMenu` destroys
// it.
void MainWindow::PostBusyState(bool apply) {
  PostMessageW(m_record.Handle(), kReturnToMenu, apply ? 1 : 0, 0);
}

void MainWindow::RecordLogbookEvent(int32_t kind, int32_t value1, int32_t value2, bool quiet) {
  if (!m_logbook) return;
  // `Recording()` is asked before the event is passed on, so the event that ends a trip still
  // marks the logbook and `Quit` offers the converter. Quiet events, such as those of the script
  // command, leave the mark alone.
  if (!quiet && m_logbook->Recording()) m_logbook_dirty = true;
  m_logbook->RecordEvent(m_record.Handle(), m_position.Read(), kind, value1, value2);
}

void MainWindow::SetWorkerSuspended(bool suspend) {
  // The worker has no work of its own: only the flag is kept.
  m_worker_suspended = suspend;
}

// Goes back from the replay to the real receiver: the alternative one has to be dropped before the
// port is searched, starting from the stored port number.
void MainWindow::RestartGps() {
  if (!m_server) return;
  WaitCursor cursor;
  m_server->DropAlternativeGpsReceiver();
  m_server->DetectGpsPort(static_cast<int16_t>(m_com_port));
}

// Reads each value afresh, with a default for each missing key, so a new or partial ini file works
// too. Any number other than 0 counts as true. The baud rate comes from a second file, in the
// section that file names.
PreferenceSettings MainWindow::LoadSettings() {
  PreferenceSettings s;
  const std::u16string tx = Tx();
  auto flag = [&tx](const char16_t* key, bool fallback) {
    return IniReadInt(u"Preferences", key, tx, fallback ? 1 : 0) != 0;
  };
  s.arrow_mode = flag(u"ArrowMode", false);
  s.show_last_map = flag(u"ShowLastMap", true);
  s.show_poi_in_map_mode = flag(u"ShowPoiInMapMode", true);
  s.show_poi_in_navig_mode = flag(u"ShowPoiInNavigMode", true);
  s.always_north = flag(u"AlwaysNorth", false);
  s.street_disp = flag(u"StreetDisp", false);
  s.volume = IniReadInt(u"Preferences", u"VolValue", tx, -1);
  s.tmc_receiver = flag(u"TMCReceiver", true);
  s.com_port = IniReadInt(u"Preferences", u"COMPORT", tx, 1);
  s.baud_rate = IniReadInt(SpgpsDefaultsSection(), u"Baud Rate", SpgpsIniPath(), 4800);
  s.distance_unit_kilometres = flag(u"DistanceUnitKilometres", true);
  s.time_format_12h = flag(u"TimeFormat12h", false);
  s.drive_through = flag(u"DriveThrough", false);
  s.radio_muting = flag(u"RadioMuting", false);
  return s;
}

void MainWindow::SaveSettings(const PreferenceSettings& s) {
  // One rewrite per file: a program ended in the middle leaves each file old or new, never a mix.
  auto flag = [](bool value) { return std::u16string(value ? u"1" : u"0"); };
  // Digits and the minus sign are ASCII, so widening character by character gives correct UTF-16.
  auto number = [](int32_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
  };
  // Keys and section must match those in `LoadSettings`: a key spelled differently here would be
  // saved but come back as its default.
  const std::vector<IniEntry> entries = {
      {u"Preferences", u"ArrowMode", flag(s.arrow_mode)},
      {u"Preferences", u"ShowLastMap", flag(s.show_last_map)},
      {u"Preferences", u"ShowPoiInMapMode", flag(s.show_poi_in_map_mode)},
      {u"Preferences", u"ShowPoiInNavigMode", flag(s.show_poi_in_navig_mode)},
      {u"Preferences", u"AlwaysNorth", flag(s.always_north)},
      {u"Preferences", u"StreetDisp", flag(s.street_disp)},
      {u"Preferences", u"VolValue", number(s.volume)},
      {u"Preferences", u"TMCReceiver", flag(s.tmc_receiver)},
      {u"Preferences", u"COMPORT", number(s.com_port)},
      {u"Preferences", u"DistanceUnitKilometres", flag(s.distance_unit_kilometres)},
      {u"Preferences", u"TimeFormat12h", flag(s.time_format_12h)},
      {u"Preferences", u"DriveThrough", flag(s.drive_through)},
      {u"Preferences", u"RadioMuting", flag(s.radio_muting)},
  };
  IniWriteKeys(Tx(), entries);
  IniWriteKeys(SpgpsIniPath(), {{SpgpsDefaultsSection(), u"Baud Rate", number(s.baud_rate)}});
}

// Called once while the menu is created and again when preferences are kept. Port and volume are
// stored even without a server; the volume is not sent to the device here, `CreateMainMenu` does
// that after its call.
void MainWindow::ApplySettings(const PreferenceSettings& s) {
  m_com_port = s.com_port;
  m_volume = s.volume;
  if (!m_server) return;
  if (m_simulation) {
    CountedLockGuard guard(m_lock);
    StartReceiverDriver(true);
  } else {
    WaitCursor cursor;
    m_server->DropAlternativeGpsReceiver();
    m_server->DetectGpsPort(static_cast<int16_t>(m_com_port));
  }
  Onboard::GuidanceSettingsRecord guidance;
  guidance.mode = 0;
  guidance.language = GuidanceLanguage(m_server->GetLanguage());
  // The setting asks for kilometres and the record for miles, hence the reversal.
  guidance.miles = s.distance_unit_kilometres ? 0 : 1;
  guidance.radio_muting = s.radio_muting ? 1 : 0;
  m_server->SetGuidanceSettings(&guidance);
  char line[96];
  std::snprintf(line, sizeof line, "guidance settings: language %d miles %d muting %d", guidance.language,
                guidance.miles, guidance.radio_muting);
  OutputDebugStringA(line);
}

// Needs a server, which `ApplySettings` has checked. In simulation the driver gets port 0 and the
// fixed frequency 875; otherwise the stored port and the last frequency, raised to 875 if it is
// lower or missing.
bool MainWindow::StartReceiverDriver(bool simulation) {
  m_demo_receiver = m_server->UseAlternativeGpsReceiver();
  const bool auto_log = IniReadInt(u"GPS", u"AutoLog", NavServerIniPath(), 0) == 1;
  int port = 0;
  int frequency = 875;
  if (!simulation) {
    port = m_com_port;
    frequency = std::max(TxInt(u"Preferences", u"LastKnownTMCFreq", 875), 875);
  }
  // On failure `m_demo_receiver` stays set but is not tied to the driver, and no log is opened.
  if (!m_driver || !m_driver->Init(port, 38400, auto_log, frequency)) return false;
  if (m_demo_receiver) {
    // Done after `Init` has succeeded, so the receiver is attached to a driver that is already set
    // up. The log is opened only when AutoLog is 1, the same flag the driver was given.
    m_demo_receiver->UseDriver();
    m_demo_receiver->SetReplayRate(6.0f);
    if (auto_log) m_demo_receiver->OpenLog(GpsComponent::GpsLogPath());
  }
  return true;
}
