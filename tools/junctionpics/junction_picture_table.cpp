// The junction pictures the program ships with (see junction_picture_table.h).
#include "tools/junctionpics/junction_picture_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <initializer_list>

#include "handheld/mapviews/junction_description.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pictures.h"
#include "platform/kernel/atomic_file.h"

namespace junctionpics {

namespace {

// Pictures are drawn in a box of 100 x 100 units around the junction at (50, 50), y downwards. Every point is a
// whole unit, so that a second picture joins the first exactly (the join moves it by whole units).
constexpr double kCentre = 50.0;
constexpr double kArm = 40.0;
constexpr double kPi = 3.14159265358979323846;

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Line {
  Point from;
  Point to;
  int type = 0;  // 1: the route
};

// The point at `distance` units from the centre on the compass bearing `degrees` (0 up, 90 right).
Point At(double degrees, double distance) {
  const double radians = degrees * kPi / 180.0;
  return Point{static_cast<int>(std::lround(kCentre + distance * std::sin(radians))),
               static_cast<int>(std::lround(kCentre - distance * std::cos(radians)))};
}

const Point kJunction{50, 50};
const Point kEntryStart{50, 95};

// A plain junction: the route comes in from the bottom and leaves on `exit`; `others` are the other roads.
std::vector<Line> Crossing(double exit, std::initializer_list<double> others) {
  std::vector<Line> lines{{kEntryStart, kJunction, 1}};
  for (const double bearing : others) lines.push_back({kJunction, At(bearing, kArm), 0});
  lines.push_back({kJunction, At(exit, kArm), 1});
  return lines;
}

// A turn back: up to the junction, across and down the other carriageway.
std::vector<Line> UTurn() {
  const Point top_right{56, 45};
  const Point top_left{44, 45};
  return {{Point{56, 95}, top_right, 1}, {top_right, Point{56, 10}, 0}, {top_left, Point{44, 10}, 0},
          {top_right, top_left, 1}, {top_left, Point{44, 95}, 1}};
}

// A motorway fork: both carriageways' edges come in from the bottom and part; the taken branch is the route.
std::vector<Line> Bifurcation(bool left) {
  const Point fork{50, 55};
  const double taken = left ? -25.0 : 25.0;
  std::vector<Line> lines{{Point{50, 95}, fork, 1},
                          {Point{42, 95}, Point{42, 60}, 0},
                          {Point{58, 95}, Point{58, 60}, 0}};
  lines.push_back({fork, At(-taken, 45.0), 0});
  lines.push_back({fork, At(taken, 45.0), 1});
  return lines;
}

// A roundabout entered from the bottom; exit `exit` (1 to 8) is taken, counter-clockwise or clockwise. The ring
// is a chain of short chords; the route runs along it from the entry to the exit.
std::vector<Line> Roundabout(int exit, bool clockwise) {
  constexpr double kRing = 18.0;
  constexpr double kStep = 10.0;   // degrees per chord
  constexpr double kSpacing = 40.0;  // degrees between exits
  const double direction = clockwise ? 1.0 : -1.0;
  const Point entry_on_ring = At(180.0, kRing);
  std::vector<Line> lines{{kEntryStart, entry_on_ring, 1}};
  const double exit_bearing = 180.0 + direction * kSpacing * exit;
  for (int other = 1; other <= 8; ++other) {
    if (other == exit) continue;
    const double bearing = 180.0 + direction * kSpacing * other;
    lines.push_back({At(bearing, kRing), At(bearing, kRing + 25.0), 0});
  }
  // The ring: 36 chords, those between the entry and the exit in the driving direction on the route.
  std::vector<Line> route_chords;
  const int route_steps = static_cast<int>(std::lround(kSpacing * exit / kStep));
  for (int step = 0; step < 36; ++step) {
    const double from = 180.0 + direction * kStep * step;
    const double to = from + direction * kStep;
    const Line chord{At(from, kRing), At(to, kRing), step < route_steps ? 1 : 0};
    (chord.type == 1 ? route_chords : lines).push_back(chord);
  }
  lines.insert(lines.end(), route_chords.begin(), route_chords.end());
  lines.push_back({At(exit_bearing, kRing), At(exit_bearing, kRing + 27.0), 1});
  return lines;
}

std::vector<Line> Picture(int32_t kind) {
  switch (kind) {
    case 0: return Crossing(0.0, {-90.0, 90.0});      // straight on (also the far-away advice)
    case 1: return Crossing(-45.0, {0.0});            // slight left
    case 2: return Crossing(-90.0, {0.0, 90.0});      // left
    case 3: return Crossing(45.0, {0.0});             // slight right
    case 4: return Crossing(90.0, {0.0, -90.0});      // right
    case 5: return UTurn();
    case 6: return Crossing(-135.0, {0.0, 90.0});     // hard left
    case 7: return Crossing(135.0, {0.0, -90.0});     // hard right
    case 8: return Crossing(-30.0, {30.0});           // keep left at a fork
    case 9: return Crossing(30.0, {-30.0});           // keep right at a fork
    case 16: return Crossing(0.0, {30.0});            // straight on, not right
    case 17: return Crossing(0.0, {-30.0});           // straight on, not left
    case 34: return Crossing(-30.0, {0.0});           // left, not straight on
    case 35: return Crossing(30.0, {0.0});            // right, not straight on
    case 29: return Bifurcation(true);
    case 30: return Bifurcation(false);
    default: break;
  }
  if (kind >= 21 && kind <= 28) return Roundabout(kind - 20, false);
  if (kind >= 221 && kind <= 228) return Roundabout(kind - 220, true);
  return {};
}

std::string Number(int value) {
  char text[16];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The destination bitmaps, drawn through the project's drawing calls onto white.
bool DrawDestination(bool approach, const std::string& path) {
  const int size = kDestinationSize;
  std::vector<uint32_t> white(static_cast<size_t>(size) * size, 0xFFFFFF);
  HBITMAP bitmap = platform::CreateBitmapFromPixels(size, size, white.data());
  if (bitmap == nullptr) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 64, 200));
  HGDIOBJ old_brush = SelectObject(dc, black);
  // The flag: a pole and a chequered cloth; smaller and in the upper right when an arrow approaches it.
  const int x0 = approach ? 28 : 14;
  const int y0 = approach ? 4 : 6;
  const int square = approach ? 4 : 5;
  Rectangle(dc, x0, y0, x0 + 3, approach ? 40 : 60);
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 7; ++column) {
      if ((row + column) % 2 != 0) continue;
      const int left = x0 + 3 + column * square;
      const int top = y0 + 2 + row * square;
      Rectangle(dc, left, top, left + square + 1, top + square + 1);
    }
  }
  if (approach) {
    SelectObject(dc, blue);
    const POINT arrow[] = {{6, 60}, {16, 60}, {22, 46}, {27, 50}, {29, 34}, {15, 40}, {20, 43}};
    Polygon(dc, arrow, 7);
  }
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  SelectObject(dc, previous);
  DeleteObject(black);
  DeleteObject(blue);
  DeleteDC(dc);
  const bool written = platform::SaveBmp(bitmap, path, 24);
  DeleteObject(bitmap);
  return written;
}

}  // namespace

const std::vector<int32_t>& DescriptionKinds() {
  static const std::vector<int32_t> kinds = [] {
    std::vector<int32_t> list;
    for (int32_t kind = 0; kind <= 9; ++kind) list.push_back(kind);
    for (const int32_t kind : {16, 17}) list.push_back(kind);
    for (int32_t kind = 21; kind <= 28; ++kind) list.push_back(kind);
    for (int32_t kind = 221; kind <= 228; ++kind) list.push_back(kind);
    for (const int32_t kind : {29, 30, 34, 35}) list.push_back(kind);
    return list;
  }();
  return kinds;
}

std::string DescriptionText(int32_t kind) {
  std::string text;
  for (const Line& line : Picture(kind)) {
    text += Number(line.from.x) + "," + Number(line.from.y) + "," + Number(line.to.x) + "," + Number(line.to.y) +
            "," + Number(line.type) + "\r\n";
  }
  return text;
}

bool WriteJunctionPictures(const std::string& folder, std::string& error) {
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  if (failure) {
    error = "cannot create " + folder + ": " + failure.message();
    return false;
  }
  for (const int32_t kind : DescriptionKinds()) {
    const std::string path = folder + "/Bitmap" + Number(kind) + ".txt";
    if (!platform::ReplaceFileContents(path, DescriptionText(kind))) {
      error = "cannot write " + path;
      return false;
    }
  }
  for (const bool approach : {false, true}) {
    const std::string path = folder + (approach ? "/DestAppr.bmp" : "/DestFlag.bmp");
    if (!DrawDestination(approach, path)) {
      error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

std::vector<PictureCheck> CheckJunctionPictures(const std::string& folder, std::vector<std::string>& problems) {
  std::vector<PictureCheck> checks;
  for (const int32_t kind : DescriptionKinds()) {
    PictureCheck check;
    check.kind = kind;
    JunctionSegmentList route, side;
    DescriptionReader reader(route, side);
    const std::string path = folder + "/Bitmap" + Number(kind) + ".txt";
    check.present = ReadDescriptionFile(path, reader);
    if (!check.present) {
      problems.push_back("missing " + path);
      checks.push_back(check);
      continue;
    }
    check.route_lines = route.size();
    check.side_lines = side.size();
    if (route.empty()) problems.push_back("no route line in " + path);
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool first = true;
    for (const JunctionSegmentList* list : {&route, &side}) {
      for (const JunctionSegment& s : *list) {
        for (const GeoPoint p : {s.from, s.to}) {
          if (first) {
            min_x = max_x = p.x;
            min_y = max_y = p.y;
            first = false;
          }
          min_x = std::min(min_x, p.x);
          max_x = std::max(max_x, p.x);
          min_y = std::min(min_y, p.y);
          max_y = std::max(max_y, p.y);
        }
      }
    }
    check.width = max_x - min_x;
    check.height = max_y - min_y;
    check.one_chain = !route.empty();
    for (size_t k = 1; k < route.size(); ++k) {
      if (!(route[k].from == route[k - 1].to)) check.one_chain = false;
    }
    checks.push_back(check);
  }
  for (const char* name : {"DestFlag.bmp", "DestAppr.bmp"}) {
    const std::string path = folder + "/" + name;
    HBITMAP bitmap = platform::LoadBmpFile(path);
    if (bitmap == nullptr) {
      problems.push_back("missing or unreadable " + path);
      continue;
    }
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    if (info.bmWidth > 96 || info.bmHeight > 96) problems.push_back("larger than 96 x 96: " + path);
    DeleteObject(bitmap);
  }
  return checks;
}

}  // namespace junctionpics
