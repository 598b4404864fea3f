/*
 * Carries each reading from the thread that delivers it to two displays. GpsStatus compares it
 * with the reading before, keeps state and count in atomics for the indicator and posts a paint on
 * a change, then hands the whole record to the dialog under the dialog lock. The dialog copies it
 * under a lock of its own and posts itself a message, so comparing and invalidating happen in its
 * window's thread. A tap on the indicator comes back to it as WM_COMMAND and opens a message or
 * the dialog, depending on the state.
 */
#include "handheld/toolkit/gps_status.h"

#include <cmath>
#include <cstdio>

#include "handheld/frame/file_locations.h"
#include "handheld/toolkit/message_dialogs.h"
#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/screen_description.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/debug.h"
#include "platform/user/user.h"

namespace {

// Widens each char by itself, which is right for ASCII only; DegreesText therefore adds the degree
// and accent signs as UTF-16 literals.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

// Degrees, minutes and seconds of |value| (each the integer part), then the hemisphere text.
std::u16string DegreesText(float value, float limit, const std::u16string& positive, const std::u16string& negative) {
  // Exactly 0, and values at or beyond the limit, get no hemisphere. The temporary in the last
  // branch makes the whole conditional yield a copy, whose life the reference extends to the end
  // of the function.
  const std::u16string& hemisphere = value > 0 && value < limit ? positive
                                     : value < 0 && value > -limit ? negative
                                                                   : std::u16string();
  // The sign is dropped here because the hemisphere carries it. Each step cuts off instead of
  // rounding: 13.5078125 gives 13 degrees, 0.5078125 * 60 = 30.46875 gives 30 minutes, and 0.46875
  // * 60 = 28.125 gives 28 seconds.
  const float a = std::fabs(value);
  const int degrees = static_cast<int>(a);
  const float m = (a - static_cast<float>(degrees)) * 60.0f;
  const int minutes = static_cast<int>(m);
  const int seconds = static_cast<int>((m - static_cast<float>(minutes)) * 60.0f);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d", degrees);
  std::u16string text = Ascii(buffer) + u"\u00b0";
  std::snprintf(buffer, sizeof buffer, "%d", minutes);
  text += Ascii(buffer) + u"\u00b4";
  std::snprintf(buffer, sizeof buffer, "%d", seconds);
  text += Ascii(buffer) + u"\u00b4\u00b4 " + hemisphere;
  return text;
}

}  // namespace

int GpsStateOf(const GpsReading& record) {
  const float hdop = record.hdop;
  // Compared as the float: the integer part of a NaN or a huge value is not representable.
  if (hdop <= -2.0f) return 0;
  // The bounds match cutting towards zero: -1.5 has the integer part -1 and gives 1, while -0.5
  // has 0 and gives 2. A NaN fails both comparisons and gives 2.
  if (hdop <= -1.0f) return 1;
  return 2;
}

// Items 101 to 106 are the values, which DrawItemText makes from the current record; the other
// statics are captions left to the base class.
GpsDlg::GpsDlg() : Dialog(u"GpsDlg") {
  m_east = LoadResourceString(1210, 9);
  m_west = LoadResourceString(1211, 9);
  m_north = LoadResourceString(1212, 9);
  m_south = LoadResourceString(1213, 9);
  AddStatic(u"GMT", 568);
  AddStatic(u"GMTVAL", 104);
  AddStatic(u"LONGITUDE", 569);
  AddStatic(u"PosX", 102);
  AddStatic(u"LATITUDE", 570);
  AddStatic(u"PosY", 103);
  AddStatic(u"Satelites", 529);
  AddStatic(u"NumSatel", 101);
  AddStatic(u"H-DOP", 571);
  AddStatic(u"H-DOPVAL", 105);
  AddStatic(u"QUALITY", 572);
  AddStatic(u"QUALTYVAL", 106);
  AddButton(u"OK", 1);
}

GpsDlg::~GpsDlg() { m_post_target.store(nullptr); }

std::u16string GpsDlg::ItemText(int32_t id, const GpsReading& record) const {
  char buffer[64];
  switch (id) {
    case 101:
      // Read as a signed 16-bit number, just as GpsStatus::Update reads it, so dialog and
      // indicator show the same count.
      std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(static_cast<int16_t>(record.satellites)));
      return Ascii(buffer);
    case 102:
      return DegreesText(record.longitude, 180.0f, m_east, m_west);
    case 103:
      return DegreesText(record.latitude, 90.0f, m_north, m_south);
    case 104: {
      // The remainder drops whole days. For 90061 it is 3661, which gives 1 hour, 1 minute and 1
      // second, shown as "1:1:1 " without leading zeros.
      const uint32_t r = record.utc_time % 86400u;
      const uint32_t hours = r / 3600;
      const uint32_t minutes = (r - hours * 3600) / 60;
      const uint32_t seconds = r - (hours * 60 + minutes) * 60;
      std::snprintf(buffer, sizeof buffer, "%u:%u:%u ", hours, minutes, seconds);
      return Ascii(buffer);
    }
    case 105:
      std::snprintf(buffer, sizeof buffer, "%0.1f", static_cast<double>(record.hdop));
      return Ascii(buffer);
    case 106:
      // Quality is only the sign of the HDOP: 0, negative values and a NaN all show "0".
      return record.hdop > 0 ? u"1" : u"0";
    default:
      return std::u16string();
  }
}

std::u16string GpsDlg::ShownTexts() const {
  GpsReading record;
  {
    // The lock covers the copy alone; formatting runs on the copy, so SetData on the other thread
    // waits no longer than that.
    std::lock_guard<std::mutex> guard(m_lock);
    record = m_current;
  }
  std::u16string texts;
  for (int32_t id : {104, 102, 103, 101, 105, 106}) {
    if (!texts.empty()) texts += u" | ";
    texts += ItemText(id, record);
  }
  return texts;
}

void GpsDlg::DrawItemText(HDC dc, int32_t id, const RECT& rect, const std::u16string& text) {
  if (id < 101 || id > 106) {
    Dialog::DrawItemText(dc, id, rect, text);
    return;
  }
  // For the value items `text` is ignored and the string is made from the current record at paint
  // time. Invalidating an item's rectangle is therefore enough to refresh it.
  GpsReading record;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    record = m_current;
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  RECT r = rect;
  const std::u16string value = ItemText(id, record);
  DrawTextW(dc, value.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER);
}

BOOL GpsDlg::Center(LPARAM l_param) {
  // From here on SetData has a window to post to; before this, and after WM_DESTROY, it only
  // stores.
  m_post_target.store(m_hwnd);
  return Dialog::Center(l_param);
}

void GpsDlg::SetData(const GpsReading& record) {
  bool post = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_current = record;
    // Only the first record since the last ApplyData posts. Three records in quick succession make
    // one message, and ApplyData then compares the newest with the one it handled before.
    if (!m_update_pending) {
      m_update_pending = true;
      post = true;
    }
  }
  HWND target = m_post_target.load();
  if (post && target) {
    PostMessageW(target, kGpsDlgUpdate, 0, 0);
  } else if (post) {
    // No window to show it: the record only becomes the one compared against.
    std::lock_guard<std::mutex> guard(m_lock);
    // No ApplyData will run to clear the flag, and left set it would keep later records from
    // posting once a window exists.
    m_update_pending = false;
    m_previous = m_current;
  }
}

void GpsDlg::ApplyData() {
  GpsReading previous;
  GpsReading current;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Cleared in the same locked section that copies the record: one arriving later finds the flag
    // down and posts again, so it is not missed.
    m_update_pending = false;
    previous = m_previous;
    current = m_current;
    m_previous = m_current;
  }
  if (!m_hwnd) return;
  auto invalidate = [this](int32_t id) {
    if (const Item* item = FindItem(id)) InvalidateRect(m_hwnd, &item->rect, TRUE);
  };
  if (current.longitude != previous.longitude) invalidate(102);
  if (current.latitude != previous.latitude) invalidate(103);
  if (current.satellites != previous.satellites) invalidate(101);
  if (current.utc_time != previous.utc_time) invalidate(104);
  if (current.hdop != previous.hdop) invalidate(105);
  if ((previous.hdop < 0 && current.hdop > 0) || (previous.hdop > 0 && current.hdop < 0)) {
    invalidate(106);
  }
}

INT_PTR GpsDlg::HandleMessage(UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == kGpsDlgUpdate) {
    ApplyData();
    return 1;
  }
  // Cleared before the base class handles the message, so the other thread stops choosing a window
  // that is going away.
  if (message == WM_DESTROY) m_post_target.store(nullptr);
  return Dialog::HandleMessage(message, w_param, l_param);
}

GpsStatus& GpsStatus::Instance() {
  static GpsStatus status;
  return status;
}

void GpsStatus::Update(const GpsReading& record) {
  const int state = GpsStateOf(record);
  const int satellites = static_cast<int16_t>(record.satellites);
  // Reset clears m_seen but not the m_previous_ fields, so they are reloaded here from the
  // atomics. The first record is then compared with state -1, which GpsStateOf never gives, and so
  // counts as a change.
  if (!m_seen) {
    m_seen = true;
    m_previous_state = m_state.load();
    m_previous_satellites = m_satellites.load();
  }
  if (state != m_previous_state || satellites != m_previous_satellites) {
    // Both values are stored before the signal, so a receiver that calls GetState or GetSatellites
    // gets the new ones. A change of the count alone emits too, with the same state.
    m_state.store(state);
    m_satellites.store(satellites);
    m_signal.Emit(state);
    if (HWND indicator = m_indicator.load(); indicator && !m_paint_pending.exchange(true)) {
      // A failed post must take the flag back, or no later change could post a repaint.
      if (!PostMessageW(indicator, WM_PAINT, 0, 0)) m_paint_pending.store(false);
    }
  }
  {
    // Dialog() makes the dialog under this same lock, so a new one either starts from this record
    // as m_last or already exists to receive it.
    std::lock_guard<std::mutex> guard(m_dialog_lock);
    m_last = record;
    if (m_dialog) m_dialog->SetData(record);
  }
  m_previous_state = state;
  m_previous_satellites = satellites;
}

GpsDlg& GpsStatus::Dialog() {
  std::lock_guard<std::mutex> guard(m_dialog_lock);
  if (!m_dialog) {
    m_dialog = std::make_unique<GpsDlg>();
    // Without a window SetData makes the record both current and previous, so the dialog opens
    // with no difference waiting.
    m_dialog->SetData(m_last);
  }
  return *m_dialog;
}

// Makes the dialog object if there is none yet.
HWND GpsStatus::GetDialogWindow() { return Dialog().GetHwnd(); }

void GpsStatus::ShowGpsDialog(HWND owner) {
  GpsDlg& dialog = Dialog();
  if (dialog.GetHwnd()) return;
  // Scripts and the program's tests read what the dialog opened with from the log, not from its pixels.
  OutputDebugStringW((u"gps dialog: " + dialog.ShownTexts() + u"\n").c_str());
  dialog.DoModal(owner);
}

// Connections to the signal stay. References returned by Dialog() end here, since the object is
// destroyed.
void GpsStatus::Reset() {
  std::lock_guard<std::mutex> guard(m_dialog_lock);
  m_dialog.reset();
  m_last = GpsReading();
  m_state.store(-1);
  m_satellites.store(0);
  m_seen = false;
  m_indicator.store(nullptr);
}

GpsIndicator::GpsIndicator()
    : BitmapButton(ResourceInstance(), 1138, kButtonText),
      m_pressed_picture(MakeButtonImage(ResourceInstance(), 1140, kButtonBitmap)) {
  const RECT design = ReadControlRectPlain(u"Screen", u"RealGPS", ScreenDescriptionFile());
  // Paint uses this height for its font.
  m_design_height = design.bottom - design.top;
  GpsStatus::Instance().Connect(this, &GpsIndicator::OnGpsState);
  // OnClick sends WM_COMMAND to the indicator's own window, and this connection brings it to
  // OnCommand.
  Window().Messages().Connect(WM_COMMAND, this, &GpsIndicator::OnCommand);
}

// Must come before the members go, as the dispatch thread may be emitting at this moment.
GpsIndicator::~GpsIndicator() { GpsStatus::Instance().DisconnectReceiver(this); }

std::u16string GpsIndicator::Text(int state, int satellites) {
  // Without a fix the count is ignored and 0 is shown. The -1 from before the first reading falls
  // into the next case, with "no data".
  if (state == 1) return u"GPS 0";
  if (state <= 0) return u"GPS!";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "GPS %d", satellites);
  return Ascii(buffer);
}

COLORREF GpsIndicator::TextColour(int state) { return state >= 2 ? RGB(132, 234, 57) : RGB(255, 0, 0); }

void GpsIndicator::OnClick() { SendMessageW(GetHwnd(), WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(GetHwnd())), 0); }

void GpsIndicator::Paint(HDC dc) {
  // Before the state is read, so a change made meanwhile posts another repaint.
  GpsStatus::Instance().IndicatorPainted();
  RECT client{0, 0, 0, 0};
  GetClientRect(GetHwnd(), &client);
  // The negative height asks for a character height instead of a cell height.
  HFONT font = CreateFontW(-m_design_height, 0, 0, 0, 700, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, u"Arial");
  HGDIOBJ old_font = SelectObject(dc, font);
  SetBkColor(dc, RGB(0, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
  HGDIOBJ old_brush = SelectObject(dc, brush);
  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  const GpsStatus& status = GpsStatus::Instance();
  const int state = status.GetState();
  SetTextColor(dc, TextColour(state));
  SetBkMode(dc, TRANSPARENT);
  const std::u16string text = Text(state, status.GetSatellites());
  DrawTextW(dc, text.c_str(), -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The old objects go back into the context first, because a brush or font must not be deleted
  // while selected.
  SelectObject(dc, old_brush);
  SelectObject(dc, old_font);
  DeleteObject(brush);
  DeleteObject(font);
}

void GpsIndicator::OnCommand(WPARAM, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  GpsStatus& status = GpsStatus::Instance();
  HWND owner = status.GetIndicatorWindow();
  const int state = status.GetState();
  if (state == 1) {
    MsgBox(1180).DoModal(owner);
  } else if (state <= 0) {
    MsgBox(1181).DoModal(owner);
  } else if (state == 2) {
    status.ShowGpsDialog(owner);
  }
}

LogoBox::LogoBox() : BitmapButton(ResourceInstance(), 1184, false, false) {}

// This constructor is used because it also takes the dialog's section.
void LogoBox::OnClick() { MsgBox(1182, std::u16string(), u"LogoBox").DoModal(GetHwnd()); }
