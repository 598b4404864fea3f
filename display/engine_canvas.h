// The engine-bound canvas: a map canvas window bound to a multi-level engine. It paints the engine's map through
// the interruptible renderer, shows the map's whole area when a map is opened, picks the object under a screen
// rectangle, and re-emits the engine's open and close events and the renderer's six drawing events as signals of
// its own, so that the window owning it (the desktop map view, the handheld's moving map) takes part in drawing
// without deriving from anything.
#pragma once

#include <cstdint>

#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "display/display_flavour.h"
#include "display/drawing_context.h"
#include "display/level_engine.h"
#include "display/map_canvas.h"
#include "display/map_renderer.h"
#include "foundation/link.h"
#include "foundation/refcnt.h"
#include "foundation/signal.h"
#include "platform/user/user.h"

// The engine as the programs hand it on (routing module, place search): one count on the engine while it lives.
using EngineInterfacePtr = six::IntfPtr<RetrievalEngine::IRetrievalEngine>;

// What the moving map keeps on the canvas about how it is shown. The canvas stores the values; the map window
// gives them their meaning.
struct CanvasViewSettings {
  // The two display options the moving map switches on when it creates the canvas.
  uint8_t displayOptions[2] = {0, 0};
  // The street display value (set and read by the map window).
  int32_t streetDisplay = 0;
  // Flipped when the info or pick mode of the map window changes.
  uint8_t highlight = 0;
};

class EngineCanvas : public MapCanvas {
 public:
  // The engine the canvas makes for itself on first demand gets a page cache of this size.
  static constexpr uint32_t kOwnEngineCacheKb = 1024;
  // The answer of onBeginDraw before its receivers: call EndDraw at the end, no layer calls.
  static constexpr uint32_t kBeginDrawPreset = EngineListener::kWantEndDraw;

  explicit EngineCanvas(DisplayFlavour flavour = kBuildDisplayFlavour);
  ~EngineCanvas() override;
  EngineCanvas(const EngineCanvas&) = delete;
  EngineCanvas& operator=(const EngineCanvas&) = delete;

  // Holds the engine (releasing the previous one and cutting the canvas's connections to it), connects its
  // opened and closed signals to the canvas and shows its area when it has maps. An empty engine only lets the
  // held one go (the canvas paints white; GetEngine makes a new one). Always true.
  bool SetEngine(const LevelEnginePtr& engine);
  // The held engine; a new level engine (not connected, area not shown) when none is held yet. Empty only when
  // it cannot be made.
  LevelEnginePtr GetEngine();
  EngineInterfacePtr GetEngineInterface();
  // Whether an engine is held and has a map open.
  bool HasMaps() const;

  // Makes the engine's bounds the canvas's visible area; nothing without an engine.
  void ShowEngineArea();
  void OnEngineOpened();
  void OnEngineClosed();

  // The paint of the canvas window: the engine's map through a drawing context at the current scale, or a white
  // client area while no map is open. Connected to MapCanvas::Paint.
  void Paint(HDC dc);

  // The object of the highest layer under the screen rectangle (left, top, right, bottom in pixels), of a type
  // shown at the current scale; empty without a map.
  MapObjectHandlePtr CollectObjects(const RECT& screen_rect);
  // The engine's object of the key; empty without a map.
  MapObjectHandlePtr QueryEngine(int32_t key);
  // Road numbers in their boxes on or off, and the whole window redrawn; nothing without a map. The desktop map
  // view sets it from the engine after an open (whether the map has its index tables).
  void SetRoadNumbers(bool on);

  // Handheld: the base's motion feedback, and while it is on the surface gets the canvas's drawing layer and
  // hears of every paint. Returns what the base returns.
  bool SetMotionFeedback(bool on, HCURSOR cursor);

  const PaintOptionsPtr& GetPaintOptions() const { return m_options; }
  // What the last paint drew (all zero for a paint without a map, or one whose drawing ended at its start); read it
  // in onAfterPaint. The point symbols' boxes are kept only while asked for.
  const DrawTally& LastDrawing() const { return m_tally; }
  void KeepSymbolBoxes(bool keep) { m_tally.keepSymbolBoxes = keep; }
  CanvasViewSettings& ViewSettings() { return m_view_settings; }

  // The canvas's own connections (to its engine and to the input and paint signals of its base) end with it.
  HandlerList& Links() { return m_links; }

  // The renderer's drawing events. The device context is the drawing context's (the offscreen bitmap while one is
  // used). Receivers of the first four write their answer through the last pointer; the answers are the bit sets
  // of EngineListener.
  Signal<HDC, uint32_t*> onBeginDraw;                         // answer preset kBeginDrawPreset
  Signal<HDC, uint32_t, uint32_t*, uint32_t*> onBeginPass;    // layer info, source id (0), answer (0)
  Signal<HDC, uint32_t, uint32_t*> onFilterType;              // type code, answer (0)
  Signal<HDC, const MapObjectHandlePtr&, uint32_t*> onFilterObject;  // object, answer (0)
  Signal<HDC, uint32_t> onEndPass;                            // layer info
  Signal<HDC> onEndDraw;
  // After the engine reported a successful Open (the area is shown first), and after it reported a Close.
  Signal<> mapOpened;
  Signal<> mapClosed;

  // The moving map's notifications. After every paint, with the paint's window DC once the map is in it.
  Signal<HDC> onAfterPaint;
  // A key pressed in the canvas: virtual key, lParam.
  Signal<WPARAM, LPARAM> onKey;
  // A press on the map: the packed client point (signed x low, y high) and the continue flag, preset 1; a receiver
  // that clears it has taken the press, and the canvas neither zooms nor pans.
  Signal<LPARAM, uint32_t*> onTap;
  // Pointer moves and releases: wParam, lParam (packed point).
  Signal<WPARAM, LPARAM> onPointerMove;
  Signal<WPARAM, LPARAM> onPointerUp;
  // Once, after the canvas's first paint.
  Signal<> onFirstPaint;

 private:
  // Emits the canvas's drawing signals for the renderer.
  class Listener : public EngineListener {
   public:
    explicit Listener(EngineCanvas& canvas) : m_canvas(canvas) {}
    uint32_t BeginDraw(DrawContext& context) override;
    uint32_t BeginPass(DrawContext& context, uint32_t info, uint32_t* source_id) override;
    uint32_t FilterType(DrawContext& context, uint32_t type_code) override;
    uint32_t FilterObject(DrawContext& context, const MapObjectHandlePtr& object) override;
    void EndPass(DrawContext& context, uint32_t info) override;
    void EndDraw(DrawContext& context) override;
    DrawTally* Tally() override { return &m_canvas.m_tally; }

   private:
    EngineCanvas& m_canvas;
  };

  void DisconnectEngine();
  void PaintMap(HDC dc, const RECT& client);
  void OnKeyDown(WPARAM w_param, LPARAM l_param, bool* handled);
  void OnButtonDown(WPARAM w_param, LPARAM l_param, bool* handled);
  void OnMouseMove(WPARAM w_param, LPARAM l_param, bool* handled);
  void OnButtonUp(WPARAM w_param, LPARAM l_param, bool* handled);

  HandlerList m_links;
  LevelEnginePtr m_engine;
  PaintOptionsPtr m_options;
  Listener m_listener;
  DrawTally m_tally;
  CanvasViewSettings m_view_settings;
  bool m_motion_reports = false;
  bool m_painted = false;
};
