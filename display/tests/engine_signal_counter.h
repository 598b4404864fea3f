// Counts the opened and closed signals of an engine, for the level engine's tests of both display builds.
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
