// The spatial index writer of one compiled map level: collects every object's rectangle and entry, then writes the
// ".rid" tree in one batch (entries sorted along the quadtree curve, entry pages first, then the branch levels
// bottom-up, the root last). The map compiler feeds it; the map engine's RidFile reads what it writes.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "desktop/compiler/quad_grid.h"
#include "foundation/int_geometry.h"

class BatchRectIndex {
 public:
  // Thrown before a pass when the observer asks to cancel; BuildLevels catches it and returns false.
  class Aborted : public std::exception {
   public:
    const char* what() const noexcept override { return "spatial index build cancelled"; }
  };

  // Optional progress observer: told the name of each pass, and asked before it whether to cancel.
  class ProgressObserver {
   public:
    virtual ~ProgressObserver() = default;
    virtual void SetPassName(const std::string& name) = 0;
    virtual bool ShouldCancel() = 0;
  };

  // Prepares a writer for the level file `level_name` + ".rid" over the level bounds in degrees.
  void Init(const std::string& level_name, float x1, float y1, float x2, float y2, uint8_t flag);
  void SetObserver(ProgressObserver* observer) { m_observer = observer; }
  // Collects one object: its bounding rectangle in map units and its entry, whose object word becomes `id`.
  bool AddObject(const IntRect& rect, rid::OldInfo info, uint32_t id);
  // Writes the index under a temporary name and renames it over the level's file; true on success. On failure
  // (cancel, write error, a writer that was never initialised) a previous file of that name stays as it was.
  bool BuildLevels();

  uint32_t EntryCount() const { return m_entry_count; }
  const std::string& LevelName() const { return m_level_name; }
  uint8_t Flag() const { return m_flag; }
  const QuadGrid& Grid() const { return m_grid; }

 private:
  struct Record {
    IntRect rect;
    rid::OldInfo info;  // Entries only.
    uint32_t child = 0;  // Branch records only.
    uint64_t key = 0;
  };
  class PageSink;

  Record MakeRecord(const IntRect& rect) const;
  void StartPass(const std::string& name);
  bool Write(PageSink& sink);

  QuadGrid m_grid;
  std::string m_level_name;
  uint8_t m_flag = 0;
  bool m_initialised = false;
  uint32_t m_entry_count = 0;
  std::vector<Record> m_entries;
  ProgressObserver* m_observer = nullptr;
};
