// bin/uishot: one dialog or window of the handheld program on a device, shown over a page of section Screen as the
// program would show it, saved as PNG when idle, then answered; prints how it ended. Demo and review tooling: the
// language bundle and screen description are loaded as the program loads them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handheld/app/app.h"
#include "handheld/app/program_options.h"
#include "handheld/app/splash_window.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/gps_reading.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/toolkit/custom_controls.h"
#include "handheld/toolkit/gps_simulation_dlg.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/info_window.h"
#include "handheld/toolkit/message_dialogs.h"
#include "handheld/toolkit/page_window.h"
#include "handheld/toolkit/progress_dlg.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/controls/message_box.h"
#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/module.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"
#include "tools/common/command_line.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: uishot --device ROOT --out FILE.png [--language 1|2] [--answer ID]... [--script FILE]\n"
    "              [--fake-clock MS] WHAT\n"
    "WHAT is one of:\n"
    "  --dialog NAME [ARG]...   a message dialog by its section name with its constructor's arguments:\n"
    "                           DestSavedMsgBox, NoDatasetsMsgBox, StopNavigDlg 0|1, DestNotFoundMsgBox ID TEXT 0|1,\n"
    "                           DestReachedDlg, YesNoDlg ID, VersionDlg, MsgBox ID [TEXT SECTION], OldMapDlg BIG SMALL,\n"
    "                           ValueDlg1 0|1 ID TEXT | ValueDlg1 ID TEXT SECTION, StopLogDlg [ID],\n"
    "                           StreetBlockDlg ID VALUE, NavWithoutGPSDlg, GpsSimulationDlg ID VALUE,\n"
    "                           GpsDlg [--fix LON,LAT,SATS,HDOP,UTC]\n"
    "  --progress P[,P...] [--phases N] [--from TEXT --to TEXT]   the progress dialog after these reports\n"
    "  --splash                 the splash window\n"
    "  --info TEXT --at X,Y     the info window with TEXT at X,Y of the page\n"
    "  --controls               a sample page of every control\n"
    "  --device ROOT   a device made by mkdevice; its NavServer.ini language unless --language is given\n"
    "  --out           the screen when the dialog is shown and idle\n"
    "  --answer        the command the dialog is ended with (repeatable; default 1 for dialogs)\n"
    "  --script        script commands run inside the dialog before the screen is saved\n"
    "  --fake-clock    the layer's fake clock from MS\n"
    "Prints \"result CODE [RESULT] [TEXT]\": EndDialog's code, the dialog's result field and its text or value.\n";

// Empty strings and lists, a language of 0 and an absent fake_clock stand for options that were
// not given; main tests these rather than separate flags. what holds the option name without its
// dashes, and what_args[0] is the dialog name or the info text.
struct Options {
  std::string device;
  std::string out;
  int language = 0;
  std::vector<int> answers;
  std::string script;
  std::optional<uint64_t> fake_clock;
  std::string what;  // dialog, progress, splash, info, controls
  std::vector<std::string> what_args;
  std::string fix;
  std::vector<int> percents;
  int phases = 1;
  std::string from, to;
  std::string info_at;
};

// Accepts text only if strtoll consumes it to the end, so "12x" fails. A number too large for long
// long comes back clamped and then fails the range test, as the callers pass narrower limits.
// value may be overwritten even when the result is false.
bool ParseInt(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return *end == '\0' && value >= low && value <= high;
}

// Returns an empty string on success and otherwise the message that main hands to UsageError.
// Options may come in any order, so the checks for required ones wait until the loop is done.
std::string Parse(const std::vector<std::string>& args, Options& o) {
  // Steps i onto the following argument and returns it, or null at the end of the list. The
  // argument is taken whatever it looks like, which lets values such as -5,10 through.
  auto need = [&](size_t& i) -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const std::string* v = nullptr;
    long long n = 0;
    auto value = [&]() -> bool { return (v = need(i)) != nullptr; };
    if (a == "--device") {
      if (!value()) return "--device needs ROOT";
      o.device = *v;
    } else if (a == "--out") {
      if (!value()) return "--out needs FILE.png";
      o.out = *v;
    } else if (a == "--language") {
      if (!value() || !ParseInt(*v, 1, 2, n)) return "--language takes 1 or 2";
      o.language = static_cast<int>(n);
    } else if (a == "--answer") {
      if (!value() || !ParseInt(*v, 0, 65535, n)) return "--answer takes a command id 0 to 65535";
      o.answers.push_back(static_cast<int>(n));
    } else if (a == "--script") {
      if (!value()) return "--script needs FILE";
      o.script = *v;
    } else if (a == "--fake-clock") {
      if (!value() || !ParseInt(*v, 0, 1LL << 52, n)) return "--fake-clock takes milliseconds";
      o.fake_clock = static_cast<uint64_t>(n);
    } else if (a == "--fix") {
      if (!value()) return "--fix needs LON,LAT,SATS,HDOP,UTC";
      o.fix = *v;
    } else if (a == "--phases") {
      if (!value() || !ParseInt(*v, 1, 100, n)) return "--phases takes 1 to 100";
      o.phases = static_cast<int>(n);
    } else if (a == "--from" || a == "--to") {
      if (!value()) return a + " needs TEXT";
      (a == "--from" ? o.from : o.to) = *v;
    } else if (a == "--at") {
      if (!value()) return "--at needs X,Y";
      o.info_at = *v;
    } else if (a == "--dialog" || a == "--progress" || a == "--splash" || a == "--info" || a == "--controls") {
      // what is set by the first of these options, so a second one is refused, even the same one
      // again.
      if (!o.what.empty()) return "give one of --dialog, --progress, --splash, --info and --controls";
      o.what = a.substr(2);
      if (a == "--progress") {
        if (!value()) return "--progress needs P[,P...]";
        size_t start = 0;
        // Splits at commas: for "10,50" the pieces start at 0 and 3, and start then becomes 6,
        // past the size of 5. The <= lets an empty last piece be seen, so "10," is refused by
        // ParseInt instead of being read as one value.
        while (start <= v->size()) {
          const size_t comma = std::min(v->find(',', start), v->size());
          if (!ParseInt(v->substr(start, comma - start), 0, 100, n)) return "--progress takes percents 0 to 100";
          o.percents.push_back(static_cast<int>(n));
          start = comma + 1;
        }
      } else if (a == "--info") {
        if (!value()) return "--info needs TEXT";
        o.what_args.push_back(*v);
      } else if (a == "--dialog") {
        if (!value()) return "--dialog needs NAME";
        // The name goes in first, then everything up to the next argument that starts with two
        // dashes. A single dash does not stop the loop, so negative numbers can be dialog
        // arguments.
        o.what_args.push_back(*v);
        while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) o.what_args.push_back(args[++i]);
      }
    } else {
      return "unknown option " + a;
    }
  }
  if (o.device.empty() || o.out.empty()) return "--device and --out are required";
  if (o.what.empty()) return "say what to show: --dialog, --progress, --splash, --info or --controls";
  if (o.what == "info" && o.info_at.empty()) return "--info needs --at X,Y";
  return std::string();
}

std::u16string Wide(const std::string& text) { return platform::Utf8ToUtf16(text); }
std::string Narrow(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// The page the program would show under the dialog: section Screen with its background.
class ScreenPage : public PageWindow {
 public:
  ScreenPage() : PageWindow(u"Screen") {}
  int GetTitleId() const override { return 470; }
};

// What a shown thing reports: EndDialog's code, then the result field and text when it has them.
struct Outcome {
  // A field left absent is skipped when main prints, so a text without a result comes straight
  // after the code, as in "result 1 12.5".
  explicit Outcome(long long code_value = 0, std::optional<long long> result_value = std::nullopt,
                   std::optional<std::string> text_value = std::nullopt)
      : code(code_value), result(result_value), text(std::move(text_value)) {}
  long long code;
  std::optional<long long> result;
  std::optional<std::string> text;
};

// A message dialog by section name; empty with `error` set when the name or arguments do not fit.
std::function<Outcome(HWND)> MakeDialog(const std::vector<std::string>& args, const std::string& fix,
                                        std::string& error) {
  // Parse has stored the name in args[0], so count leaves it out and args[1] to args[count] are
  // the dialog's own arguments, numbered from 1 as in the messages.
  const std::string name = args[0];
  const size_t count = args.size() - 1;
  // Reads one argument by its number from 1, or sets error and returns false. It checks the index
  // against count first, so it can be asked for an argument that was not given.
  auto integer = [&](size_t index, long long& value) {
    if (index > count || !ParseInt(args[index], INT32_MIN, INT32_MAX, value)) {
      error = name + ": argument " + std::to_string(index) + " must be a whole number";
      return false;
    }
    return true;
  };
  // Checks the argument count, both limits included. In the conditions below it stands before
  // integer, so a wrong count is reported ahead of a badly formed number.
  auto arity = [&](size_t low, size_t high) {
    if (count < low || count > high) {
      error = name + " takes " + std::to_string(low) + (low == high ? "" : " to " + std::to_string(high)) +
              " arguments";
      return false;
    }
    return true;
  };
  long long a = 0, b = 0, c = 0;
  // The name is compared first in each condition, so arity and integer run, and set error, for the
  // matching dialog alone. When one of them fails, control falls past the other names to the end,
  // where that error is kept.
  if (name == "DestSavedMsgBox" && arity(0, 0)) {
    return [](HWND owner) { return Outcome{DestSavedMsgBox().DoModal(owner)}; };
  }
  if (name == "NoDatasetsMsgBox" && arity(0, 0)) {
    return [](HWND owner) { return Outcome{NoDatasetsMsgBox().DoModal(owner)}; };
  }
  if (name == "StopNavigDlg" && arity(1, 1) && integer(1, a)) {
    // The dialog is built when the returned function is called, after MakeDialog has gone, so its
    // arguments are captured by value. The dialog is a named local because its result field is
    // read after DoModal returns.
    return [a](HWND owner) {
      StopNavigDlg dialog(a != 0);
      const long long code = dialog.DoModal(owner);
      return Outcome{code, dialog.Result()};
    };
  }
  if (name == "DestNotFoundMsgBox" && arity(3, 3) && integer(1, a) && integer(3, b)) {
    const std::u16string text = Wide(args[2]);
    return [a, b, text](HWND owner) {
      DestNotFoundMsgBox dialog(static_cast<int32_t>(a), text, b != 0);
      const long long code = dialog.DoModal(owner);
      return Outcome{code, dialog.Result()};
    };
  }
  if (name == "DestReachedDlg" && arity(0, 0)) {
    return [](HWND owner) {
      DestReachedDlg dialog;
      const long long code = dialog.DoModal(owner);
      return Outcome{code, dialog.Result()};
    };
  }
  if (name == "YesNoDlg" && arity(1, 1) && integer(1, a)) {
    return [a](HWND owner) { return Outcome{YesNoDlg(static_cast<int32_t>(a)).DoModal(owner)}; };
  }
  if (name == "VersionDlg" && arity(0, 0)) {
    return [](HWND owner) { return Outcome{VersionDlg().DoModal(owner)}; };
  }
  if (name == "MsgBox" && (count == 1 || count == 3) && integer(1, a)) {
    if (count == 1) return [a](HWND owner) { return Outcome{MsgBox(static_cast<int32_t>(a)).DoModal(owner)}; };
    const std::u16string text = Wide(args[2]), section = Wide(args[3]);
    return [a, text, section](HWND owner) {
      return Outcome{MsgBox(static_cast<int32_t>(a), text, section).DoModal(owner)};
    };
  }
  if (name == "OldMapDlg" && arity(2, 2) && integer(1, a) && integer(2, b)) {
    return [a, b](HWND owner) {
      return Outcome{OldMapDlg(static_cast<int32_t>(a), static_cast<int32_t>(b)).DoModal(owner)};
    };
  }
  if (name == "ValueDlg1" && arity(3, 3)) {
    long long flag = 0;
    // Both forms take three arguments, so their content decides. "0 585 Hello" has a flag of 0 or
    // 1 followed by a number and takes this form; "585 Hello Screen" fails the flag test and "1
    // Hello Screen" fails the number test, so both go on to the form below.
    if (ParseInt(args[1], 0, 1, flag) && ParseInt(args[2], INT32_MIN, INT32_MAX, a)) {
      const std::u16string text = Wide(args[3]);
      return [flag, a, text](HWND owner) {
        ValueDlg1 dialog(flag != 0, static_cast<int32_t>(a), text);
        const long long code = dialog.DoModal(owner);
        return Outcome{code, dialog.Result(), Narrow(dialog.Text())};
      };
    }
    // Reads the first argument again as the id, since the attempt above may have put the second
    // one's value into a. On failure integer has already set error, so an empty function can be
    // returned.
    if (!integer(1, a)) return {};
    const std::u16string text = Wide(args[2]), section = Wide(args[3]);
    return [a, text, section](HWND owner) {
      ValueDlg1 dialog(static_cast<int32_t>(a), text, section);
      const long long code = dialog.DoModal(owner);
      return Outcome{code, dialog.Result(), Narrow(dialog.Text())};
    };
  }
  if (name == "StopLogDlg" && arity(0, 1)) {
    if (count == 1 && !integer(1, a)) return {};
    return [count, a](HWND owner) {
      // The two constructors are chosen at run time, so the dialog is held by pointer. The number
      // is passed only when it was given; count is captured to tell a missing argument from an id
      // of 0.
      std::unique_ptr<StopLogDlg> dialog =
          count == 1 ? std::make_unique<StopLogDlg>(static_cast<int32_t>(a)) : std::make_unique<StopLogDlg>();
      const long long code = dialog->DoModal(owner);
      return Outcome{code, dialog->Result()};
    };
  }
  if (name == "StreetBlockDlg" && arity(2, 2) && integer(1, a)) {
    const float value = std::strtof(args[2].c_str(), nullptr);
    return [a, value](HWND owner) {
      StreetBlockDlg dialog(static_cast<int32_t>(a), value);
      const long long code = dialog.DoModal(owner);
      char text[32];
      // The value is reported as text with one decimal, 12.34 as "12.3", and the result field
      // stays absent.
      std::snprintf(text, sizeof text, "%.1f", dialog.Value());
      return Outcome{code, std::nullopt, std::string(text)};
    };
  }
  if (name == "NavWithoutGPSDlg" && arity(0, 0)) {
    return [](HWND owner) {
      NavWithoutGPSDlg dialog;
      const long long code = dialog.DoModal(owner);
      return Outcome{code, dialog.Result()};
    };
  }
  if (name == "GpsSimulationDlg" && arity(2, 2) && integer(1, a) && integer(2, b)) {
    return [a, b](HWND owner) {
      GpsSimulationDlg dialog(static_cast<int32_t>(a), static_cast<long>(b));
      const long long code = dialog.DoModal(owner);
      return Outcome{code, std::nullopt, std::to_string(dialog.Value())};
    };
  }
  if (name == "GpsDlg" && arity(0, 0)) {
    GpsReading record;
    if (!fix.empty()) {
      double lon = 0, lat = 0, hdop = 0;
      long long sats = 0, utc = 0;
      // tail detects anything after the fifth number. "13.4,52.5,7,1.2,1000" converts five items
      // and passes, the same text with an x at the end converts six, and a missing number gives
      // fewer than five.
      char tail = 0;
      if (std::sscanf(fix.c_str(), "%lf,%lf,%lld,%lf,%lld%c", &lon, &lat, &sats, &hdop, &utc, &tail) != 5 ||
          sats < 0 || sats > 99 || utc < 0 || utc > UINT32_MAX || lon < -180 || lon > 180 || lat < -90 || lat > 90) {
        error = "--fix takes LON,LAT,SATS,HDOP,UTC (degrees, 0-99 satellites, HDOP, seconds since 1970)";
        return {};
      }
      // The range checks above make the integer casts fit: satellites are at most 99 and the time
      // at most UINT32_MAX. Without --fix none of this runs and the dialog gets a default
      // GpsReading.
      record.longitude = static_cast<float>(lon);
      record.latitude = static_cast<float>(lat);
      record.satellites = static_cast<uint16_t>(sats);
      record.hdop = static_cast<float>(hdop);
      record.utc_time = static_cast<uint32_t>(utc);
    }
    return [record](HWND owner) {
      GpsDlg dialog;
      // The reading has to be set before DoModal, which does not return until the dialog has
      // ended.
      dialog.SetData(record);
      return Outcome{dialog.DoModal(owner)};
    };
  }
  (void)c;
  // An error set by arity or integer is more exact and is kept; the general message is for a name
  // that matched nothing.
  if (error.empty()) error = "no message dialog named " + name;
  return {};
}

// A sample of every control the pages are built from, on the main menu's page: picture buttons (one disabled), the
// six text-face kinds, a static, an edit, a combo box with a choice made, a list longer than its rows with a
// selection, the GPS indicator and the logo. Captions come from the language bundle.
class ControlsSample {
 public:
  // Builds the whole sample in one go and counts in m_count the windows that were really created.
  // The page must already have its window, as the controls become its children.
  explicit ControlsSample(ScreenPage& page) : m_page(page) {
    HWND parent = page.GetHwnd();
    const HINSTANCE bundle = ResourceInstance();
    // The indicator and the logo take their places from the page's layout; the rest is placed here.
    if (page.CreateGpsIndicator()) ++m_count;
    if (page.CreateLogoBox()) ++m_count;
    page.Rescale(240, 320);
    Button(std::make_unique<BitmapButton>(bundle, WORD{585}, false, true), RECT{10, 40, 116, 84}, 585);
    HWND disabled = Button(std::make_unique<BitmapButton>(bundle, WORD{420}, false, true, WORD{423}),
                           RECT{124, 40, 230, 84}, 420);
    EnableWindow(disabled, FALSE);
    // Text faces: kinds 1, 2, 3 in the first row, 5 (a radio, toggled on), 7 and 8 in the second.
    const int kinds[6] = {1, 2, 3, 5, 7, 8};
    const WORD captions[6] = {1252, 320, 535, 538, 539, 1068};
    for (int i = 0; i < 6; ++i) {
      // Three columns 76 apart, each button 72 wide, in two rows. For i = 4 the remainder is 1, so
      // x is 84 and y is 118, and the button covers 84 to 156 across and 118 to 142 down.
      const LONG x = 8 + (i % 3) * 76, y = i < 3 ? 90 : 118;
      HWND button = Button(std::make_unique<BitmapButton>(bundle, captions[i], kinds[i]), RECT{x, y, x + 72, y + 24},
                           captions[i]);
      if (kinds[i] == 5) SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
    }
    // From here each control is filled through its window handle before Place, because std::move
    // leaves the local pointer null.
    auto label = std::make_unique<StaticControl>(parent, 700, 0x78571E, 0xC3B08B, 0);
    SetWindowTextW(label->GetHwnd(), LoadResourceString(569, 64).c_str());
    Place(std::move(label), RECT{8, 148, 232, 164});
    auto edit = std::make_unique<EditControl>(parent, 701, 0x78571E, ES_AUTOHSCROLL);
    SetWindowTextW(edit->GetHwnd(), LoadResourceString(1, 64).c_str());
    Place(std::move(edit), RECT{8, 168, 232, 185});
    auto combo = std::make_unique<ComboBoxControl>(parent, 702, 0x78571E, 0);
    for (WORD id : {420, 430, 440}) {
      // The temporary string lives until SendMessageW has returned, so its pointer is valid while
      // the message is handled.
      SendMessageW(combo->GetHwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadResourceString(id, 64).c_str()));
    }
    // Selections count from 0, so this picks the second entry, string 430; the list further down
    // selects its third, string 440.
    SendMessageW(combo->GetHwnd(), CB_SETCURSEL, 1, 0);
    Place(std::move(combo), RECT{8, 190, 232, 206});
    auto list = std::make_unique<ListBoxControl>(parent, 703, 0x78571E, 0);
    for (WORD id : {420, 430, 440, 450, 460, 470, 585, 1102}) {
      SendMessageW(list->GetHwnd(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadResourceString(id, 64).c_str()));
    }
    SendMessageW(list->GetHwnd(), LB_SETCURSEL, 2, 0);
    Place(std::move(list), RECT{8, 212, 232, 284});
    page.ShowOverlays(true);
    // Marks the whole page for repainting, background included. The painting itself comes later,
    // when the page's messages are handled.
    InvalidateRect(parent, nullptr, TRUE);
  }
  ControlsSample(const ControlsSample&) = delete;
  ControlsSample& operator=(const ControlsSample&) = delete;
  ~ControlsSample() {
    // Controls go before the page they subclass.
    m_controls.clear();
    m_buttons.clear();
  }
  // main reports this as the result code, so a control whose window could not be created shows up
  // as a lower number.
  int Count() const { return m_count; }

 private:
  // Takes ownership of the button and creates its window, returning null if that fails. The object
  // is kept in either case, but only a created window is counted.
  HWND Button(std::unique_ptr<BitmapButton> button, const RECT& rect, int id) {
    const std::u16string caption = LoadResourceString(static_cast<unsigned>(id), 64);
    HWND window = button->Create(m_page.GetHwnd(), rect, id, caption.c_str(), WS_TABSTOP);
    if (window) {
      // A RECT holds edges while MoveWindow wants width and height: {10, 40, 116, 84} becomes 106
      // by 44.
      MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
      SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(m_page.ButtonFont()), TRUE);
      ++m_count;
    }
    m_buttons.push_back(std::move(button));
    return window;
  }
  // Counterpart of Button for controls that already have their window when they arrive, so it only
  // positions and shows it and sets the font. A control without a window is kept but not counted.
  void Place(std::unique_ptr<CustomControl> control, const RECT& rect) {
    HWND window = control->GetHwnd();
    if (window) {
      MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
      SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(m_page.ControlFont()), TRUE);
      ShowWindow(window, SW_SHOW);
      ++m_count;
    }
    m_controls.push_back(std::move(control));
  }

  // A reference, so the page must outlive the sample. In main the page is declared in the
  // enclosing block and the sample in an inner one.
  ScreenPage& m_page;
  std::vector<std::unique_ptr<BitmapButton>> m_buttons;
  std::vector<std::unique_ptr<CustomControl>> m_controls;
  int m_count = 0;
};

// Everything the program loads before its first window: the bundle of the language and the screen description.
bool LoadLanguage(std::string& error) {
  const int language = IniReadInt(u"Properties", u"Language", NavServerIniPath(), 0);
  // Tries the bundle of the configured language first and then the one with code Ger; the first
  // that loads wins. If Language is missing from the ini file, code 0 is looked up.
  for (const char16_t* code : {LanguageCode(language), u"Ger"}) {
    if (HINSTANCE bundle = LoadLibraryW((std::u16string(u"Lang") + code + u"CE.dll").c_str())) {
      // The library stays loaded while windows take their strings and pictures from it; main frees
      // it at the end through ResourceInstance.
      SetResourceInstance(bundle);
      LoadIniCache(ScreenDescriptionFile());
      return true;
    }
  }
  error = "no language bundle in the device's program folder";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("uishot", kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  // A value here means the run is already over, and it becomes the exit code.
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  Options options;
  if (const std::string error = Parse(args, options); !error.empty()) return tool.UsageError(error);

  // Another language than the device's is shown from a copy of its program folder whose NavServer.ini names it:
  // the device itself is never written.
  std::string root = options.device;
  // Beside the picture, removed at the end: "<out>.uishot-device".
  const std::string scratch = options.out + ".uishot-device";
  // Passing this to the filesystem calls makes them report errors here instead of throwing. Each
  // call overwrites it, so it has to be tested right after the call that matters.
  std::error_code failed;
  if (options.language != 0) {
    const fs::path program = fs::path(options.device) / "Travonix";
    if (!fs::is_directory(program)) return tool.UsageError("no device at " + options.device);
    // Clears what an earlier run may have left. fs::copy is used without an overwrite option, so a
    // file already in place would make it fail.
    fs::remove_all(scratch, failed);
    root = scratch;
    fs::create_directories(root + "/Windows", failed);
    fs::create_directories(root + "/Travonix", failed);
    for (const fs::directory_entry& entry : fs::directory_iterator(program, failed)) {
      // Only an entry of this name directly in the program folder is left out; the recursive copy
      // does not look at names further down.
      if (entry.path().filename() == "sound") continue;
      fs::copy(entry.path(), root + "/Travonix/" + entry.path().filename().string(),
               fs::copy_options::recursive, failed);
      if (failed) return tool.Failure("cannot copy " + entry.path().string());
    }
  }
  // Comes before the first use of NavServerIniPath, which takes no root and so depends on the
  // device chosen here. With --language that is the copy, and the write below lands there, where
  // LoadLanguage reads the same key.
  if (const std::string failure = ApplyDevice(root); !failure.empty()) return tool.UsageError(failure);
  if (options.language != 0 &&
      !IniWriteInt(u"Properties", u"Language", options.language, NavServerIniPath())) {
    return tool.Failure("cannot set the language in the copy of the device");
  }
  if (options.fake_clock) {
    // File times count steps of 100 nanoseconds from 1601, and this is 1970 on that scale. One
    // millisecond is 10000 steps, so --fake-clock 1000 adds 10000000 to it.
    constexpr uint64_t kUnixEpochFileTime = 116444736000000000ULL;
    platform::SetClock(std::make_shared<platform::FakeClock>(*options.fake_clock,
                                                             kUnixEpochFileTime + *options.fake_clock * 10000, 0));
  }
  // Both settings are made before StartHost, so the host starts without a display and with the
  // chosen layout.
  platform::SetSetting("host", "headless");
  platform::SetSetting("host.layout", "screen");
  platform::StartHost();
  platform::InstallMessageBoxDialogs();
  // Becomes 1 when the script reports a failure. The block below closes before the final StopHost,
  // so the page and the driver are destroyed while the host is still running.
  int code = 0;
  {
    std::string error;
    if (!LoadLanguage(error)) {
      // Once the host has been started, each early return in main stops it first.
      platform::StopHost();
      return tool.Failure(error);
    }
    ScreenPage page;
    ShowPage(page, true);
    HWND owner = page.GetHwnd();

    std::string script;
    if (!options.script.empty()) {
      std::FILE* file = std::fopen(options.script.c_str(), "rb");
      if (!file) {
        platform::StopHost();
        return tool.Failure("cannot read " + options.script);
      }
      char buffer[4096];
      size_t got = 0;
      while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) script.append(buffer, got);
      std::fclose(file);
      // Keeps a last line without a line break apart from the commands appended next; a script
      // ending in "idle" would otherwise run into "idleidle".
      if (!script.empty() && script.back() != '\n') script += '\n';
    }
    // The order matters: the user's commands, then idle so that pending work is done, then the
    // picture, and the answers last because they may close the dialog. With --dialog VersionDlg
    // --out a.png the script is "idle", "screenshot a.png", "answer 1".
    script += "idle\nscreenshot " + options.out + "\n";
    std::vector<int> answers = options.answers;
    // A modal dialog needs an answer for DoModal to return, so one is supplied if none was given.
    // The other kinds have no modal loop and get no default.
    if (answers.empty() && options.what == "dialog") answers.push_back(1);
    for (int answer : answers) script += "answer " + std::to_string(answer) + "\n";

    platform::ScriptDriver driver;
    std::string failure;
    Outcome outcome;
    if (options.what == "dialog") {
      std::function<Outcome(HWND)> show = MakeDialog(options.what_args, options.fix, error);
      if (!show) {
        platform::StopHost();
        return tool.UsageError(error);
      }
      bool ended = false;
      driver.OnScriptEnd([&](const std::string& why) {
        failure = why;
        ended = true;
      });
      // The script has to be attached before show, which blocks in DoModal; its commands run while
      // the dialog is open. An empty reason at the end of the script leaves failure empty and
      // counts as success.
      driver.Attach(script);
      outcome = show(owner);
      // The dialog may close before the script has reported its end, for example on the last
      // answer. This lets the rest run, so that a late failure still reaches failure.
      if (!ended) driver.RunUntilIdle();
    } else {
      // Declared outside the branches so that the chosen window still exists when RunScript takes
      // the picture below.
      std::unique_ptr<ProgressDlg> progress;
      std::unique_ptr<SplashWindow> splash;
      std::unique_ptr<InfoWindow> info;
      std::unique_ptr<ControlsSample> controls;
      if (options.what == "progress") {
        progress = std::make_unique<ProgressDlg>(true, true);
        progress->SetPhaseCount(static_cast<uint32_t>(options.phases));
        if (!options.from.empty() || !options.to.empty()) progress->SetRouteTexts(Wide(options.from), Wide(options.to));
        // The reports are made one after another, as a running calculation would make them, and
        // the bar position is read after the last. The code stays 0, so the output is "result 0"
        // and that position.
        for (int percent : options.percents) progress->SetPercent(percent);
        outcome.result = progress->BarPosition();
      } else if (options.what == "splash") {
        std::u16string name;
        IniReadString(name, u"Screen", u"Splash", ScreenDescriptionFile(), u"");
        splash = std::make_unique<SplashWindow>(name);
      } else if (options.what == "info") {
        long long x = 0, y = 0;
        const size_t comma = options.info_at.find(',');
        // Parse checked only that --at was given; its form is checked here. "10,-20" splits at
        // index 2 into x = 10 and y = -20, and negative values are allowed.
        if (comma == std::string::npos || !ParseInt(options.info_at.substr(0, comma), -240, 240, x) ||
            !ParseInt(options.info_at.substr(comma + 1), -320, 320, y)) {
          platform::StopHost();
          return tool.UsageError("--at takes X,Y of the page");
        }
        info = std::make_unique<InfoWindow>(owner, 0xC3B08B, ResourceInstance());
        info->Create(owner, nullptr, 0);
        const std::u16string text = Wide(options.what_args[0]);
        outcome.code = info->ShowText(POINT{static_cast<LONG>(x), static_cast<LONG>(y)}, text.c_str(), DT_CENTER);
      } else {
        controls = std::make_unique<ControlsSample>(page);
        outcome.code = controls->Count();
      }
      // Nothing here is modal, so the script is run directly. Success is judged below by failure
      // being empty, so a false return without a message is given one.
      if (!driver.RunScript(script, failure) && failure.empty()) failure = "the script failed";
    }
    if (!failure.empty()) {
      std::fprintf(stderr, "uishot: script: %s\n", failure.c_str());
      code = 1;
    } else {
      // The result line goes to standard output on success only; a script failure goes to standard
      // error, so a caller reading the output gets no result then.
      std::printf("result %lld", outcome.code);
      if (outcome.result) std::printf(" %lld", *outcome.result);
      if (outcome.text) std::printf(" %s", outcome.text->c_str());
      std::printf("\n");
    }
    // The progress, splash, info and sample windows are gone by now, as their block has ended. The
    // handle is reset so that nothing later picks up a freed library.
    if (HINSTANCE bundle = ResourceInstance()) FreeLibrary(bundle);
    SetResourceInstance(nullptr);
  }
  platform::StopHost();
  // The copy served as the device until the host stopped, so it is removed last. An error here
  // goes into failed and does not change the exit code.
  if (options.language != 0) fs::remove_all(scratch, failed);
  return code;
}
