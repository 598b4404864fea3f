// The label layer of a map canvas: while the map is drawn it computes each label's rotated box, refuses
// duplicates and labels that collide with more important ones, keeps the placed labels for the rest of the paint
// (and across paints that reuse the offscreen bitmap) and draws them all at the end, above the map. The drawing
// context owns one in its paint cache and forwards the renderer's label requests to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "display/display_flavour.h"
#include "display/label_caches.h"
#include "platform/gdi/gdi.h"

// Fill, and text and border colours, of a boxed label (road numbers).
struct BoxColors {
  COLORREF box = 0;
  COLORREF text = 0;
  friend bool operator==(const BoxColors&, const BoxColors&) = default;
};

// Label fonts and colours shared by every canvas of the program: font id 0 is the regular label font, 1 the bold
// one, 3 and above fonts registered by point types (one id per distinct LOGFONT, compared byte by byte; ids are
// never taken back).
class LabelSettings {
 public:
  static constexpr uint32_t kRegularFont = 0;
  static constexpr uint32_t kBoldFont = 1;
  static constexpr uint32_t kFirstRegisteredFont = 3;
  static constexpr COLORREF kDarkText = 0x3C3C3C;
  static constexpr COLORREF kLightText = 0xDCDCDC;

  // The program's settings.
  static LabelSettings& Instance();

  // The id of `font`, registering it when it is new.
  uint32_t RegisterFont(const LOGFONTA& font);
  // The LOGFONT of an id: 0 and 1 the two label fonts, registered ids their font; null for an unknown id.
  const LOGFONTA* FontOf(uint32_t id) const;

  LOGFONTA regularFont{};
  LOGFONTA boldFont{};
  COLORREF labelTextColor = kDarkText;
  COLORREF labelHaloColor = kLightText;

 private:
  std::map<std::array<uint8_t, sizeof(LOGFONTA)>, uint32_t> m_ids;
  std::map<uint32_t, LOGFONTA> m_fonts;
  uint32_t m_next_id = kFirstRegisteredFont;
};

// One placed or candidate label. corners: the text origin (top-left of the text), top-right, bottom-right,
// bottom-left of the rotated text rectangle; box: the smallest rectangle holding them.
struct Label {
  RECT box{};
  std::array<POINT, 4> corners{};
  double angle = 0;  // radians, counter-clockwise on the screen
  bool boxed = false;
  uint32_t priority = 0;  // the object type code; smaller is more important
  uint32_t fontId = 0;
  COLORREF textColor = 0;
  COLORREF haloColor = 0;
  COLORREF boxColor = 0;
  COLORREF boxTextColor = 0;
  std::string text;  // Windows-1252; the handheld draws and measures it as UTF-16
  // Carried over from the previous paint by a pan: the kept picture holds it already.
  bool kept = false;
};

// The rotated rectangle of size w x h centred on `centre`, turned counter-clockwise on the screen by `angle`.
void BuildRotatedBox(Label& label, POINT centre, int32_t width, int32_t height, double angle);
// max(dx, dy) + min(dx, dy) / 3 of the absolute differences.
int32_t ApproximateDistance(POINT a, POINT b);
// The points kept by simplifying with `tolerance` (first and last always kept), as indexes into `points`.
std::vector<size_t> SimplifyPolyline(const POINT* points, size_t count, int32_t tolerance);
// Whether two placed labels collide: their boxes overlap (half-open) and one of twelve edge pairs touch or cross.
bool LabelsConflict(const Label& candidate, const Label& placed);
// Tenths of a degree a label is drawn at: trunc(angle x 1800 / pi) rounded toward zero to a multiple of 20.
int32_t DrawingEscapement(double angle);

class LabelLayer {
 public:
  static constexpr uint32_t kMaxLabels = 200;
  // Only the first points of a polyline are considered for its label.
  static constexpr size_t kMaxLabelPoints = 100;
  static constexpr int32_t kSimplifyTolerance = 4;

  explicit LabelLayer(DisplayFlavour flavour = kBuildDisplayFlavour,
                      LabelSettings& settings = LabelSettings::Instance(),
                      BrushCache* brushes = nullptr);
  LabelLayer(const LabelLayer&) = delete;
  LabelLayer& operator=(const LabelLayer&) = delete;

  // Sizes the fonts from the target's LOGPIXELSY; rebuilds the font cache for it when the height changed or the
  // cache has no DC yet.
  void SetDC(HDC dc);
  void Clear() { m_placed.clear(); }
  // False when maxLabels labels are placed; true when skipping the duplicate test; else true only when no placed
  // label has the same font and text.
  bool Admit(const std::string& text, uint32_t font_id, bool skip_duplicate_test) const;
  // A label centred above the segment p1-p2, reading from left to right. The caller has admitted it.
  bool PlaceLineLabel(POINT p1, POINT p2, const std::string& text, uint32_t priority, uint32_t font_id,
                      COLORREF text_color, COLORREF halo_color);
  // A line label on the longest stretch of the (simplified) polyline, regular font, the line-label colours.
  bool PlacePolylineLabel(const POINT* points, size_t count, const std::string& text, uint32_t priority);
  // A horizontal label whose lower edge lies 2 pixels above `point`; `font` null means the regular font. Point
  // types below 1000 skip the duplicate test.
  bool PlacePointLabel(POINT point, const std::string& text, uint32_t priority, const LOGFONTA* font,
                       COLORREF text_color, COLORREF halo_color);
  // A boxed label in the bold font at the middle of the polyline.
  bool PlaceRoadNumber(const POINT* points, size_t count, const std::string& text, BoxColors colors,
                       uint32_t priority);
  // Labels must lie wholly inside `bounds` (the window's client rectangle): one the window's edge would cut is
  // refused, so that its line or place is labelled where the text can be read. Empty bounds set no limit.
  void SetBounds(const RECT& bounds) { m_bounds = bounds; }
  // Draws every placed label (with halos when `halo`); with `redrawn`, only those that reach into it: the others
  // lie on a kept part of the picture that holds them already (drawing one again would thicken its halo). A label
  // kept from the previous paint is drawn inside `redrawn` only, for the same reason; one placed in this paint is
  // drawn whole.
  void DrawAll(HDC dc, bool halo, const RECT* redrawn = nullptr);
  // Moves the labels whose box overlaps `kept_rect` by `offset`, marks them kept and removes the others.
  void Shift(POINT offset, const RECT& kept_rect);

  void SetLabelFont(const LOGFONTA& font, COLORREF text_color, COLORREF halo_color);
  void GetLabelFont(LOGFONTA& font, COLORREF& text_color, COLORREF& halo_color) const;
  void SetDarkLabels(bool dark);
  bool DarkLabels() const { return m_dark_labels; }

  // The text's size in the label font `font_id` at angle 0, measured in the font cache's DC; (0, 0) before SetDC.
  SIZE MeasureText(const std::string& text, uint32_t font_id);
  const std::vector<Label>& Placed() const { return m_placed; }
  size_t Count() const { return m_placed.size(); }
  int16_t FontPoints() const { return m_font_points; }
  void SetMaxLabels(uint32_t max_labels) { m_max_labels = max_labels; }
  LabelFontCache& Fonts() { return m_fonts; }
  DisplayFlavour Flavour() const { return m_flavour; }

 private:
  bool Insert(Label candidate);
  HFONT FontFor(uint32_t font_id, int32_t escapement, CountedGdi<HFONT>& holder);
  void DrawText(HDC dc, int x, int y, const std::string& text) const;

  DisplayFlavour m_flavour;
  LabelSettings& m_settings;
  BrushCache* m_brushes;
  LabelFontCache m_fonts;
  int16_t m_font_points = 10;
  uint32_t m_max_labels = kMaxLabels;
  std::vector<Label> m_placed;  // ordered by fontId, then text (bytes; a prefix first)
  bool m_dark_labels = true;
  RECT m_bounds{};
};
