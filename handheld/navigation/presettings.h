// The presettings: five option pages that edit the user's display, map, GPS port, volume and unit preferences. The
// presettings object owns the pages, shows one at a time, keeps a working copy of the preferences and hands it to
// the main window on Ok. It is not a window itself.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "handheld/navigation/navigation_seam.h"
#include "handheld/navigation/option_page.h"
#include "handheld/toolkit/preference_settings.h"

class VolumePage;

// A page of yes/no pairs. Each choice is an indicator (its state shows the choice) and a label (which takes the
// focus); clicking either selects it. The rows are the groups of the focus ring.
class ChoicePage : public OptionPage {
 public:
  struct Group {
    const char16_t* yes_indicator;
    int yes_indicator_id;
    const char16_t* yes_label;
    int yes_label_id;
    const char16_t* no_indicator;
    int no_indicator_id;
    const char16_t* no_label;
    int no_label_id;
    const char16_t* heading;
    int heading_id;
  };

  ChoicePage(OptionPageParent* parent, std::u16string_view section, std::vector<Group> groups,
             std::vector<bool> values);
  ~ChoicePage() override;

  bool Value(size_t group) const { return m_values[group]; }
  void SetInitialFocus() override;

 protected:
  // The group a focus id belongs to through its labels; -1 for none.
  int GroupOfFocus() const;
  // The group SetInitialFocus takes when the focus id names no label: -1 leaves the focus where it is.
  virtual int DefaultFocusGroup() const { return 0; }
  virtual void OnArrowKey();
  void FocusLabel(int label_id);
  int SelectedLabel(size_t group) const;
  const std::vector<Group>& Groups() const { return m_groups; }

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommand(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void ShowStates();

  std::vector<Group> m_groups;
  std::vector<bool> m_values;
};

// Arrow mode, always north, points of interest in navigation mode, street names.
class NavigPage : public ChoicePage {
 public:
  NavigPage(OptionPageParent* parent, bool arrow_mode, bool always_north, bool poi, bool street_names);

 protected:
  int DefaultFocusGroup() const override;
};

// Points of interest in map mode and drive through; "show last map" is held, no control shows it.
class MapPage : public ChoicePage {
 public:
  MapPage(OptionPageParent* parent, bool show_last_map, bool poi, bool drive_through);
  bool ShowLastMap() const { return m_show_last_map; }

 protected:
  void OnArrowKey() override;

 private:
  bool m_show_last_map;
};

// Kilometres or miles, 12-hour or 24-hour time.
class FormatPage : public ChoicePage {
 public:
  FormatPage(OptionPageParent* parent, bool kilometres, bool time_12h);
};

// The GPS port and its baud rate.
class GpsConf : public OptionPage {
 public:
  static constexpr int kPortListId = 101;
  static constexpr int kBaudListId = 102;
  static constexpr int kBaudRates[] = {4800, 9600, 19200, 38400, 57600};

  GpsConf(OptionPageParent* parent, int32_t port, int32_t baud_rate);
  ~GpsConf() override;

  int32_t GetPort() const { return m_port; }
  int32_t GetBaudRate() const { return m_baud_rate; }
  void SetInitialFocus() override;

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommand(WPARAM, LPARAM, LRESULT*, bool*);
  void SelectPortEntry();

  int32_t m_port;
  int32_t m_baud_rate;
  std::vector<int32_t> m_ports;
  HWND m_port_list = nullptr;
  HWND m_baud_list = nullptr;
};

class PresettingsPage : public PresettingsHandle, public OptionPageParent {
 public:
  static constexpr int kPageCount = OptionPage::kPageCount;

  PresettingsPage(const PreferenceSettings& settings, MainWindowOwner* owner);
  ~PresettingsPage() override;

  // PresettingsHandle
  void Show() override;
  // Another main-menu button: closed without taking over.
  void Hide() override { Close(false); }
  void ShowHelp() override;
  void SelectPage(int index) override;
  PreferenceSettings GetSettings() override { return m_settings; }

  // OptionPageParent
  void Close(bool ok) override;

  OptionPage& Page(int index) { return *m_pages[static_cast<size_t>(index)]; }

 private:
  std::array<std::unique_ptr<OptionPage>, kPageCount> m_pages;
  NavigPage* m_navig;
  MapPage* m_map;
  GpsConf* m_gps;
  VolumePage* m_volume;
  FormatPage* m_format;
  PreferenceSettings m_settings;
  MainWindowOwner* m_owner;
};

std::unique_ptr<PresettingsHandle> ShowPresettings(const PreferenceSettings& settings, MainWindowOwner* owner, HWND);
