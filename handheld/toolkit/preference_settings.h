// The user's [Preferences] settings as the main window loads, applies and stores them and the presettings page
// edits a copy of them.
#pragma once

#include <cstdint>

struct PreferenceSettings {
  bool show_poi_in_navig_mode = true;  // ShowPoiInNavigMode
  bool show_poi_in_map_mode = true;    // ShowPoiInMapMode
  bool arrow_mode = false;             // ArrowMode
  bool always_north = false;           // AlwaysNorth
  bool show_last_map = true;           // ShowLastMap
  bool street_disp = false;            // StreetDisp
  bool tmc_receiver = true;            // TMCReceiver
  int32_t com_port = 1;                // COMPORT
  int32_t baud_rate = 4800;            // SPGPS.ini "Baud Rate" of the detection defaults section
  int32_t volume = -1;                 // VolValue; -1 leaves the device volume alone
  bool distance_unit_kilometres = true;  // DistanceUnitKilometres
  bool time_format_12h = false;          // TimeFormat12h
  bool drive_through = false;            // DriveThrough
  bool radio_muting = false;             // RadioMuting

  bool operator==(const PreferenceSettings&) const = default;
};
