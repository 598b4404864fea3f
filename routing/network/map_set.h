// Opening a routing map set from its ".rd" description: the levels' network files (their kind and page budget
// chosen by build), the two identifier tables, the archives of an archived set, and the engine link through which
// crossing positions come from the source map. The routing module and the road network optimiser open map sets
// here; the store it fills owns everything opened.
//
// Descriptions come from disk, archives and memory cards, so every value a level depends on is checked before a
// file is opened: a description that fails a check opens nothing. Every file it names is a plain name in its own
// folder: a name with a folder, a drive or ".." would open a file elsewhere and refuses the set.
#pragma once

#include <cstdint>
#include <functional>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "foundation/open_error.h"
#include "foundation/refcnt.h"
#include "platform/kernel/memory.h"
#include "routing/network/engine_link.h"
#include "routing/network/network_flavour.h"
#include "routing/network/road_network_store.h"

// Why a description was refused. The OpenError of a refused open carries the reason's text.
enum class MapSetError {
  kNone,
  kExtension,
  kDescription,
  kFormat,
  kMapCount,
  kOptimisedToSourceTable,
  kSourceToOptimisedTable,
  kPageSize,
  kLastPage,
  kLastOffset,
  kCrossings,
  kBounds,
  kLevelFile,
  kStore,
  kFileName,
  kCount
};

// The text of each error, for messages and tests.
const char* MapSetErrorText(MapSetError error);

// The kind of network file a level is read through.
enum class NetworkFileKind { kPaged, kWhole, kMapped };

class MapSet {
 public:
  // The one process-wide object (it keeps no state of its own but the handheld's budget).
  static MapSet& Current();

  // Opens the description at `path` with an engine for crossing positions (may be empty). Only the extensions
  // "rd" and "RD" are taken; anything else is refused before reading. An empty handle on any failure, the
  // half-filled store destroyed, and `error` (may be null) says which file was refused and why: the description
  // for its own values, a level or table file for what it holds. `error` is cleared on success. The error is the
  // caller's: opens on several threads never see each other's.
  NetworkStorePtr Open(const NetworkPath& path, six::IntfPtr<RetrievalEngine::IRetrievalEngine> engine,
                       OpenError* error = nullptr);
  // The same with an engine link made by the caller (tests; tools with their own source of geometry).
  NetworkStorePtr Open(const NetworkPath& path, EngineLinkPtr link, OpenError* error = nullptr);

  // Reads the description into a new store; false at the first failure, told to `error` (may be null) as Open does.
  bool ReadDescription(RoadNetworkStore& store, const NetworkPath& path, EngineLinkPtr link,
                       OpenError* error = nullptr);

  // Whether the path ends in ".rd" or ".RD" (no other spelling).
  static bool HasDescriptionExtension(const NetworkPath& path);

  // The kind and budget rules, by build. Sizes and budgets are in kilobytes.
  static NetworkFileKind ChooseKind(uint32_t size_kilobytes, uint32_t budget_kilobytes, int32_t vxa, bool defragmented);
  // The handheld's budget from what memory is free: `percent` of the smaller of free physical and free virtual
  // memory, kept within 1536 and 4096 KB.
  static uint32_t HandheldBudget(int32_t percent, const MEMORYSTATUS& status);
  // A level's share of the handheld budget: half for level 2, a quarter for the others.
  static uint32_t HandheldLevelBudget(uint32_t budget, int level);
  // The handheld computes its budget once per process; tests forget it to measure again.
  void ForgetHandheldBudget() { m_handheld_budget = 0; }

 private:
  // `value` gives the description's integer keys (section, key, default), read once by the caller.
  uint32_t LevelBudget(const std::function<int(const char*, const char*, int)>& value, int level);

  uint32_t m_handheld_budget = 0;
};
