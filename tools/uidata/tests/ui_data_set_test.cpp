// The user-interface data set as the handheld program reads it: the bundles bin/uidata makes are loaded as the
// language library (LoadLibraryW, LoadStringW, LoadBitmapW, LoadAcceleratorsW, LoadIconW), the screen descriptions
// are read through the program's ini reader, the Bitmaps folder through its picture loader. Every check runs in
// both languages, with the program's fonts on its 240 x 320 screen.
//
// kSections is the one table of what the code reads: every section, every key with what the code does with it,
// the ids and the texts drawn there. A page or dialog that reads the screen description adds its section here;
// a section or key in the files that the table does not name is an error (a misspelt key reads as missing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/next_crossing_view.h"
#include "handheld/toolkit/emf_picture.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/module.h"
#include "platform/kernel/settings.h"
#include "platform/controls/controls.h"
#include "platform/testing/temp_folder.h"
#include "platform/user/user.h"
#include "tools/uidata/ui_build.h"

namespace {

// What the code does with a key.
enum class Role {
  kValue,          // a value that is no rectangle (Size, Bitmap, colours, picture names)
  kPicture,        // a picture file of the Bitmaps folder
  kArea,           // a rectangle registered without a window; areas may overlap anything
  kMenuButton,     // a main-menu button: pictures id, id + 1 and id + 3 of its size, labelled with string id
  kIndicator,      // the GPS indicator: "GPS %d" in Arial bold as high as the box, pressed picture `id`
  kLogo,           // the logo box: picture `id` of its size
  kStatic,         // a dialog text drawn with DT_WORDBREAK into the item
  kSingleLine,     // a dialog text drawn with DT_SINGLELINE into the item
  kButton,         // a dialog button: its kind says how it is drawn (picture, plate and face, text face)
  kBox,            // a control placed by the key whose contents come from elsewhere (a bar, an edit field)
  kToggle,         // an on/off picture button (kind 0): pictures id (off) and id + 1 (on) of its size, no text
};

// The font a text is drawn with.
enum class Font {
  kDialog,       // the dialog DC's own font: message dialogs select none for their items
  kArial11,      // Arial -11, normal weight
  kArial12,      // Arial -12, normal weight
  kTitle,        // Arial bold, character height = the area's height - 2 (the main menu's title)
  kIndicator,    // Arial bold, character height = the box's design height
  kPageTitle,    // Arial bold, character height = the section's Status area's height (a list page's title)
};

// A text drawn into a key's rectangle: a string of the bundle (0: none) or a literal, "<@>" filled with `fill`.
struct Text {
  int string_id = 0;
  const char16_t* literal = nullptr;
  const char16_t* fill = nullptr;
  const char16_t* suffix_of = nullptr;  // literal followed by the string `string_id` (hemisphere texts)
};

struct Key {
  const char* name;
  Role role;
  int id = 0;                 // string, command or picture id
  Font font = Font::kDialog;
  std::vector<Text> texts = {};  // drawn besides the item's own text (which kStatic and kButton draw by `id`)
};

// A control the code places itself, not through a key (an edit field of a dialog).
struct FixedControl {
  const char* what;
  RECT rect;
};

struct Section {
  const char* name;
  bool dialog;                // a message dialog: no rescaling; its size must convert to dialog units exactly
  std::vector<Key> keys;
  std::vector<FixedControl> fixed = {};
};

Text Id(int id) { return Text{id}; }
Text Literal(const char16_t* text) { return Text{0, text}; }
Text Filled(int id, const char16_t* fill) { return Text{id, nullptr, fill}; }
Text WithString(const char16_t* text, int id) { return Text{id, text, nullptr, text}; }

Key Value(const char* name) { return Key{name, Role::kValue}; }
Key Picture(const char* name) { return Key{name, Role::kPicture}; }
// A static whose text is the string of its id (0: the caller's message, checked where `texts` name it).
Key Static(const char* name, int id, std::vector<Text> texts = {}, Font font = Font::kDialog) {
  return Key{name, Role::kStatic, id, font, std::move(texts)};
}
Key Button(const char* name, int id, Font font = Font::kDialog) { return Key{name, Role::kButton, id, font}; }
Key Box(const char* name) { return Key{name, Role::kBox}; }

// A message dialog of one message and an OK button.
Section MessageBox(const char* name, std::vector<Text> messages) {
  return Section{name, true, {Value("Size"), Picture("Bitmap"), Static("Msg", 0, std::move(messages)), Button("OK", 1)}};
}

// A route options page: the state pictures are faces the page draws itself (no picture, no caption), each beside
// its label; `action` ends the page towards the route.
Section RouteOptions(const char* name, const char* action, int action_id) {
  return Section{name,
                 false,
                 {Value("Size"), Picture("Bitmap"), Key{"Status", Role::kArea}, Static("RoutingOptions", 1023),
                  Box("Quickest"), Button("statTextQuickest", 579), Box("Shortest"), Button("statTextShortest", 580),
                  Static("OptPossible", 1100), Box("HighWays"), Button("UseHighWays", 563), Box("Ferries"),
                  Button("UseFerries", 564), Box("MaudStreets"), Button("UseMaudStreets", 565),
                  Button(action, action_id), Button("MainMenu", 561), Button("Cancel", 320),
                  Key{"RealGPS", Role::kIndicator, 1140, Font::kIndicator, {Literal(u"GPS!"), Literal(u"GPS 12")}},
                  Key{"RealLOGO", Role::kLogo, 1184}}};
}

// An option page of the presettings: the title, the page selector with its five entries, the page's own keys (in
// groups), Ok and Cancel. The selector and the title use the title font, made of the title area's height.
Section OptionPageSection(const char* name, const std::vector<std::vector<Key>>& groups) {
  std::vector<Key> keys = {Value("Size"), Picture("Bitmap"), Key{"Status", Role::kArea, 0, Font::kTitle, {Id(551)}},
                           Key{"Combo", Role::kBox, 0, Font::kTitle,
                               {WithString(u" ", 420), WithString(u" ", 430), WithString(u" ", 510),
                                WithString(u" ", 1197), WithString(u" ", 1219)}}};
  for (const std::vector<Key>& group : groups) keys.insert(keys.end(), group.begin(), group.end());
  for (Key key : {Button("Ok", 542), Button("Cancel", 320),
                  Key{"RealGPS", Role::kIndicator, 1140, Font::kIndicator, {Literal(u"GPS!"), Literal(u"GPS 12")}},
                  Key{"RealLOGO", Role::kLogo, 1184}}) {
    keys.push_back(key);
  }
  return Section{name, false, std::move(keys)};
}

// A yes/no row of an option page: its heading, then each answer's indicator and label.
std::vector<Key> Choice(const char* heading, int heading_id, const char* yes, int yes_id, const char* yes_label,
                        int yes_label_id, const char* no, int no_id, const char* no_label, int no_label_id) {
  return {Static(heading, heading_id), Key{yes, Role::kToggle, yes_id}, Button(yes_label, yes_label_id),
          Key{no, Role::kToggle, no_id}, Button(no_label, no_label_id)};
}

// Every section the program reads, with what it reads there.
const std::vector<Section>& Sections() {
  static const std::vector<Section> sections = {
      {"Screen",
       false,
       {Value("Size"), Picture("Bitmap"), Picture("Splash"), Picture("RealBackgroundBmp"), Value("DestBackColor"),
        Value("DestTextColor"), Key{"RealBackground", Role::kArea},
        Key{"RealTitle", Role::kArea, 470, Font::kTitle, {Id(470)}}, Key{"Status", Role::kArea},
        Key{"RealNavig", Role::kMenuButton, 420}, Key{"RealMap", Role::kMenuButton, 430},
        Key{"RealMovingMap", Role::kMenuButton, 1102}, Key{"RealDataset", Role::kMenuButton, 585},
        Key{"RealPref", Role::kMenuButton, 440}, Key{"RealHelp", Role::kMenuButton, 450},
        Key{"RealQuit", Role::kMenuButton, 460},
        Key{"RealGPS", Role::kIndicator, 1140, Font::kIndicator, {Literal(u"GPS!"), Literal(u"GPS 0"), Literal(u"GPS 12")}},
        Key{"RealLOGO", Role::kLogo, 1184}}},
      {"ProgressDlg",
       true,
       {Value("Size"), Picture("Bitmap"), Static("Desc", 0, {Id(531), Id(1188)}), Box("Bar"), Box("RouteFrom"),
        Box("RouteTo")}},
      {"GpsDlg",
       true,
       {Value("Size"), Picture("Bitmap"), Static("GMT", 568),
        Key{"GMTVAL", Role::kSingleLine, 104, Font::kDialog, {Literal(u"23:59:59 ")}}, Static("LONGITUDE", 569),
        Key{"PosX", Role::kSingleLine, 102, Font::kDialog,
            {WithString(u"179\u00b059\u00b459\u00b4\u00b4 ", 1210), WithString(u"179\u00b059\u00b459\u00b4\u00b4 ", 1211)}},
        Static("LATITUDE", 570),
        Key{"PosY", Role::kSingleLine, 103, Font::kDialog,
            {WithString(u"89\u00b059\u00b459\u00b4\u00b4 ", 1212), WithString(u"89\u00b059\u00b459\u00b4\u00b4 ", 1213)}},
        Static("Satelites", 529), Key{"NumSatel", Role::kSingleLine, 101, Font::kDialog, {Literal(u"12"), Literal(u"-1")}},
        Static("H-DOP", 571), Key{"H-DOPVAL", Role::kSingleLine, 105, Font::kDialog, {Literal(u"99.9"), Literal(u"-1.0")}},
        Static("QUALITY", 572), Key{"QUALTYVAL", Role::kSingleLine, 106, Font::kDialog, {Literal(u"1")}},
        Button("OK", 1)}},
      {"GpsSimulationDlg",
       true,
       {Value("Size"), Picture("Bitmap"), Static("Msg", 0, {Id(558), Id(559)}), Button("OK", 1), Button("Cancel", 2)},
       {{"the value's edit field", RECT{50, 50, 150, 65}}}},
      MessageBox("MsgBox", {Id(1101), Id(1180), Id(1181), Id(1066), Filled(1099, u"100km"), Filled(1099, u"60mls")}),
      MessageBox("TabulantInfo", {Filled(1183, u"\\My Documents"), Id(1184), Id(1185)}),
      MessageBox("LogoBox", {Id(1182)}),
      MessageBox("DestSavedMsgBox", {Id(532)}),
      MessageBox("NoDatasetsMsgBox", {Id(594)}),
      {"StopNavigDlg",
       true,
       {Value("Size"), Picture("Bitmap"), Static("Msg2", 992), Button("Continue", 535), Button("Menu", 470),
        Button("Map", 430), Button("NewDest", 534), Button("NextDest", 1150)}},
      {"DestNotFoundMsgBox",
       true,
       {Value("Size"), Picture("Bitmap"), Static("Msg", 0), Static("Continue", 1067), Button("Back", 1068),
        Button("ShowMap", 1069)}},
      {"IDestNotFoundMsgBox",
       true,
       {Value("Size"), Picture("Bitmap"), Static("Msg", 0), Static("NotRoutable", 1244), Button("OK", 1)}},
      {"DestReachedDlg",
       true,
       {Value("Size"), Picture("Bitmap"), Static("Msg", 537), Static("Msg2", 991), Button("Menu", 470)}},
      {"YesNoDlg", true, {Value("Size"), Picture("Bitmap"), Static("Msg", 0), Button("Yes", 538), Button("No", 539)}},
      {"VersionDlg",
       true,
       {Value("Size"), Picture("Bitmap"), Static("TITLE", 600), Static("VERSION", 596),
        Key{"VERSIONVAL", Role::kSingleLine, 201, Font::kDialog, {Id(601)}}, Static("BUILD", 597),
        Key{"BUILDVAL", Role::kSingleLine, 202, Font::kDialog, {Id(602)}}, Static("DATE", 598),
        Key{"DATEVAL", Role::kSingleLine, 203, Font::kDialog, {Literal(u"Feb 12 2004")}}, Static("COPYRIGHT", 599),
        Button("OK", 1)}},
      {"OldMapDlg",
       true,
       {Value("Size"), Picture("Bitmap"), Static("MsgBig", 1249, {}, Font::kArial12),
        Static("MsgSmall", 1250, {}, Font::kArial11), Button("OK", 1252), Button("Ignore", 1251, Font::kArial11)}},
      {"ValueDlg1",
       true,
       {Value("Size"), Picture("Bitmap"), Static("Continue", 1067), Static("Msg", 0, {Id(1123)}),
        Button("StopLog", 1124), Button("EnterCheck", 1125), Button("Cancel", 2)},
       {{"the text's edit field (no Input key in this section)", RECT{20, 20, 205, 37}}}},
      // The trip logbook's start dialog.
      {"ValueDlg",
       true,
       {Value("Size"), Picture("Bitmap"), Static("Msg", 0, {Id(1123)}), Box("Input"), Button("Cancel", 2),
        Button("OK", 1)}},
      {"PersonalDestDlg",
       true,
       {Value("Size"), Picture("Bitmap"), Static("Msg", 0), Box("Input"), Button("Cancel", 2), Button("OK", 1)}},
      {"StopLogDlg",
       true,
       {Value("Size"), Picture("Bitmap"), Static("Msg", 0, {Id(1172)}), Button("OK", 1), Button("Cancel", 2)}},
      {"StreetBlockDlg",
       true,
       {Value("Size"), Picture("Bitmap"), Static("Msg", 0), Button("Cancel", 2), Button("OK", 1), Button("UP", 978),
        Button("DOWN", 982)},
       {{"the value's edit field", RECT{20, 60, 115, 77}}}},
      {"NavWithoutGPSDlg", true, {Value("Size"), Picture("Bitmap"), Static("Msg", 1209), Button("Cancel", 2)}},
      {"ListDlg",
       false,
       {Value("Size"), Picture("Bitmap"), Key{"Status", Role::kArea},
        Static("Title", 0, {Filled(1128, u"95500 Heinersreuth"), Filled(1129, u"Hauptstraße 12a")}, Font::kPageTitle),
        Box("Items"),
        Button("OK", 1047), Button("Cancel", 1130),
        Key{"RealGPS", Role::kIndicator, 1140, Font::kIndicator, {Literal(u"GPS!"), Literal(u"GPS 12")}},
        Key{"RealLOGO", Role::kLogo, 1184}}},
      {"NearestPOIPage",
       false,
       {Value("Size"), Picture("Bitmap"), Key{"Status", Role::kArea}, Static("TypeStatic", 1233), Box("TypeCb"),
        Static("RadiusStatic", 1230), Box("RadiusCb"), Box("Items"), Button("OK", 1047), Button("Cancel", 320),
        Key{"RealGPS", Role::kIndicator, 1140, Font::kIndicator, {Literal(u"GPS!"), Literal(u"GPS 12")}},
        Key{"RealLOGO", Role::kLogo, 1184}}},
      {"MapListDlg",
       false,
       {Value("Size"), Picture("Bitmap"), Key{"Status", Role::kArea}, Static("Title", 585), Box("Items"),
        Button("OK", 1047), Button("Cancel", 320),
        Key{"RealGPS", Role::kIndicator, 1140, Font::kIndicator, {Literal(u"GPS!"), Literal(u"GPS 12")}},
        Key{"RealLOGO", Role::kLogo, 1184}}},
      {"AddressPage",
       false,
       {Value("Size"), Picture("Bitmap"), Key{"Status", Role::kArea},
        Static("Title", 0, {Id(103), Id(521), Id(525)}, Font::kPageTitle),
        Static("Search", 1242), Box("SearchField"), Box("Items"), Button("Delete", 528), Button("Rename", 1248),
        Button("OK", 1047), Button("Cancel", 320),
        Key{"RealGPS", Role::kIndicator, 1140, Font::kIndicator, {Literal(u"GPS!"), Literal(u"GPS 12")}},
        Key{"RealLOGO", Role::kLogo, 1184}}},
      {"ExtContactDlg",
       false,
       {Value("Size"), Picture("Bitmap"), Key{"Status", Role::kArea}, Static("Title", 1110, {}, Font::kPageTitle),
        Static("Search", 1242),
        Box("SearchField"), Box("Items"), Button("OK", 1047), Button("Cancel", 320),
        Key{"RealGPS", Role::kIndicator, 1140, Font::kIndicator, {Literal(u"GPS!"), Literal(u"GPS 12")}},
        Key{"RealLOGO", Role::kLogo, 1184}}},
      {"NavShowPage",
       false,
       {Value("Size"), Picture("Bitmap"), Key{"Status", Role::kArea}, Key{"RealArea", Role::kArea},
        Button("StartNavigation", 501), Button("Cancel", 320),
        Key{"RealGPS", Role::kIndicator, 1140, Font::kIndicator, {Literal(u"GPS!"), Literal(u"GPS 12")}},
        Key{"RealLOGO", Role::kLogo, 1184}}},
      {"MovingMap",
       false,
       {Value("Size"), Picture("Bitmap"), Key{"Status", Role::kArea}, Key{"RealArea", Role::kArea},
        Button("Cancel", 320),
        Key{"RealGPS", Role::kIndicator, 1140, Font::kIndicator, {Literal(u"GPS!"), Literal(u"GPS 12")}},
        Key{"RealLOGO", Role::kLogo, 1184}}},
      {"NavigMainPage",
       false,
       {Value("Size"), Picture("Bitmap"), Key{"Status", Role::kArea}, Static("CountryStatic", 1214), Box("CountryCb"),
        Static("CityStatic", 586, {Id(595)}), Box("CityCb"), Static("TypeStatic", 587), Box("TypeCb"),
        Static("StreetStatic", 588), Box("StreetCb"), Static("HNumStatic", 592), Box("HNum"), Button("SaveAs", 582),
        Button("Recent", 503), Button("Personal", 522), Button("MapSpec", 526), Button("ExtContact", 1110),
        Button("NearestPOI", 1228), Static("Ziel", 593), Button("Finish", 501), Button("ShowOnMap", 552),
        Button("Cancel", 470),
        Key{"RealGPS", Role::kIndicator, 1140, Font::kIndicator, {Literal(u"GPS!"), Literal(u"GPS 12")}},
        Key{"RealLOGO", Role::kLogo, 1184}}},
      {"TourMainPage",
       false,
       {Value("Size"), Picture("Bitmap"), Key{"Status", Role::kArea}, Static("CountryStatic", 1214), Box("CountryCb"),
        Static("CityStatic", 586, {Id(595)}), Box("CityCb"), Static("TypeStatic", 587), Box("TypeCb"),
        Static("StreetStatic", 588), Box("StreetCb"), Static("HNumStatic", 592), Box("HNum"), Button("SaveAs", 582),
        Button("Recent", 503), Button("Personal", 522), Button("MapSpec", 526), Button("ExtContact", 1110),
        Button("NearestPOI", 1228), Static("Ziel", 593), Button("CurrentPos", 1109), Button("TakeOn", 473),
        Button("Cancel", 320),
        Key{"RealGPS", Role::kIndicator, 1140, Font::kIndicator, {Literal(u"GPS!"), Literal(u"GPS 12")}},
        Key{"RealLOGO", Role::kLogo, 1184}}},
      {"TourList",
       false,
       {Value("Size"), Picture("Bitmap"), Key{"Status", Role::kArea}, Static("Title", 471, {}, Font::kPageTitle),
        Box("Items"),
        Button("MoveUp", 1111), Button("MoveDown", 1113), Button("Delete", 528), Button("DeleteAll", 1119),
        Button("Input", 472), Button("Calculate", 581), Button("NavStart", 501), Button("MainMenu", 561),
        Key{"RealGPS", Role::kIndicator, 1140, Font::kIndicator, {Literal(u"GPS!"), Literal(u"GPS 12")}},
        Key{"RealLOGO", Role::kLogo, 1184}}},
      {"DistanceBar", false, {Value("Size"), Value("BackColor"), Value("BarColor"), Value("FrameColor")}},
      {"Arrow", false, {Value("Size"), Box("Distance"), Box("Speed"), Value("CrossColor")}},
      RouteOptions("NavOptPage", "NavStart", 501),
      RouteOptions("RouteOptPage", "ShowInMap", 562),
      {"RouteCalcPage",
       false,
       {Value("Size"), Picture("Bitmap"), Key{"Status", Role::kArea}, Key{"RealArea", Role::kArea},
        Static("Dist", 554), Key{"DistData", Role::kSingleLine, 0, Font::kArial11, {Literal(u"1234km"), Literal(u"999mls")}},
        Static("Duration", 557), Key{"DurationData", Role::kSingleLine, 0, Font::kArial11, {Literal(u"99:59")}},
        Button("ShowRouteList", 1108), Button("MainMenu", 561), Button("Cancel", 320),
        Key{"RealGPS", Role::kIndicator, 1140, Font::kIndicator, {Literal(u"GPS!"), Literal(u"GPS 12")}},
        Key{"RealLOGO", Role::kLogo, 1184}}},
      {"RouteList",
       false,
       {Value("Size"), Picture("Bitmap"), Key{"Status", Role::kArea}, Static("Title", 1106, {}, Font::kPageTitle),
        Box("Items"),
        Button("ShowMap", 1107), Button("StartNavigation", 501), Button("StartSimulation", 1096),
        Button("Cancel", 320), Button("MainMenu", 561),
        Key{"RealGPS", Role::kIndicator, 1140, Font::kIndicator, {Literal(u"GPS!"), Literal(u"GPS 12")}},
        Key{"RealLOGO", Role::kLogo, 1184}}},
      {"CNMapPage",
       false,
       {Value("Size"), Picture("Bitmap"), Key{"Status", Role::kArea}, Key{"RealArea", Role::kArea},
        Static("NextStreet", 1064), Static("CurrentStreet", 1065), Static("DistBtnTxt", 554, {Id(555), Id(557)}, Font::kArial11),
        Static("DistData", 1045, {Literal(u"999.9 km"), Literal(u"12:59 pm"), Literal(u"99:59")}, Font::kArial11),
        Button("Stop", 583), Button("BlockStreet", 1121),
        Key{"RealGPS", Role::kIndicator, 1140, Font::kIndicator, {Literal(u"GPS!"), Literal(u"GPS 12")}},
        Key{"RealLOGO", Role::kLogo, 1184}}},
      OptionPageSection("NavigPage",
                        {Choice("ShowMap", 1026, "YesArrow", 1053, "StaticYesArrow", 547, "NoArrow", 1055,
                                "StaticNoArrow", 548),
                         Choice("ShowNorth", 1025, "YesNorth", 1045, "StaticYesNorth", 549, "NoNorth", 1047,
                                "StaticNoNorth", 550),
                         Choice("Points", 590, "YesPoi", 1049, "StaticYesPoi", 545, "NoPoi", 1051, "StaticNoPoi", 546),
                         Choice("ShowStreetNames", 1105, "YesStreetInMap", 1106, "StaticYesStreetInMap", 1103,
                                "NoStreetInMap", 1108, "StaticNoStreetInMap", 1104)}),
      OptionPageSection("MapPage",
                        {Choice("Points", 590, "YesPoi", 1058, "statTextYesPoi", 545, "NoPoi", 1061, "statTextNoPoi",
                                546),
                         Choice("DriveThroughTitle", 1234, "DriveThrough", 1237, "statDriveThrough", 1236,
                                "NotDriveThrough", 1241, "statNotDriveThrough", 1235)}),
      OptionPageSection("FormatPage",
                        {Choice("StaticUnitLength", 1220, "Kilometres", 1222, "StaticKilometres", 1215, "Miles", 1224,
                                "StaticMiles", 1216),
                         Choice("StaticTimeFormat", 1221, "12h", 1226, "Static12h", 1217, "24h", 1228, "Static24h",
                                1218)}),
      OptionPageSection("GpsConf", {{Static("Choose port", 589), Box("ComboPorts"), Static("Choose BoudRate", 1237),
                                     Box("BoudRates")}}),
      // Each step carries its indicator too, at the same key: a text face without a text of its own.
      OptionPageSection("VolCntr",
                        {{Static("Loudness", 1206), Key{"VolumeArea", Role::kArea}, Key{"VolumeBar", Role::kArea},
                          Button("TurnDown", 1201), Button("TurnUp", 1199), Key{"RadioMuting", Role::kToggle, 1245},
                          Static("statRadioMuting", 1238)}}),
  };
  return sections;
}

// Every string id the code loads outside the sections (title, hemispheres, messages by number, prefixes).
constexpr int kStringIds[] = {1,    320,  420,  430,  440,  450,  460,  470,  529,  531,  532,  534,  535,  537,
                              538,  539,  558,  559,  568,  569,  570,  571,  572,  585,  594,  596,  597,  598,
                              599,  600,  601,  602,  991,  992,  1067, 1068, 1069, 1101, 1102, 1124, 1125, 1138,
                              1150, 1180, 1181, 1182, 1183, 1184, 1185, 1188, 1209, 1210, 1211, 1212, 1213, 1241,
                              1244, 1249, 1250, 1251, 1252, 1047, 1130, 1196, 1243, 1132, 1133, 1134, 1135,
                              1136, 1137, 1177, 560,  1168, 1169, 1170, 1171, 431,  993,  595,  471,  1120, 1149,
                              1166, 1167, 536,  543,  1074, 1079, 1086, 1090, 1152, 1153, 1154, 1155, 1156,
                              1157, 1158, 1159, 1160, 1161, 1162, 1163, 1164, 1165};
// The strings into which the code puts a text of its own at "<@>"; anywhere else "<@>" would be shown as it is.
const std::set<int> kFilledStrings = {1128, 1129, 1183, 1099};
// Hemisphere texts go into buffers of 9 characters.
constexpr int kHemispheres[] = {1210, 1211, 1212, 1213};
constexpr size_t kMaxHemisphereLength = 8;
// Text faces start 16 pixels from the left edge (plain) or after a marker of as much again.
constexpr int kFaceIndent = 16;

struct Accelerator {
  WORD key;
  WORD command;
};
// Table 225 of the main window: exactly these keys (none for the moving map, whose button may be disabled, and
// none on the developer keys).
const Accelerator kMainAccelerators[] = {{VK_F1 + 1, 420}, {VK_F1 + 2, 430}, {VK_F1 + 4, 585}, {VK_F1 + 5, 440},
                                         {VK_F1 + 9, 460}};
constexpr WORD kDeveloperKeys[] = {'L', 'P', 'R', 'S', 'V'};

std::string Narrow(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The data set made once for the whole suite.
class UiDataSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new platform::testing::TempFolder("ui_data_set");
    std::string error;
    s_made = uidata::MakeUiData(UI_DATA_SOURCE, s_folder->Path(), error) &&
             uidata::ReadUiSources(UI_DATA_SOURCE, s_sources, error);
    s_error = error;
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }

  void SetUp() override { ASSERT_TRUE(s_made) << s_error; }

  // Runs `check` once per language with the language's bundle loaded as the program loads it and its screen
  // description read through the program's ini reader.
  template <class Check>
  void ForEachLanguage(Check check) {
    for (const uidata::Language& language : uidata::kLanguages) {
      SCOPED_TRACE(language.code);
      platform::ScopedSetting program("program_folder", s_folder->Path());
      platform::ScopedSetting root("device_root", s_folder->Path());
      platform::ScopedSetting width("screen.width", "240");
      platform::ScopedSetting height("screen.height", "320");
      platform::ScopedSetting dpi("screen.dpi", "96");
      HMODULE bundle = LoadLibraryW(platform::Utf8ToUtf16(std::string("Lang") + language.code + "CE.dll").c_str());
      ASSERT_NE(bundle, nullptr);
      check(language, bundle, MakeProgramPath(platform::Utf8ToUtf16(uidata::ScreenDescriptionName(language))));
      FreeLibrary(bundle);
    }
  }

  static std::u16string String(HMODULE bundle, int id) {
    const WCHAR* text = nullptr;
    const int length = LoadStringW(bundle, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? std::u16string(text, static_cast<size_t>(length)) : std::u16string();
  }

  static std::u16string Read(const std::u16string& file, const char* section, const char* key) {
    std::u16string value;
    IniReadString(value, platform::Utf8ToUtf16(section), platform::Utf8ToUtf16(key), file, nullptr);
    return value;
  }

  // The screen description as written, read with the program's line rules (the ini reader cannot list keys).
  static uidata::ScreenDescription Listed(const uidata::Language& language) {
    std::string bytes, error;
    EXPECT_TRUE(uidata::ReadSourceFile(s_folder->Path() + "/" + uidata::ScreenDescriptionName(language), bytes, error));
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      EXPECT_EQ(bytes[i + 1], '\0') << "a character beyond ASCII at byte " << i;
      text.push_back(bytes[i]);
    }
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << "a line without CR LF before byte " << 2 * at;
    }
    uidata::ScreenDescription screen;
    EXPECT_TRUE(uidata::ReadScreenDescription(text, uidata::ScreenDescriptionName(language), screen, error)) << error;
    return screen;
  }

  static inline platform::testing::TempFolder* s_folder = nullptr;
  static inline bool s_made = false;
  static inline std::string s_error;
  // The ids each language's source gives a text: the bundle must hold exactly their texts.
  static inline uidata::UiSources s_sources;
};

TEST_F(UiDataSet, EverySectionAndKeyTheCodeReadsIsThereAndNothingElse) {
  std::map<std::string, std::set<std::string>> first_keys;
  ForEachLanguage([&](const uidata::Language& language, HMODULE, const std::u16string& file) {
    const uidata::ScreenDescription listed = Listed(language);
    std::map<std::string, std::set<std::string>> keys;
    for (const uidata::IniSection& section : listed.sections) {
      for (const uidata::IniPair& pair : section.pairs) keys[section.name].insert(pair.key);
    }
    if (first_keys.empty()) {
      first_keys = keys;
    } else {
      EXPECT_EQ(keys, first_keys) << "the languages differ in sections or keys";
    }
    for (const Section& section : Sections()) {
      const uidata::IniSection* found = listed.Find(section.name);
      ASSERT_NE(found, nullptr) << "no section [" << section.name << "]";
      for (const Key& key : section.keys) {
        EXPECT_NE(found->Find(key.name), nullptr) << "[" << section.name << "] lacks " << key.name;
        EXPECT_FALSE(Read(file, section.name, key.name).empty()) << "[" << section.name << "] " << key.name;
      }
      for (const uidata::IniPair& pair : found->pairs) {
        const bool known = std::any_of(section.keys.begin(), section.keys.end(),
                                       [&](const Key& key) { return pair.key == key.name; });
        EXPECT_TRUE(known) << "[" << section.name << "] " << pair.key << " is read by no code (spelling?)";
      }
    }
    for (const uidata::IniSection& section : listed.sections) {
      const bool known = std::any_of(Sections().begin(), Sections().end(),
                                     [&](const Section& s) { return section.name == s.name; });
      EXPECT_TRUE(known) << "[" << section.name << "] is read by no code";
    }
  });
}

TEST_F(UiDataSet, RectanglesLieInsideTheirSizeAndControlsDoNotOverlap) {
  const LONG base = GetDialogBaseUnits();
  const int base_x = LOWORD(base), base_y = HIWORD(base);
  ForEachLanguage([&](const uidata::Language&, HMODULE, const std::u16string& file) {
    for (const Section& section : Sections()) {
      SCOPED_TRACE(section.name);
      int width = 0, height = 0;
      ASSERT_TRUE(uidata::ParseSize(Narrow(Read(file, section.name, "Size")), width, height));
      ASSERT_GT(width, 0);
      ASSERT_GT(height, 0);
      EXPECT_LE(width, 240);
      EXPECT_LE(height, 320);
      if (section.dialog) {
        // The template holds the size in dialog units; the dialog manager turns it back into pixels.
        EXPECT_EQ(MulDiv(width * 4 / base_x, base_x, 4), width) << "the dialog's width changes in dialog units";
        EXPECT_EQ(MulDiv(height * 8 / base_y, base_y, 8), height) << "the dialog's height changes in dialog units";
      }
      std::vector<std::pair<std::string, RECT>> controls;
      for (const FixedControl& fixed : section.fixed) controls.emplace_back(fixed.what, fixed.rect);
      for (const Key& key : section.keys) {
        if (key.role == Role::kValue || key.role == Role::kPicture) continue;
        const uidata::ControlRect rect = uidata::ParseControlRect(Narrow(Read(file, section.name, key.name)));
        const RECT r{rect.left, rect.top, rect.right, rect.bottom};
        EXPECT_TRUE(rect.Width() > 0 && rect.Height() > 0 && r.left >= 0 && r.top >= 0 && r.right <= width &&
                    r.bottom <= height)
            << key.name << " " << RectText(r) << " outside " << width << "x" << height;
        // Besides buttons of kinds 0 to 3, a box may be a combo box (4) or an edit field (6).
        const int kind = uidata::ControlKind(rect);
        EXPECT_TRUE(kind <= 3 || (key.role == Role::kBox && (kind == 4 || kind == 6)))
            << key.name << ": kind " << kind << " is not one the shipped screens use";
        if (key.role != Role::kArea) controls.emplace_back(key.name, r);
      }
      for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t k = i + 1; k < controls.size(); ++k) {
          EXPECT_FALSE(Overlap(controls[i].second, controls[k].second))
              << controls[i].first << " " << RectText(controls[i].second) << " overlaps " << controls[k].first << " "
              << RectText(controls[k].second);
        }
      }
    }
  });
}

TEST_F(UiDataSet, EveryStringUsedIsInBothBundles) {
  std::set<int> used(std::begin(kStringIds), std::end(kStringIds));
  for (const Section& section : Sections()) {
    for (const Key& key : section.keys) {
      if ((key.role == Role::kStatic || key.role == Role::kButton || key.role == Role::kMenuButton) && key.id > 2) {
        used.insert(key.id);
      }
      for (const Text& text : key.texts) {
        if (text.string_id) used.insert(text.string_id);
      }
    }
  }
  ForEachLanguage([&](const uidata::Language& language, HMODULE bundle, const std::u16string&) {
    for (int id : used) EXPECT_FALSE(String(bundle, id).empty()) << "string " << id << " is missing";
    EXPECT_EQ(String(bundle, 1), u"Travonix");
    for (int id : kHemispheres) EXPECT_LE(String(bundle, id).size(), kMaxHemisphereLength) << "string " << id;
    for (const auto& [id, source] : s_sources.strings.at(language.code)) {
      const std::u16string text = String(bundle, id);
      EXPECT_EQ(text, source) << "string " << id << " differs from its source";
      const bool placeholder = text.find(u"<@>") != std::u16string::npos;
      EXPECT_EQ(placeholder, kFilledStrings.count(id) == 1) << "string " << id << " and its \"<@>\"";
    }
  });
}

TEST_F(UiDataSet, PicturesDecodeAtTheSizeTheyAreShown) {
  ForEachLanguage([&](const uidata::Language&, HMODULE bundle, const std::u16string& file) {
    auto bitmap_size = [&](int id, SIZE& size) {
      HBITMAP bitmap = LoadBitmapW(bundle, MAKEINTRESOURCE(static_cast<WORD>(id)));
      if (!bitmap) return false;
      BITMAP info{};
      GetObjectW(bitmap, sizeof info, &info);
      size = SIZE{info.bmWidth, info.bmHeight};
      DeleteObject(bitmap);
      return true;
    };
    auto expect_picture = [&](int id, const RECT& r, const std::string& where) {
      SIZE size{};
      ASSERT_TRUE(bitmap_size(id, size)) << where << ": picture " << id << " is missing or does not decode";
      EXPECT_EQ(size.cx, r.right - r.left) << where << ": picture " << id << " is stretched";
      EXPECT_EQ(size.cy, r.bottom - r.top) << where << ": picture " << id << " is stretched";
    };
    EXPECT_NE(LoadIconW(bundle, MAKEINTRESOURCE(1)), nullptr) << "icon 1";

    for (const Section& section : Sections()) {
      int width = 0, height = 0;
      uidata::ParseSize(Narrow(Read(file, section.name, "Size")), width, height);
      for (const Key& key : section.keys) {
        const std::string where = std::string("[") + section.name + "] " + key.name;
        const std::u16string value = Read(file, section.name, key.name);
        const uidata::ControlRect rect = uidata::ParseControlRect(Narrow(value));
        const RECT r{rect.left, rect.top, rect.right, rect.bottom};
        if (key.role == Role::kPicture) {
          const std::string name = Narrow(value);
          const std::string lower = platform::Utf16ToUtf8(value).substr(name.size() >= 4 ? name.size() - 4 : 0);
          if (lower == ".emf") {
            // The program plays metafiles itself; the player must accept the shipped one.
            EmfPicture emf;
            EXPECT_TRUE(emf.Load((u"\\Bitmaps\\" + value).c_str())) << where << ": " << name << " is no metafile";
            continue;
          }
          HBITMAP picture = platform::LoadDibPictureW((u"\\Bitmaps\\" + value).c_str());
          ASSERT_NE(picture, nullptr) << where << ": " << name << " is missing or does not decode";
          BITMAP info{};
          GetObjectW(picture, sizeof info, &info);
          DeleteObject(picture);
          if (std::string(key.name) == "RealBackgroundBmp") {
            EXPECT_EQ(info.bmBitsPixel, 2) << where;
          }
          if (std::string(key.name) != "Splash") {
            EXPECT_EQ(info.bmWidth, width) << where << ": " << name << " is stretched";
            EXPECT_EQ(info.bmHeight, height) << where << ": " << name << " is stretched";
          }
        } else if (key.role == Role::kMenuButton) {
          for (int offset : {0, 1, 3}) expect_picture(key.id + offset, r, where);
        } else if (key.role == Role::kIndicator) {
          expect_picture(key.id, r, where);
        } else if (key.role == Role::kLogo) {
          // The logo is a picture button: its pressed picture is the next id.
          for (int offset : {0, 1}) expect_picture(key.id + offset, r, where);
        } else if (key.role == Role::kButton && uidata::ControlKind(rect) <= 1) {
          expect_picture(key.id, r, where);
        } else if (key.role == Role::kToggle) {
          EXPECT_EQ(uidata::ControlKind(rect), 0) << where << ": an indicator is a picture button";
          for (int offset : {0, 1}) expect_picture(key.id + offset, r, where);
        }
      }
    }
  });
}

TEST_F(UiDataSet, MainMenuAcceleratorsAreTable225) {
  ForEachLanguage([&](const uidata::Language&, HMODULE bundle, const std::u16string&) {
    HACCEL table = LoadAcceleratorsW(bundle, MAKEINTRESOURCE(225));
    ASSERT_NE(table, nullptr);
    std::vector<ACCEL> entries(static_cast<size_t>(CopyAcceleratorTableW(table, nullptr, 0)));
    CopyAcceleratorTableW(table, entries.data(), static_cast<int>(entries.size()));
    DestroyAcceleratorTable(table);
    ASSERT_EQ(entries.size(), std::size(kMainAccelerators));
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].fVirt & ~0x80, FVIRTKEY) << i;
      EXPECT_EQ(entries[i].key, kMainAccelerators[i].key) << i;
      EXPECT_EQ(entries[i].cmd, kMainAccelerators[i].command) << i;
      EXPECT_NE(entries[i].cmd, 1102) << "the moving map has no accelerator";
      for (WORD developer : kDeveloperKeys) EXPECT_NE(entries[i].key, developer) << "developer key";
    }
  });
}

// Measures texts as the program draws them: a DC of the screen with the font the code selects.
class Measure {
 public:
  Measure() : m_dc(CreateCompatibleDC(nullptr)) {}
  ~Measure() {
    for (auto& [height_and_weight, font] : m_fonts) DeleteObject(font);
    DeleteDC(m_dc);
  }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;

  // Selects the font; for kDialog none (the DC's own).
  void Use(Font font, const RECT& rect) {
    int height = 0, weight = FW_NORMAL;
    switch (font) {
      case Font::kDialog: SelectObject(m_dc, GetStockObject(SYSTEM_FONT)); return;
      case Font::kArial11: height = -11; break;
      case Font::kArial12: height = -12; break;
      case Font::kTitle: height = -((rect.bottom - rect.top) - 2), weight = FW_BOLD; break;
      case Font::kIndicator:
      case Font::kPageTitle: height = -(rect.bottom - rect.top), weight = FW_BOLD; break;
    }
    HFONT& made = m_fonts[{height, weight}];
    if (!made) made = CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial");
    SelectObject(m_dc, made);
  }
  int Width(const std::u16string& text) {
    SIZE size{};
    GetTextExtentPoint32W(m_dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
  }
  // The box DT_WORDBREAK fills within `width`.
  RECT Wrapped(const std::u16string& text, int width) {
    RECT box{0, 0, width, 0};
    DrawTextW(m_dc, text.c_str(), static_cast<int>(text.size()), &box, DT_CALCRECT | DT_WORDBREAK);
    return box;
  }

 private:
  HDC m_dc;
  std::map<std::pair<int, int>, HFONT> m_fonts;
};

TEST_F(UiDataSet, TextsFitWhereTheyAreDrawn) {
  ForEachLanguage([&](const uidata::Language& language, HMODULE bundle, const std::u16string& file) {
    Measure measure;
    auto text_of = [&](const Text& text) {
      std::u16string out = text.literal ? std::u16string(text.literal) : std::u16string();
      if (text.string_id) out += String(bundle, text.string_id);
      if (text.fill) {
        const size_t at = out.find(u"<@>");
        if (at != std::u16string::npos) out.replace(at, 3, text.fill);
      }
      return out;
    };
    std::map<WORD, std::u16string> strings;
    for (const auto& entry : s_sources.strings.at(language.code)) strings[entry.first] = String(bundle, entry.first);
    for (const Section& section : Sections()) {
      for (const Key& key : section.keys) {
        const std::string where = std::string("[") + section.name + "] " + key.name;
        const uidata::ControlRect rect = uidata::ParseControlRect(Narrow(Read(file, section.name, key.name)));
        const RECT r{rect.left, rect.top, rect.right, rect.bottom};
        std::vector<std::u16string> texts;
        for (const Text& text : key.texts) texts.push_back(text_of(text));
        if ((key.role == Role::kStatic || key.role == Role::kButton) && key.id != 0) {
          texts.push_back(uidata::DialogItemText(strings, key.id));
        }
        // A list page's title takes the font its Status area makes.
        if (key.font == Font::kPageTitle) {
          const uidata::ControlRect status = uidata::ParseControlRect(Narrow(Read(file, section.name, "Status")));
          measure.Use(key.font, RECT{status.left, status.top, status.right, status.bottom});
        } else {
          measure.Use(key.font, r);
        }
        for (const std::u16string& text : texts) {
          const std::string shown = Narrow(text);
          if (key.role == Role::kStatic) {
            const RECT box = measure.Wrapped(text, rect.Width());
            EXPECT_LE(box.bottom - box.top, rect.Height()) << where << ": \"" << shown << "\" is too tall";
            EXPECT_LE(box.right - box.left, rect.Width()) << where << ": \"" << shown << "\" has a word too wide";
          } else if (key.role == Role::kButton) {
            // Kind 0 shows its picture only; the other kinds draw the text on one line after the face's indent.
            const int kind = uidata::ControlKind(rect);
            if (kind == 0) continue;
            const int indent = kind == 3 ? 2 * kFaceIndent : kFaceIndent;
            EXPECT_LE(measure.Width(text), rect.Width() - indent) << where << ": \"" << shown << "\" is too wide";
          } else {
            EXPECT_LE(measure.Width(text), rect.Width()) << where << ": \"" << shown << "\" is too wide";
          }
        }
      }
    }
  });
}

// WCAG relative luminance of a colour.
double Luminance(COLORREF colour) {
  auto linear = [](BYTE channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(GetRValue(colour)) + 0.7152 * linear(GetGValue(colour)) + 0.0722 * linear(GetBValue(colour));
}

double ContrastRatio(COLORREF a, COLORREF b) {
  const double lighter = std::max(Luminance(a), Luminance(b));
  const double darker = std::min(Luminance(a), Luminance(b));
  return (lighter + 0.05) / (darker + 0.05);
}

TEST(ContrastRatio, MatchesTheKnownExtremes) {
  EXPECT_NEAR(ContrastRatio(0xFFFFFF, 0x000000), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(0x777777, 0x777777), 1.0, 1e-9);
  EXPECT_LT(ContrastRatio(0xFFFFFF, SchematicCrossingView::kDefaultCrossColor), 4.5);
}

// A colour the navigation screen draws: a fixed one of the code, or a key of the screen description read as the
// program reads it (the code's default when the key is missing, the low 24 bits).
struct ShownColour {
  COLORREF fixed = 0;
  const char* section = nullptr;
  const char* key = nullptr;
  COLORREF fallback = 0;
};

// Where the navigation screen draws over a box whose colour the screen description chooses. Text needs 4.5:1,
// a shape beside another shape 3:1.
struct ContrastCase {
  const char* what;
  ShownColour front;
  ShownColour back;
  double minimum;
};

const ContrastCase kContrastCases[] = {
    {"the distance text on the next-crossing view's distance box",
     {SchematicCrossingView::kTextColour},
     {0, "Arrow", "CrossColor", SchematicCrossingView::kDefaultCrossColor},
     4.5},
    {"the arrow's left half beside its right half",
     {SchematicCrossingView::kArrowLeft},
     {0, "Arrow", "CrossColor", SchematicCrossingView::kDefaultCrossColor},
     3.0},
};

TEST_F(UiDataSet, TextsOverColouredBoxesOfTheNavigationScreenAreReadable) {
  ForEachLanguage([&](const uidata::Language&, HMODULE, const std::u16string& file) {
    auto colour_of = [&](const ShownColour& shown) {
      if (shown.section == nullptr) return shown.fixed;
      const int read = IniReadInt(platform::Utf8ToUtf16(shown.section), platform::Utf8ToUtf16(shown.key), file,
                                  static_cast<int>(shown.fallback));
      return static_cast<COLORREF>(read) & 0xFFFFFF;
    };
    for (const ContrastCase& entry : kContrastCases) {
      const double ratio = ContrastRatio(colour_of(entry.front), colour_of(entry.back));
      EXPECT_GE(ratio, entry.minimum) << entry.what;
    }
  });
}

}  // namespace
