// The levels of a network under construction as the import sees them: it writes the loaded streets into them, hands
// them the bounds after the last item, and runs the finishing pass over them.
#pragma once

#include "desktop/optimiser/map_set_description.h"
#include "desktop/optimiser/network_loader.h"

class NetworkBuild : public LevelWriter, public LevelFinisher {
 public:
  // The records the finishing pass and the description read.
  virtual BuildLevels& Levels() = 0;
  // Gives every open level the bounds of the whole network and whether any street carried attributes.
  virtual void FinishLoad(const DegreeRect& bounds, bool attributes_seen) = 0;
};
