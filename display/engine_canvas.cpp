// EngineCanvas: the engine binding, the paint through the level engine, object picking under a screen rectangle
// and the signals the owning window hears.
#include "display/engine_canvas.h"

#include <algorithm>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "platform/gdi/gdi.h"

namespace {

// Widens `box` to contain `point`.
void Include(IntRect& box, const IntPoint& point) {
  box.x1 = std::min(box.x1, point.x);
  box.y1 = std::min(box.y1, point.y);
  box.x2 = std::max(box.x2, point.x);
  box.y2 = std::max(box.y2, point.y);
}

}  // namespace

uint32_t EngineCanvas::Listener::BeginDraw(DrawContext& context) {
  uint32_t answer = kBeginDrawPreset;
  m_canvas.onBeginDraw.Emit(context.dc, &answer);
  return answer;
}

uint32_t EngineCanvas::Listener::BeginPass(DrawContext& context, uint32_t info, uint32_t* source_id) {
  uint32_t answer = 0;
  m_canvas.onBeginPass.Emit(context.dc, info, source_id, &answer);
  return answer;
}

uint32_t EngineCanvas::Listener::FilterType(DrawContext& context, uint32_t type_code) {
  uint32_t answer = 0;
  m_canvas.onFilterType.Emit(context.dc, type_code, &answer);
  return answer;
}

uint32_t EngineCanvas::Listener::FilterObject(DrawContext& context, const MapObjectHandlePtr& object) {
  uint32_t answer = 0;
  m_canvas.onFilterObject.Emit(context.dc, object, &answer);
  return answer;
}

void EngineCanvas::Listener::EndPass(DrawContext& context, uint32_t info) { m_canvas.onEndPass.Emit(context.dc, info); }

void EngineCanvas::Listener::EndDraw(DrawContext& context) { m_canvas.onEndDraw.Emit(context.dc); }

EngineCanvas::EngineCanvas(DisplayFlavour flavour)
    : MapCanvas(flavour), m_options(CreatePaintOptions(flavour)), m_listener(*this) {
  MapCanvas::Paint.Connect(this, &EngineCanvas::Paint);
  KeyDown.Connect(this, &EngineCanvas::OnKeyDown);
  ButtonDown.Connect(this, &EngineCanvas::OnButtonDown);
  MouseMove.Connect(this, &EngineCanvas::OnMouseMove);
  ButtonUp.Connect(this, &EngineCanvas::OnButtonUp);
}

EngineCanvas::~EngineCanvas() {
  // Cut every connection to this canvas first: releasing the engine may close its map, and its closed signal must
  // not reach a canvas that is going away.
  m_links.Clear();
  if (m_options) m_options->motionFeedback = nullptr;
  m_engine.Reset();
}

bool EngineCanvas::SetEngine(const LevelEnginePtr& engine) {
  // A previous engine that opens or closes later must not move this canvas or speak through its signals.
  DisconnectEngine();
  m_engine = engine;
  if (!m_engine) return true;
  m_engine->opened.Connect(this, &EngineCanvas::OnEngineOpened);
  m_engine->closed.Connect(this, &EngineCanvas::OnEngineClosed);
  if (m_engine->HasMaps()) ShowEngineArea();
  return true;
}

void EngineCanvas::DisconnectEngine() {
  if (!m_engine) return;
  m_engine->opened.DisconnectReceiver(this);
  m_engine->closed.DisconnectReceiver(this);
}

LevelEnginePtr EngineCanvas::GetEngine() {
  if (!m_engine) m_engine = CreateLevelEngine(kOwnEngineCacheKb, Flavour());
  return m_engine;
}

EngineInterfacePtr EngineCanvas::GetEngineInterface() { return EngineInterfacePtr(GetEngine()); }

bool EngineCanvas::HasMaps() const { return m_engine && m_engine->HasMaps(); }

void EngineCanvas::ShowEngineArea() {
  if (!m_engine) return;
  SetVisibleArea(m_engine->GetBounds());
}

void EngineCanvas::OnEngineOpened() {
  ShowEngineArea();
  mapOpened.Emit();
}

void EngineCanvas::OnEngineClosed() { mapClosed.Emit(); }

void EngineCanvas::Paint(HDC dc) {
  RECT client{};
  GetClientRect(GetWindow(), &client);
  m_tally.Clear();
  // A map open before its area became the canvas's (no projection yet) is painted like no map.
  if (HasMaps() && GetProjection() != nullptr && m_options) {
    PaintMap(dc, client);
  } else {
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  onAfterPaint.Emit(dc);
  if (!m_painted) {
    m_painted = true;
    onFirstPaint.Emit();
  }
}

void EngineCanvas::PaintMap(HDC dc, const RECT& client) {
  m_options->motionFeedback = m_motion_reports ? GetMotionSurface() : nullptr;
  // The context finishes in its destructor as well, so an exception out of Draw still restores the clip region
  // and copies what was drawn.
  DrawContext context(m_options, dc, nullptr, client, GetProjection(), false);
  m_engine->Draw(context, static_cast<float>(GetScale()), &m_listener);
  context.Finish();
}

MapObjectHandlePtr EngineCanvas::CollectObjects(const RECT& screen_rect) {
  MapProjection* projection = GetProjection();
  if (!HasMaps() || projection == nullptr) return {};
  const float scale = static_cast<float>(GetScale());
  // The projection may rotate the map, so the box is that of a grid of samples, not of two corners.
  const int64_t step_x = std::max<int64_t>((int64_t{screen_rect.right} - screen_rect.left) / 2, 1);
  const int64_t step_y = std::max<int64_t>((int64_t{screen_rect.bottom} - screen_rect.top) / 2, 1);
  const IntPoint first = projection->ScreenToWorld(IntPoint{screen_rect.left, screen_rect.top});
  IntRect box{first.x, first.y, first.x, first.y};
  for (int64_t x = screen_rect.left; x <= screen_rect.right; x += step_x) {
    for (int64_t y = screen_rect.top; y <= screen_rect.bottom; y += step_y) {
      Include(box, projection->ScreenToWorld(IntPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)}));
    }
  }
  const DegreeRect degrees = DegreeRect::FromMapUnits(box);
  return m_engine->PickObject(degrees.x1, degrees.y1, degrees.x2, degrees.y2, scale);
}

MapObjectHandlePtr EngineCanvas::QueryEngine(int32_t key) {
  if (!HasMaps()) return {};
  return m_engine->GetObjectByKey(key);
}

void EngineCanvas::SetRoadNumbers(bool on) {
  if (!HasMaps() || !m_options) return;
  m_options->roadNumbers = on ? 1 : 0;
  Invalidate();
}

bool EngineCanvas::SetMotionFeedback(bool on, HCURSOR cursor) {
  const bool result = MapCanvas::SetMotionFeedback(on, cursor);
  m_motion_reports = on;
  if (MotionSurface* surface = GetMotionSurface(); on && surface != nullptr) surface->SetImageSource(m_options);
  return result;
}

void EngineCanvas::OnKeyDown(WPARAM w_param, LPARAM l_param, bool*) { onKey.Emit(w_param, l_param); }

void EngineCanvas::OnButtonDown(WPARAM, LPARAM l_param, bool* handled) {
  uint32_t go_on = 1;
  onTap.Emit(l_param, &go_on);
  if (go_on == 0) *handled = true;
}

void EngineCanvas::OnMouseMove(WPARAM w_param, LPARAM l_param, bool*) { onPointerMove.Emit(w_param, l_param); }

void EngineCanvas::OnButtonUp(WPARAM w_param, LPARAM l_param, bool*) { onPointerUp.Emit(w_param, l_param); }
