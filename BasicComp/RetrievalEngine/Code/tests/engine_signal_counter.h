// Counts the opened and closed signals of an engine: the tests of the per-map engine and of the level engine in both
// display builds.
#pragma once

#include "foundation/signal.h"

class EngineSignalCounter {
 public:
  HandlerList& Links() { return m_links; }
  void OnOpened() { ++opened; }
  void OnClosed() { ++closed; }
  int opened = 0;
  int closed = 0;

 private:
  HandlerList m_links;
};
