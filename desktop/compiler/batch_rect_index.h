// The spatial index writer of one compiled map level: collects every object's rectangle and entry, then writes the
// ".rid" tree in one batch (entries sorted along the quadtree curve, entry pages first, then the branch levels
// bottom-up, the root last). It also owns the level's finalisation: the walk over the finished index that copies
// every object's record and name from the compile source into the level's own object (".dat") and name (".nam")
// files, rewrites the entries to refer to them, and for the address level writes the house-number files and the
// lookup tables. The map compiler feeds it; the map engine's RidFile reads what it writes.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/compile_source.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "desktop/compiler/quad_grid.h"
#include "desktop/compiler/temp_record_array.h"
#include "foundation/progress_consumer.h"
#include "foundation/file_pool.h"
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

  // Names of the house-number files the address level gets in its folder.
  static constexpr const char* kHouseNumbers1 = "Hn1Byte.dcr";
  static constexpr const char* kHouseNumbers2 = "Hn2Byte.dcr";
  // Block size of the object and name files: a reference's block is reference >> 13.
  static constexpr uint32_t kBlockSize = 8192;
  // The name cache is emptied when it holds this many names after a lookup.
  static constexpr size_t kNameCacheLimit = 4096;
  // Progress and cancel poll interval of the finalisation walk, in entries.
  static constexpr uint32_t kProgressInterval = 100;
  // Header word at 20 once the entries refer to the level's own files.
  static constexpr uint32_t kFinalisedState = 2;

  // Prepares a writer for the level `level_name` (folder and base name; the index is `level_name` + ".rid" unless
  // the name already ends in ".rid" or ".RID") over the level bounds in degrees. `source` is where objects,
  // records, names and lookups come from; `flag` 0 marks the level that carries the address data. The collected
  // entries go to a temporary file of the writer's 64 MB page cache; when it cannot be created the build fails.
  void Init(CompileSource* source, const std::string& level_name, float x1, float y1, float x2, float y2,
            uint8_t flag);
  // A writer without a source: it can build the index, not ask for rectangles or finalise.
  void Init(const std::string& level_name, float x1, float y1, float x2, float y2, uint8_t flag) {
    Init(nullptr, level_name, x1, y1, x2, y2, flag);
  }
  void SetObserver(ProgressObserver* observer) { m_observer = observer; }
  // The progress window of the finalisation; null: none.
  void SetProgress(IExtendedProgressConsumer* progress) { m_progress = progress; }

  // Collects one object of the source: its rectangle comes from the source's object `id`. False, and the object
  // is not collected, when the writer has no source or the source has no such object; the build then fails, so a
  // lost object never goes unnoticed.
  bool AddObject(rid::OldInfo info, uint32_t id);
  // Collects one object: its bounding rectangle in map units and its entry, whose object word becomes `id`.
  bool AddObject(const IntRect& rect, rid::OldInfo info, uint32_t id);
  // The entries collected from the `first`-th on are ordered apart from the earlier ones and placed after them, so
  // a level whose source gains objects at its end gives every earlier object the id (page and place on the page)
  // it has without them, as long as the level's bounds stay the same. Call after Init, which clears it.
  void OrderApartFrom(uint64_t first) { m_apart_from = first; }
  // Writes the index under a temporary name and renames it over the level's file; true on success. On failure
  // (cancel, write error, a writer that was never initialised, an object the source did not have, a temporary
  // array that could not be created or written) a previous file of that name stays as it was. The temporary
  // arrays are deleted in every case.
  bool BuildLevels();

  // Builds the index and writes the level's files: progress step "Finalize Map", BuildLevels, then
  // WriteNameAndIndexFiles. True only when both succeeded; the walk does not run over an index this build did
  // not write (a previous file of that name would be finalised again).
  bool FinalizeMap();
  // Walks the finished index and writes the object, name and (flag 0) house-number files and lookup tables,
  // rewriting every entry to refer to the new files; marks the index finalised. False on cancel, when the index
  // cannot be reopened, when an object or name cannot be fetched or written (a record longer than a block
  // included), when a house-number file or a lookup table cannot be written. Files of a failed finalisation are
  // not put in place of earlier ones; the index then keeps its unfinalised mark.
  bool WriteNameAndIndexFiles();
  // True when the last finalisation stopped because the progress window asked to cancel.
  bool WasCancelled() const { return m_cancelled; }

  uint32_t EntryCount() const { return m_entry_count; }
  const std::string& LevelName() const { return m_level_name; }
  // The index file's name for the level name.
  std::string IndexPath() const;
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
  struct ArrayFailed {};

  class Finalisation;

  Record MakeRecord(const IntRect& rect) const;
  void StartPass(const std::string& name);
  bool Write(PageSink& sink);
  // A new temporary array of branch records; throws ArrayFailed when it cannot be created.
  std::unique_ptr<TempRecordArray> NewBranchArray() const;

  CompileSource* m_source = nullptr;
  FilePoolPtr m_pool;
  QuadGrid m_grid;
  std::string m_level_name;
  uint8_t m_flag = 0;
  bool m_initialised = false;
  bool m_lost_object = false;
  bool m_array_failed = false;
  bool m_cancelled = false;
  uint32_t m_entry_count = 0;
  uint64_t m_apart_from = UINT64_MAX;
  std::unique_ptr<TempRecordArray> m_entries;
  ProgressObserver* m_observer = nullptr;
  IExtendedProgressConsumer* m_progress = nullptr;
};
