// The volume option page: the loudness of the handheld's wave-out device in steps of 10 percent (two buttons or
// the left and right arrow keys), shown as a bar and announced with a spoken word, and the radio-muting choice. The
// device changes at once; the presettings read the level shown and the muting flag back on Ok.
#pragma once

#include <cstdint>

#include "handheld/navigation/option_page.h"

class VolumePage : public OptionPage {
 public:
  static constexpr int kVolumeAreaId = 1208;
  static constexpr int kVolumeBarId = 1207;
  static constexpr int kLoudnessId = 1206;
  static constexpr int kTurnUpIndicatorId = 974;
  static constexpr int kTurnUpId = 1199;
  static constexpr int kTurnDownIndicatorId = 970;
  static constexpr int kTurnDownId = 1201;
  static constexpr int kRadioMutingId = 1245;
  static constexpr int kRadioMutingCaptionId = 1238;
  // A full bar is this wide at the design size.
  static constexpr int kBarPixels = 124;

  VolumePage(OptionPageParent* parent, bool turn_up_state, bool turn_down_state, uint32_t volume_value,
             bool radio_muting);
  ~VolumePage() override;

  void SetInitialFocus() override;

  // Read back by the presettings on Ok.
  uint32_t LevelShown() const { return m_level_shown; }
  bool RadioMuting() const { return m_radio_muting; }

  // The device's level in percent: the louder channel, rounded.
  static uint32_t MeasureLevel();

  void TurnUp();
  void TurnDown();

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommand(WPARAM, LPARAM, LRESULT*, bool*);
  void OnPaint(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSize(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);

  void SetVolume(uint32_t percent);
  void ToggleRadioMuting();
  void Draw(HDC dc);
  void Repaint(int id);

  RECT m_area{};
  RECT m_bar{};
  uint32_t m_level_shown;
  bool m_turn_up_state;
  bool m_turn_down_state;
  bool m_louder = false;
  bool m_quieter = false;
  bool m_radio_muting;
  uint32_t m_turn_up_target;
  uint32_t m_turn_down_target;
  uint32_t m_level;
};
