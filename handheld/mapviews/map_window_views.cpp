// The map window's views and zoom: the point, street and object shown with their marks, the view settings, the
// position file after a manual move, the night view, zoom, scrolls and the hidden controls.
#include "handheld/mapviews/map_window.h"

#include "platform/gdi/gdi.h"

// ---- Marks and views ---------------------------------------------------------------------------------------------

void MapWindow::ShowPoint(float x, float y) {
  // Without a canvas only the flag is stored.
  if (m_canvas != nullptr) {
    m_canvas->SetScale(m_settings.point_resolution);
    // A coordinate of exactly 0 or an unusable point leaves the centre where it was, although the
    // scale has already changed and the flag below still takes the values.
    if (x != 0.0f && y != 0.0f && IsUsablePoint(GeoPoint{x, y})) m_canvas->SetCentre(GeoPoint{x, y});
  }
  m_flag = GeoPoint{x, y};
}

void MapWindow::CentreOn(float x, float y) { ShowPoint(x, y); }

void MapWindow::SetFlagPosition(float x, float y) { m_flag = GeoPoint{x, y}; }

void MapWindow::ShowStreet(const GeoMoleculePtr& street) {
  // The street is kept even when there is no canvas. A null street replaces the old one and
  // changes the scale but not the centre.
  m_street = street;
  if (m_canvas == nullptr) return;
  m_canvas->SetScale(m_settings.point_resolution);
  if (street) {
    const MoleculePosition position = street->LocateHouseNumber(HouseNumber{});
    // A cookie of -1 means no position was found, so the coordinates are not used.
    if (position.cookie != -1) m_canvas->SetCentre(GeoPoint{position.x, position.y});
  }
}

void MapWindow::ShowMapObject(int32_t id, int32_t) {
  // An id of -1 removes the marks; the second parameter is ignored.
  if (id == -1) {
    m_object_points.clear();
    return;
  }
  if (!m_server) return;
  RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  if (!engine) return;
  MapObjectHandlePtr object = engine->GetObjectByKey(id);
  if (!object) return;
  std::vector<std::pair<float, float>> points;
  object->ShapePoints(points);
  // The old marks are dropped only now, so a missing server, engine or object leaves them in
  // place. The view is then centred on the first shape point without a change of scale.
  m_object_points.clear();
  for (const auto& [x, y] : points) m_object_points.push_back(GeoPoint{x, y});
  if (!m_object_points.empty() && m_canvas != nullptr) m_canvas->SetCentre(m_object_points.front());
}

void MapWindow::ShowObjectById(int32_t id) {
  if (m_canvas == nullptr) return;
  MapObjectHandlePtr object = m_canvas->QueryEngine(id);
  if (!object) return;
  const DegreeRect box = object->BoundsDegrees();
  // The middle of the bounding box is shown: edges at 8.0 and 9.0 give 8.5. Going through
  // ShowPoint also sets the scale and moves the flag.
  ShowPoint((box.x1 + box.x2) / 2.0f, (box.y1 + box.y2) / 2.0f);
}

void MapWindow::SetObjectMode(bool on) { m_object_mode = on; }

void MapWindow::SetPoiDisplay(bool in_navigation, bool in_map) {
  m_poi_in_navigation = in_navigation;
  m_poi_in_map = in_map;
  // In object mode a change of the display ends a pick in progress; the pick's state and
  // m_pick_mode are reset together.
  if (m_object_mode && m_pick) {
    m_pick->SetState(false);
    m_pick_mode = false;
  }
  if (HWND window = GetWindow(); window != nullptr) InvalidateRect(window, nullptr, TRUE);
}

void MapWindow::SetStreetDisplay(int32_t value) {
  if (m_canvas != nullptr) m_canvas->ViewSettings().streetDisplay = value;
}

int32_t MapWindow::GetStreetDisplay() {
  // Gives 0 when there is no canvas or it has no maps, so 0 does not prove that the setting itself
  // is 0.
  return m_canvas != nullptr && m_canvas->HasMaps() ? m_canvas->ViewSettings().streetDisplay : 0;
}

void MapWindow::SetMetric(bool metric) {
  CountedLockGuard guard(m_advice_lock);
  m_metric = metric;
}

void MapWindow::WritePositionFile(const GpsData& fix, bool map_only) {
  if (m_position_file_writer) m_position_file_writer(*this, fix, map_only);
}

void MapWindow::WritePositionFileAfterMove() {
  if (m_settings.write_position_file == 0) return;
  // While navigating or following, the current fix is written; otherwise the map-only fix is, with
  // the flag that marks it as such.
  if (m_navigation_mode || m_follow_position) {
    GpsData fix;
    {
      // The fix is copied under the lock and the writer called after its release, so file work
      // does not hold up whoever updates the position.
      CountedLockGuard guard(m_position_lock);
      fix = m_current_fix;
    }
    WritePositionFile(fix, false);
  } else {
    WritePositionFile(m_map_only_fix, true);
  }
}

// ---- Night view, zoom and scrolls --------------------------------------------------------------------------------

void MapWindow::ToggleNightView() {
  // The flag is flipped first and then read to choose the view. It changes even without a canvas,
  // where the two apply methods do nothing.
  NightView() = !NightView();
  if (NightView()) {
    ApplyNightView();
  } else {
    ApplyDayView();
  }
}

void MapWindow::ToggleNight() { ToggleNightView(); }

void MapWindow::ApplyDayView() {
  if (m_canvas == nullptr) return;
  // The engine's level depends on both the scale and the day or night choice, so it is selected
  // again for the present scale before the repaint is requested.
  if (m_engine) m_engine->SelectLevel(static_cast<float>(m_canvas->GetScale()), false);
  m_canvas->Invalidate();
}

void MapWindow::ApplyNightView() {
  if (m_canvas == nullptr) return;
  if (m_engine) m_engine->SelectLevel(static_cast<float>(m_canvas->GetScale()), true);
  m_canvas->Invalidate();
}

void MapWindow::ZoomIn() {
  if (m_canvas != nullptr) m_canvas->ZoomIn();
  RecordManualMove();
}

void MapWindow::ZoomOut() {
  if (m_canvas != nullptr) m_canvas->ZoomOut();
  RecordManualMove();
}

void MapWindow::ZoomByButton(bool in) {
  if (in) {
    ZoomIn();
  } else {
    ZoomOut();
  }
}

void MapWindow::ScrollCanvas(UINT message, int code) {
  // SendMessageW returns only after the window has handled the scroll, so the manual move is
  // recorded after the view had its chance to move.
  if (HWND window = GetWindow(); window != nullptr) SendMessageW(window, message, static_cast<WPARAM>(code), 0);
  RecordManualMove();
}

void MapWindow::ScrollLeft() { ScrollCanvas(WM_HSCROLL, SB_LINELEFT); }
void MapWindow::ScrollRight() { ScrollCanvas(WM_HSCROLL, SB_LINERIGHT); }
void MapWindow::ScrollUp() { ScrollCanvas(WM_VSCROLL, SB_LINEUP); }
void MapWindow::ScrollDown() { ScrollCanvas(WM_VSCROLL, SB_LINEDOWN); }

void MapWindow::OnArrowKey(WPARAM key) {
  // The four arrow codes are consecutive, in the order left, up, right, down. One range check
  // therefore rejects other keys, and the default case below can only be down.
  if (key < VK_LEFT || key > VK_DOWN) return;
  WritePositionFileAfterMove();
  switch (key) {
    case VK_LEFT: ScrollLeft(); break;
    case VK_UP: ScrollUp(); break;
    case VK_RIGHT: ScrollRight(); break;
    default: ScrollDown(); break;
  }
}

void MapWindow::HideControls() {
  HideControlWindows();
  // The flag is cleared along with hiding the window, so the stored state agrees with what is on
  // the screen.
  m_show_arrow_window = false;
  m_arrow_visible = false;
  if (m_arrow.GetHwnd() != nullptr) ShowWindow(m_arrow.GetHwnd(), SW_HIDE);
}

void MapWindow::OwnerCommand() {
  if (m_listener != nullptr) m_listener->OnCommand();
}
