/*
 * Adjusts the handheld's wave-out volume and a radio-muting flag from buttons and arrow keys, and
 * paints the level as a bar. Clicks and keys both arrive at OnCommand, which picks TurnUp,
 * TurnDown or the muting toggle. The turn methods choose a target and which word to speak, then
 * SetVolume sets the device, speaks, measures the device again and invalidates the area. The bar
 * is painted from that measured level, not from the requested one.
 */
#include "handheld/navigation/volume_page.h"

#include <algorithm>
#include <cstdio>

#include "handheld/guidance/speech_output_instance.h"
#include "platform/devices/wave_out.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/debug.h"
#include "platform/user/user.h"

namespace {

// COLORREF holds blue in the high byte and red in the low one, so the bar's 0x00B4FF is red 255,
// green 180, blue 0: orange.
constexpr COLORREF kAreaColour = 0xB28A12;
constexpr COLORREF kBarColour = 0x00B4FF;
constexpr COLORREF kFrameColour = 0x7B5218;

// The brush stays the caller's to delete. The old objects are selected back first, because a pen
// still selected into a DC must not be deleted.
void FramedRectangle(HDC dc, const RECT& rect, int pen_width, COLORREF pen_colour, HBRUSH brush) {
  HPEN pen = CreatePen(PS_SOLID, pen_width, pen_colour);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(pen);
}

}  // namespace

uint32_t VolumePage::MeasureLevel() {
  DWORD volume = 0;
  waveOutGetVolume(nullptr, &volume);
  // The low word is the left channel and the high word the right.
  const uint32_t louder = std::max<uint32_t>(volume & 0xFFFF, volume >> 16);
  // Rounded, not truncated: a level set as percent x 655.35 (truncated) measures a hair below the percent, and a
  // truncating measure would lose one percent at every step (15 down gave 4, then 3).
  return static_cast<uint32_t>(louder * 100.0 / 65535.0 + 0.5);
}

VolumePage::VolumePage(OptionPageParent* parent, bool turn_up_state, bool turn_down_state, uint32_t volume_value,
                       bool radio_muting)
    : OptionPage(parent, u"VolCntr"),
      m_level_shown(volume_value),
      m_turn_up_state(turn_up_state),
      m_turn_down_state(turn_down_state),
      m_radio_muting(radio_muting) {
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &VolumePage::OnCreate);
  messages.Connect(WM_COMMAND, this, &VolumePage::OnCommand);
  messages.Connect(WM_PAINT, this, &VolumePage::OnPaint);
  messages.Connect(WM_SIZE, this, &VolumePage::OnSize);
  messages.Connect(WM_KEYDOWN, this, &VolumePage::OnKeyDown);
  // Steps start from what the device reports now; volume_value only fills m_level_shown until the
  // first paint or volume change.
  m_level = MeasureLevel();
  m_turn_up_target = m_level;
  m_turn_down_target = m_level;
}

VolumePage::~VolumePage() { Links().Clear(); }

void VolumePage::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  CreateFrameControls();
  AddArea(u"VolumeArea", kVolumeAreaId);
  AddArea(u"VolumeBar", kVolumeBarId);
  CreateStatic(u"Loudness", kLoudnessId, 0xFFFFFF, static_cast<COLORREF>(-1), 0);
  CreateControl(u"TurnUp", kTurnUpIndicatorId, true, true, 0, 0);
  CreateControl(u"TurnUp", kTurnUpId, true, false, 0, 0);
  CreateControl(u"TurnDown", kTurnDownIndicatorId, true, true, 0, 0);
  CreateControl(u"TurnDown", kTurnDownId, true, false, 0, 0);
  CreateControl(u"RadioMuting", kRadioMutingId, true, true, 0, 0);
  CreateStatic(u"statRadioMuting", kRadioMutingCaptionId, 0xFFFFFF, static_cast<COLORREF>(-1), 0);
  // The indicators' states are never stored: they start off.
  m_turn_up_state = false;
  m_turn_down_state = false;
  SetControlState(kTurnUpIndicatorId, false);
  SetControlState(kTurnDownIndicatorId, false);
  SetControlState(kRadioMutingId, m_radio_muting);
}

void VolumePage::SetInitialFocus() {
  Repaint(kRadioMutingCaptionId);
  SetFocusId(kRadioMutingCaptionId);
  if (HWND control = GetDlgItem(GetHwnd(), kRadioMutingCaptionId)) SetFocus(control);
}

void VolumePage::OnCommand(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (OnFrameCommand(w_param)) return;
  const int id = LOWORD(w_param);
  // A focus notification ends here whatever its control, so moving the focus over the muting
  // control never toggles it.
  if (HIWORD(w_param) == kFocusAdvance) {
    if (id == kRadioMutingCaptionId || id == kRadioMutingId) {
      FocusOk();
      SetFocusId(kRadioMutingCaptionId);
    }
    return;
  }
  switch (id) {
    case kTurnUpIndicatorId:
    case kTurnUpId:
      TurnUp();
      break;
    case kTurnDownIndicatorId:
    case kTurnDownId:
      TurnDown();
      break;
    case kRadioMutingId:
    case kRadioMutingCaptionId:
      ToggleRadioMuting();
      break;
    default:
      break;
  }
}

void VolumePage::OnKeyDown(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  // Sending the bare id leaves the notification code 0, so a key takes the same path as a button
  // click.
  if (w_param == VK_LEFT) SendMessageW(GetHwnd(), WM_COMMAND, kTurnDownId, 0);
  if (w_param == VK_RIGHT) SendMessageW(GetHwnd(), WM_COMMAND, kTurnUpId, 0);
}

// m_area is empty until the first WM_SIZE; both Draw and the invalidation in SetVolume rely on it.
void VolumePage::OnSize(WPARAM, LPARAM, LRESULT*, bool*) { m_area = FindArea(kVolumeAreaId); }

void VolumePage::OnPaint(WPARAM, LPARAM, LRESULT*, bool*) {
  // The page draws only here, on its own window: a change invalidates the area.
  HDC dc = GetDC(GetHwnd());
  if (dc) {
    Draw(dc);
    ReleaseDC(GetHwnd(), dc);
  }
}

void VolumePage::TurnUp() {
  Repaint(kTurnUpId);
  m_turn_up_state = false;
  m_louder = m_turn_up_target != 100;
  m_quieter = false;
  // Level 90 gives 100, and 91 to 99 are capped there. A target of 101 would overflow the 16-bit
  // channel in SetVolume and come out nearly silent.
  m_turn_up_target = m_level < 91 ? m_level + 10 : 100;
  SetVolume(m_turn_up_target);
}

void VolumePage::TurnDown() {
  Repaint(kTurnDownId);
  m_turn_down_state = false;
  m_louder = false;
  // The level is unsigned, so 5 - 10 would wrap to a huge number; below 10 the target is 0.
  m_turn_down_target = m_level < 10 ? 0 : m_level - 10;
  // Reaching 0 speaks no word, since the device is then silent.
  m_quieter = m_turn_down_target != 0;
  SetVolume(m_turn_down_target);
}

void VolumePage::SetVolume(uint32_t percent) {
  // Both channels get the same value, which evens out any balance: 50 percent gives 32767
  // (0x7FFF), hence 0x7FFF7FFF.
  const DWORD word = static_cast<DWORD>(percent * 655.35) & 0xFFFF;
  waveOutSetVolume(nullptr, word | (word << 16));
  char line[48];
  std::snprintf(line, sizeof line, "volume: %u", percent);
  OutputDebugStringA(line);
  // The volume is set first, so the word is heard at the new loudness.
  if (m_louder || m_quieter) {
    const char16_t* script = m_louder ? u"[lauter]" : u"[leiser]";
    if (guidance::SpeechOutputPtr speech = SpeechOutputInstance()) {
      std::snprintf(line, sizeof line, "speak: %s", m_louder ? "[lauter]" : "[leiser]");
      OutputDebugStringA(line);
      speech->Speak(script);
    }
  }
  m_level = MeasureLevel();
  m_level_shown = m_level;
  // No background erase is needed, as Draw fills the whole area itself.
  if (GetHwnd()) InvalidateRect(GetHwnd(), &m_area, FALSE);
}

void VolumePage::ToggleRadioMuting() {
  Repaint(kRadioMutingCaptionId);
  SetFocusId(kRadioMutingCaptionId);
  if (HWND control = GetDlgItem(GetHwnd(), kRadioMutingCaptionId)) SetFocus(control);
  // Only the flag and its control change here; the radio is not touched.
  m_radio_muting = !m_radio_muting;
  SetControlState(kRadioMutingId, m_radio_muting);
}

void VolumePage::Draw(HDC dc) {
  HBRUSH area_brush = CreateSolidBrush(kAreaColour);
  FramedRectangle(dc, m_area, 1, kAreaColour, area_brush);
  DeleteObject(area_brush);
  // The rectangle is fetched afresh because the next line overwrites its right edge: level 55
  // gives 68 of the 124 pixels.
  m_bar = FindArea(kVolumeBarId);
  m_bar.right = m_bar.left + static_cast<LONG>(m_level * 0.01 * kBarPixels);
  m_level_shown = m_level;
  HBRUSH bar_brush = CreateSolidBrush(kBarColour);
  FramedRectangle(dc, m_bar, 2, kBarColour, bar_brush);
  DeleteObject(bar_brush);
  // The frame comes last so that the fill and the bar cannot cover it; the null brush leaves them
  // visible, and a stock object needs no deletion.
  FramedRectangle(dc, m_area, 3, kFrameColour, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

void VolumePage::Repaint(int id) { InvalidateControl(GetHwnd(), id); }
