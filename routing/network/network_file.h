// One level of a routing map set: the main page file of packed node records, its optional separated part (one
// 12-byte record per node number, in a file named like the main one with the extension ".sep") and the spatial
// index. NetworkFile turns an ElementId into the address of a record, a node number into the address of its
// separated record, walks records and computes crossing positions. Three kinds share the interface: NetworkFile
// pages both parts through page caches; WholeNetworkFile holds them whole from the opening on; MappedNetworkFile maps
// them (the handheld's choice for plain map sets). The map-set reader chooses the kind; the store, the cursors,
// the spatial queries and the road network optimiser read (and the optimiser writes) through it.
//
// Files are untrusted: opening for reading refuses a main file shorter than its pages ("Last page" + 1 pages), a
// separated part shorter than its crossings need counts as missing, and no address handed out lies outside the
// level's data.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "foundation/counted_lock.h"
#include "foundation/file_backend.h"
#include "foundation/refcnt.h"
#include "routing/network/engine_link.h"
#include "routing/network/network_flavour.h"
#include "routing/network/network_record.h"

class NetworkIndexTree;

using NetworkFileBackend = BasicFileBackend<NetworkChar>;

// Bytes of one record of the separated part: x, y (unused by readers) and the value the elements read.
inline constexpr uint32_t kSeparatedRecordBytes = 12;

// Separated records per page: the rest of each page stays empty.
constexpr uint32_t SeparatedRecordsPerPage(uint32_t page_size) { return page_size / kSeparatedRecordBytes; }
// Byte position of the separated record of a node number.
constexpr uint64_t SeparatedRecordPosition(uint32_t node_number, uint32_t page_size) {
  const uint32_t per_page = SeparatedRecordsPerPage(page_size);
  return static_cast<uint64_t>(node_number / per_page) * page_size +
         static_cast<uint64_t>(node_number % per_page) * kSeparatedRecordBytes;
}
// Bytes a separated part of `crossings` records needs.
constexpr uint64_t SeparatedPartBytes(uint32_t crossings, uint32_t page_size) {
  return SeparatedRecordPosition(crossings, page_size);
}

// What opening a level needs: the description's values of the level and how to open it.
struct NetworkLevelSetup {
  NetworkPath name;        // main page file
  NetworkPath index_name;  // spatial index file; a missing one leaves the level without tree
  uint32_t crossings = 0;  // records of the separated part (node numbers)
  ElementId end;           // where the level's records end ("Last page", "Last offset")
  DegreeRect bounds;
  uint32_t page_size = 0;
  // 0 reads (pages past the end read as zeros, nothing is written back); 2 reads and writes, creating the files
  // when missing (the optimiser).
  int mode = 0;
  bool no_index = false;
  bool separated = false;
  bool from_archive = false;  // open the files through the archive library
  bool additional_attributes = false;
  bool defragmented = false;  // pages are stored in the compact form and converted when read
};

class NetworkFile {
 public:
  explicit NetworkFile(EngineLinkPtr engine_link);
  virtual ~NetworkFile();
  NetworkFile(const NetworkFile&) = delete;
  NetworkFile& operator=(const NetworkFile&) = delete;

  // Opens the level. False when the main file does not open (or, for reading, is shorter than its pages), or when
  // the separated part is missing or short and no engine link is available to stand in for it. A missing index
  // is not a failure.
  virtual bool Open(const NetworkLevelSetup& setup);

  // The address of the byte at the element's page and offset; null when the offset is not inside a page, when a
  // level opened for reading has no such page, or when the page could not be had (the handheld reports a failed
  // page to the message sink instead of throwing).
  //
  // One calculation at a time: the paged kind fetches the page under the file's lock, but the address stays valid
  // only until the next page fetch of the same cache by any thread. A caller that keeps addresses across fetches
  // serialises itself; the routing module runs one calculation at a time on a store for this reason.
  virtual const uint8_t* RecordAddress(ElementId id);
  // The same address for writing: the page is marked changed (the optimiser). Null for a level opened for reading.
  virtual uint8_t* WritableRecordAddress(ElementId id);

  // The page budget of the paged kind in kilobytes (the optimiser calls it the page budget): two thirds to the
  // main part when there is a separated part, the rest to it; each at least one page, both none for 0. Pages over
  // budget are written back as needed and dropped, separated part first. The other kinds ignore it.
  virtual void SetCacheSize(uint32_t kilobytes);

  // The separated record of node number (reference & 0xFFFFFF); null when the level has no separated part, when
  // the engine link stands in for it, or when a level opened for reading has no such record.
  virtual const uint8_t* SeparatedRecord(uint32_t reference);

  // Moves `id` to the next record of the level and answers its address: the next record of the same page when the
  // current one (its size checked within the page) is followed by one, else the start of the next page. The end
  // of the level is the caller's to test (compare with EndId()). Null when the new position has no address.
  const uint8_t* NextRecord(ElementId& id);
  // The same step from the record at `id` whose address and checked size the caller holds (an element on it).
  // A level opened for reading does not change under its readers, so the size is not computed again there.
  const uint8_t* NextRecord(ElementId& id, const uint8_t* record, uint32_t size);
  // RecordAddress without the call for the kinds that hold the whole level in memory (read whole or mapped).
  const uint8_t* Address(ElementId id) {
    if (m_flat == nullptr) return RecordAddress(id);
    return InsideLevel(id) ? m_flat + static_cast<size_t>(id.page) * m_page_size + id.offset : nullptr;
  }
  // Address for an id before EndId() of a level held whole (IsHeldWhole): its page is one of the level's, so only
  // the offset is checked.
  const uint8_t* AddressBeforeEnd(ElementId id) const {
    return id.offset < m_page_size ? m_flat + static_cast<size_t>(id.page) * m_page_size + id.offset : nullptr;
  }
  // Whether the level's main part is in memory as a whole (read whole or mapped): addresses then stay valid while
  // the file is open.
  bool IsHeldWhole() const { return m_flat != nullptr; }
  // The third word of the separated record, or -1 when there is none.
  int32_t SeparatedValue(uint32_t reference);
  // The writable separated record of a node number (not masked); its page is marked changed. Null when the level
  // has no separated part open or was opened for reading.
  uint8_t* RecordAt(uint32_t node_number);

  // Writes back the changed pages of both parts (the paged kind).
  void Flush();
  // Writes back and releases the caches and closes the files; the name is emptied. The index tree stays.
  void Close();

  // Whether one of the record's links has road class 0 or 8.
  static bool HasClass0Or8Link(const uint8_t* record, uint32_t available);
  // The crossing's position from the source geometry of its links, through the engine link; {FLT_MAX, FLT_MAX}
  // when it cannot be determined (no engine, no record at `id`, no usable geometry). The record at link 0's target
  // is read when the crossing has no second link of its own. A crossing with a single link takes its own end of an
  // optimised link's chain; of a piece alone in its level the end whose crossing on the level below names it, else
  // the end its index cell or node number gives.
  GeoPoint NodePosition(ElementId id);
  // The position every reader uses: from the positions stream when one is attached (8 bytes per node number),
  // else NodePosition. {FLT_MAX, FLT_MAX} when neither answers. A level opened for reading keeps the positions it
  // computed, one slot per node number, so each crossing's position is computed once while the level is open
  // (readers on several threads share the slots without a lock). Unknown positions are not kept.
  GeoPoint Position(ElementId id);
  // How often NodePosition computed a position since the level was made: the work the kept positions save.
  uint64_t NodePositionCalls() const { return m_node_position_calls.load(std::memory_order_relaxed); }

  // ---- Values of the level ----
  const DegreeRect& Bounds() const { return m_bounds; }
  void SetBounds(const DegreeRect& bounds) { m_bounds = bounds; }
  // The end of the level's records; while the optimiser writes, the append address (next free byte).
  ElementId EndId() const { return m_end; }
  void SetEndId(ElementId end) { SetEnd(end); }
  // EndId's Key(), for a walk's step.
  uint32_t EndKey() const { return m_end_key; }
  // For a level held whole, where a walk's step within a page of the level ends: a record of a page not past the
  // end page, its offset below the page size, lies before EndId() exactly when its address lies below this one (an
  // end offset past the page size counts as the page size). Null otherwise.
  const uint8_t* EndAddress() const { return m_end_address; }
  uint32_t PageSize() const { return m_page_size; }
  uint32_t CrossingCount() const { return m_crossings; }
  void SetCrossingCount(uint32_t crossings) { m_crossings = crossings; }
  int32_t FirstId() const { return m_first_id; }
  void SetFirstId(int32_t first_id) { m_first_id = first_id; }
  bool HasAdditionalAttributes() const { return m_additional_attributes; }
  bool IsSeparated() const { return m_separated; }
  // The engine link stands in for a separated part that could not be opened.
  bool IsSeparatedMissing() const { return m_separated_missing; }
  bool IsOpen() const { return m_open; }
  const NetworkPath& Name() const { return m_name; }
  const NetworkPath& IndexName() const { return m_index_name; }
  // The loaded spatial index, or null when the level has none (the level is then scanned whole).
  const NetworkIndexTree* IndexTree() const { return m_index_tree.Get(); }
  const EngineLinkPtr& GetEngineLink() const { return m_engine_link; }

  // The next more detailed level of the same map set (not owned, may be null). The store sets it as it adds this
  // level above that one: only the store knows the order of its levels. A crossing of this level with a single link
  // whose neighbour has no other link takes the end of the piece whose crossing below names it in its upper-level
  // word.
  // Positions kept so far are forgotten: they may have been computed without it.
  void SetLowerLevel(NetworkFile* lower);
  NetworkFile* LowerLevel() const { return m_lower; }

  // The optimiser's node positions while it builds (not owned; null detaches). Readers never attach one.
  void AttachPositionsStream(NetworkFileBackend* stream) { m_positions = stream; }
  NetworkFileBackend* PositionsStream() const { return m_positions; }

  // ---- The paged kind's caches (tests and the network summary) ----
  // Page budgets of the main and the separated cache; 0 when the cache does not exist.
  uint32_t MainPageBudget() const;
  uint32_t SeparatedPageBudget() const;
  // Pages each cache holds now.
  uint32_t MainPageCount() const;
  uint32_t SeparatedPageCount() const;

 protected:
  // Stores the level's values (the first step of every kind's Open).
  void StoreSetup(const NetworkLevelSetup& setup);
  // Loads the index tree unless the setup says not to; a missing or bad index leaves none.
  void LoadIndexTree(const NetworkLevelSetup& setup);
  // Whether an id names a byte inside the level's data: offset inside a page and, when reading, a page not past
  // the end.
  bool InsideLevel(ElementId id) const {
    if (id.offset >= m_page_size) return false;
    return !m_read_only || id.page <= m_end.page;
  }
  // Sets the end of the level's records with its key (EndKey).
  void SetEnd(ElementId end) {
    m_end = end;
    m_end_key = end.Key();
    SetFlat(m_flat);
  }
  // Sets the level's data held whole (null: none) with its EndAddress.
  void SetFlat(const uint8_t* flat) {
    m_flat = flat;
    const uint32_t end_offset = m_end.offset < m_page_size ? m_end.offset : m_page_size;
    m_end_address = flat != nullptr ? flat + static_cast<size_t>(m_end.page) * m_page_size + end_offset : nullptr;
  }
  // Makes the kept positions of a level opened for reading, all unknown; none for a writable level or when the
  // table would be larger than the level's records could need (every record takes at least its 4-byte header).
  void PreparePositionSlots();
  // Whether a separated record of the node number lies inside the part (reading: below the crossing count).
  bool SeparatedInside(uint32_t node_number) const;
  // The part's name: `name` cut at its last '.' followed by ".sep".
  static NetworkPath SeparatedName(const NetworkPath& name);
  // The separated part is missing: the engine link stands in when it is available, else the level fails.
  bool SeparatedUnavailable();

  bool m_open = false;
  bool m_read_only = true;
  bool m_separated = false;
  bool m_separated_missing = false;
  bool m_additional_attributes = false;
  bool m_defragmented = false;
  uint32_t m_page_size = 0;
  uint32_t m_crossings = 0;
  int32_t m_first_id = -1;
  ElementId m_end;
  uint32_t m_end_key = 0xFFFFFFFFu;  // EndKey()
  DegreeRect m_bounds;
  NetworkPath m_name;
  NetworkPath m_index_name;
  // The level's main part when it is in memory as a whole (whole and mapped kinds once open); else null.
  const uint8_t* m_flat = nullptr;
  // EndAddress().
  const uint8_t* m_end_address = nullptr;

 private:
  struct Caches;
  // The record at `id` copied out with its checked layout; false when there is none.
  bool CopyRecord(ElementId id, std::vector<uint8_t>& bytes);
  // A single-link crossing whose link is optimised: the end of the chain's first piece (the one at this crossing)
  // that the chain's second piece does not share; none when the link is not a chain or the pieces do not tell.
  std::optional<GeoPoint> ChainEnd(EngineLink& link, int32_t link_id);
  // Whether a leaf of the index that starts on `id`'s page has `point` in its cell (boundaries inside); false
  // without an index.
  bool FiledUnderOwnPage(ElementId id, const std::pair<float, float>& point) const;
  // Whether a crossing of the level below that names `id` in its upper-level word lies exactly on `point`; none
  // without a level below.
  std::optional<bool> NamedFromBelow(ElementId id, const std::pair<float, float>& point);
  // For a crossing whose only neighbour `partner` has a single link too: whether this crossing's node number is
  // the lower of the two; none when the partner has other links or the numbers are equal.
  std::optional<bool> LowerOfPair(const std::vector<uint8_t>& own_bytes, ElementId partner);

  CountedLock m_lock;
  std::unique_ptr<Caches> m_caches;
  six::RefCntPtr<NetworkIndexTree> m_index_tree;
  EngineLinkPtr m_engine_link;
  NetworkFileBackend* m_positions = nullptr;
  NetworkFile* m_lower = nullptr;
  // The kept positions by node number: x's float bits high, y's low; kUnknownSlot while not yet computed.
  static constexpr uint64_t kUnknownSlot = ~uint64_t{0};
  std::unique_ptr<std::atomic<uint64_t>[]> m_position_slots;
  uint32_t m_position_slot_count = 0;
  std::atomic<uint64_t> m_node_position_calls{0};
};

// A file mapped read-only as a whole (null data: none).
struct MappedFileView {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
};
// Maps the file at `path` into `view`; false when it cannot be opened or mapped.
bool MapWholeFile(const NetworkPath& path, MappedFileView& view);
// Unmaps a view made by MapWholeFile (nothing for an empty one) and empties it.
void UnmapWholeFile(MappedFileView& view);

// Both parts held whole from the opening on; records are addressed without locking. The main part of a level in
// a folder is mapped read-only (a program that routes once then only faults in the pages it reads, and shares them
// with the host's cache); from an archive, or with compact pages that are expanded, it is read into memory.
class WholeNetworkFile final : public NetworkFile {
 public:
  using NetworkFile::NetworkFile;
  ~WholeNetworkFile() override;
  bool Open(const NetworkLevelSetup& setup) override;
  const uint8_t* RecordAddress(ElementId id) override;
  uint8_t* WritableRecordAddress(ElementId id) override;
  void SetCacheSize(uint32_t kilobytes) override;
  const uint8_t* SeparatedRecord(uint32_t reference) override;

 private:
  std::vector<uint8_t> m_main;           // the main part when read
  MappedFileView m_main_view;            // the main part when mapped
  const uint8_t* m_main_data = nullptr;  // either of them, null before a successful open
  std::vector<uint8_t> m_separated_data;
};

// Both parts mapped read-only. Pages are used as stored, so a map set of compact pages is never mapped.
class MappedNetworkFile final : public NetworkFile {
 public:
  using NetworkFile::NetworkFile;
  ~MappedNetworkFile() override;
  // Refuses a setup that is not for reading or whose pages are compact.
  bool Open(const NetworkLevelSetup& setup) override;
  const uint8_t* RecordAddress(ElementId id) override;
  uint8_t* WritableRecordAddress(ElementId id) override;
  void SetCacheSize(uint32_t kilobytes) override;
  const uint8_t* SeparatedRecord(uint32_t reference) override;

 private:
  MappedFileView m_main_view;
  MappedFileView m_separated_view;
};
