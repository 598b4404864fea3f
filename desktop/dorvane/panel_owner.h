// What the viewer's panel asks of the frame that holds it: the language library of its texts, the installation's
// folders (where the standard maps are listed and where their medium is), and the hand-over to the export tool.
// The frame implements it and hands it to the panel it makes, so the panel knows nothing of the frame; a panel
// without an owner (a test's own) shows the program's own texts, lists no standard maps and stays at its button.
#pragma once

#include <string>

#include "platform/kernel/types.h"

class ViewerPanelOwner {
 public:
  // Null: the program's own texts.
  virtual HINSTANCE LanguageLibrary() const = 0;
  virtual const std::string& InstallDir() const = 0;
  virtual const std::string& InstallSource() const = 0;
  virtual void StartExportTool() = 0;

 protected:
  ~ViewerPanelOwner() = default;
};
