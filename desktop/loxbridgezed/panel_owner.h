// What the export tool's panels ask of the frame that holds them: the switches between the program's modes, the
// help and the about box, the language chosen, and the check and start of an export. The frame implements it and
// hands it to each panel it makes, so the panels know nothing of the frame; a panel without an owner (a test's own)
// leaves these requests unanswered.
#pragma once

#include "platform/mfc/afx.h"

class PanelOwner {
 public:
  // The answer to whether a new map may be exported: refused (the reason shown), its name taken (shown last), or
  // accepted.
  enum class NewMapCheck { kRefused, kNameTaken, kAccepted };

  virtual void ShowMainMenu() = 0;
  virtual void ShowAreaPanel() = 0;
  virtual void ShowRoutePanel() = 0;
  virtual void ShowPoiPanel() = 0;
  virtual void SwitchToViewer() = 0;
  virtual void ShowAbout() = 0;
  // The help topic of the mode shown.
  virtual void ShowHelp() = 0;
  virtual int Language() const = 0;
  // Whether a panel may export a new map of `megabytes` under `name`: the size and the free space, a name given,
  // and no map of that name in the custom-maps folder. Each refusal is shown; kNameTaken is the last one.
  virtual NewMapCheck CheckNewMap(float megabytes, const CString& name) = 0;
  virtual void StartAreaExport(int area) = 0;
  virtual void StartRouteExport() = 0;

 protected:
  ~PanelOwner() = default;
};
