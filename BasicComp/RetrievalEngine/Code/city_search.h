// The city and postal-code search of one map: the city name index files (AllCitiesByName.idx,
// AllCitiesByCountry.idx) searched in two phases with the area tree (EAreaI.tre), the AllCitiesByName and
// AllCitiesByCountry tables as the fallback, and PLZes.fsr. The index-file set holds one CitySearch and forwards
// the engine's FindCities and FindNames to it; destination entry walks the iterators.
//
// City name index files: no header, the whole file one page. The byte 0x80; per city the name's search key (bytes
// 0x01 to 0x7F), the value V as a number, optionally '@' and the country code as a number; finally 0x00. The
// country file puts '|' and the country code as a number before each country's cities. A number is 7-bit groups,
// least significant first, every byte with bit 7 set. V odd: V >> 1 is the place id of a place without area node;
// V even: V >> 1 is the packed position of the place's node in the area tree.
//
// A file is used only when it is longer than zero bytes and ends in 0x00, and every tree position read from it is
// checked against the tree before the node is read: an entry whose position names no node is passed over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/area_tree_node.h"
#include "BasicComp/RetrievalEngine/Code/city_record.h"
#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "BasicComp/RetrievalEngine/Code/postal_code.h"
#include "foundation/counted_lock.h"
#include "foundation/file_pool.h"
#include "foundation/fsr_table.h"

// What the city search asks of the engine that owns it. The iterators call these without any lock of the city
// search held; they must not outlive the engine that answers them.
class CityPlaceLookups {
 public:
  virtual ~CityPlaceLookups() = default;
  // The postal code of the place's object; false (code empty) when it has none.
  virtual bool PlacePostalCode(int32_t place_id, PostalCode& code) = 0;
  // The bounds of the place's map object in degrees (min x, min y, max x, max y); false when there is no object.
  virtual bool PlaceBounds(int32_t place_id, float bounds[4]) = 0;
  // The name file's texts for the place object's name offset: the selected and the first text; may change
  // `code`. False when there is no name file or no name.
  virtual bool PlaceNames(int32_t place_id, std::string& selected, std::string& first, uint16_t& code) = 0;
  // The name file's name for the place object's name offset; false when there is none.
  virtual bool PlaceName(int32_t place_id, std::string& text) = 0;
  // The area's bounds in degrees; four zeros when unknown.
  virtual void AreaBounds(int32_t area_id, float bounds[4]) = 0;
};

namespace city_index {
// The typed text is cut to this many bytes: the search keeps it in a 64-byte buffer with its terminator.
constexpr size_t kMaxSearchText = 63;
// The AllCities table keys hold the text in 64 bytes, not terminated when it fills them.
constexpr size_t kTableTextSize = 64;
}  // namespace city_index

// Where things stand in one city name index file, worked out in one pass when the file is opened, so that a
// search seeks to what it finds instead of walking the whole file: a map of many towns costs a search no more than
// a small one. A run is a stretch of bytes below 0x80 after a byte with bit 7 set (or at the start): every key, and
// the '@' and '|' marks.
struct CityIndexLayout {
  static constexpr uint32_t kRunBytes = 0x80;

  // The positions of the '|' marks, in file order.
  std::vector<uint32_t> group_marks;
  // The start of every run, by its first byte and then in file order; the runs of first byte b are
  // run_starts[runs_of_byte[b]] up to run_starts[runs_of_byte[b + 1]] (exclusive).
  std::vector<uint32_t> run_starts;
  uint32_t runs_of_byte[kRunBytes + 1] = {};
  // The byte values below 0x80 that each block of kBlockSize bytes holds: a search for a text inside the keys
  // passes over the blocks without its first byte.
  static constexpr uint32_t kBlockSize = 256;
  struct ByteSet {
    uint64_t bits[2] = {0, 0};
    bool Has(uint8_t value) const { return (bits[value >> 6] >> (value & 63)) & 1; }
  };
  std::vector<ByteSet> block_bytes;

  static std::shared_ptr<const CityIndexLayout> Of(const uint8_t* data, uint32_t size);
  // The first position in [from, end) where `text` (not empty) begins in `data`, the bytes the layout was made of;
  // `end` when there is none.
  uint32_t Find(const uint8_t* data, uint32_t from, uint32_t end, std::string_view text) const;
};

// The bytes of one city name index file, kept alive by its cached page (or by the caller, for bytes it owns), and
// their layout (a search works it out when it is not given).
struct CityIndexBytes {
  CachedPagePtr page;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  std::shared_ptr<const CityIndexLayout> layout;
  // Longer than zero bytes and ending in the 0x00 end mark.
  bool IsUsable() const { return data != nullptr && size > 0 && data[size - 1] == 0x00; }
};

// One search over a city name index file: phase 1 (keys that begin with the search key, the first entries tested
// against their node's name), then phase 2 (keys that contain it elsewhere, without the entries phase 1 gave).
// A copy continues independently from the same entry.
class CityIndexSearch {
 public:
  enum class Step { kNone, kPrefix, kInside };
  using Node = AreaTreeNode;

  CityIndexSearch() = default;
  // `index` must be usable (checked by the caller); `tree` may be empty. `filter` is the country (0: all).
  // `lookups` (may be null) gives the names of places without a tree node for the phase-1 test.
  CityIndexSearch(CityIndexBytes index, PagedFilePtr tree, int16_t filter, std::string_view text,
                  CityPlaceLookups* lookups);

  // Moves to the first accepted entry; false when there is none.
  bool Start();
  // Moves to the next accepted entry; false when the search has ended.
  bool Next();
  bool IsValid() const;

  Step CurrentStep() const { return m_step; }
  const std::string& Key() const { return m_key; }
  // The current entry: its key, its value V and its country code.
  const std::string& EntryKey() const { return m_entry_key; }
  uint32_t EntryValue() const { return m_value; }
  uint16_t EntryCountry() const { return m_country; }
  // The node of the current entry; null when V is odd (no node).
  const Node* CurrentNode() const { return m_has_node ? &m_node : nullptr; }

 private:
  static constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

  void ComputeGroup();
  bool RunStep();
  bool PrefixStep();
  bool InsideStep();
  // The first entry after `from` (and before the group end) whose key begins with `pattern`.
  uint32_t FindPrefix(uint32_t from, std::string_view pattern) const;
  // Reads the entry whose key holds byte `at`: key text, value, country and node; the position becomes its last
  // byte. False when the entry has no value or its tree position names no node.
  bool ReadEntryAt(uint32_t at);
  bool MoveToAccepted(bool step_first);
  bool End();
  // Reads a number starting at `at`; `end` is the first byte after it.
  uint32_t ReadNumber(uint32_t at, uint32_t limit, uint32_t& end) const;
  bool Accept();

  CityIndexBytes m_index;
  PagedFilePtr m_tree;
  CityPlaceLookups* m_lookups = nullptr;
  Node m_node;
  bool m_has_node = false;
  Step m_step = Step::kNone;
  std::string m_key;
  uint32_t m_position = 0;
  uint32_t m_group_start = kNoPosition;
  uint32_t m_group_end = kNoPosition;
  uint32_t m_span_start = kNoPosition;
  uint32_t m_span_end = kNoPosition;
  uint32_t m_value = 0;
  uint16_t m_country = 0;
  int16_t m_filter = 0;
  bool m_entry_valid = false;
  std::string m_entry_key;
  std::string m_upper_text;
  bool m_accept_all = false;
  bool m_initialised = false;
  bool m_umlaut_appended = false;
  bool m_research_from_position = false;
};

class CitySearch {
 public:
  // How PLZes.fsr is laid out: {text 16}, {text 16, 4 floats}, {country, text 16, 4 floats}, or none of them.
  enum class PostalLayout { kText = 0, kTextBounds = 1, kCountryTextBounds = 2, kOther = 3 };

  explicit CitySearch(FilePoolPtr pool);
  ~CitySearch();
  CitySearch(const CitySearch&) = delete;
  CitySearch& operator=(const CitySearch&) = delete;

  // Opens what lies in `folder` (no trailing separator): the two city name index files and EAreaI.tre, then,
  // when there is no tree, the two AllCities tables; and PLZes.fsr. With `archive_mode`, files missing on disk
  // are looked for in the mounted archives. Every file is optional. True when anything was opened.
  bool Open(const std::string& folder, bool archive_mode);
  void Close();
  bool IsOpen() const;

  // Both index files are there (and usable).
  bool HasIndexFiles() const { return m_by_name_index.IsUsable() && m_by_country_index.IsUsable(); }
  // The area tree file (EAreaI.tre), empty when absent; the area lookups read it too.
  const PagedFilePtr& AreaTree() const { return m_tree; }
  bool HasCityTables() const { return m_by_name_open || m_by_country_open; }
  PostalLayout PostalTableLayout() const { return m_postal_layout; }

  // The cities whose names begin with `text` (cut to 63 bytes), within the country of scope's low 16 bits (0:
  // all). Never empty: an iterator without a place is not valid. `lookups` answers the per-place questions.
  six::RefCntPtr<CityIterator> FindCities(std::string_view text, int32_t scope, CityPlaceLookups* lookups);
  // The handheld's: the UTF-16 text converted to 8-bit first; a text the code page cannot hold finds nothing.
  six::RefCntPtr<CityIterator> FindCities(std::u16string_view text, int32_t scope, CityPlaceLookups* lookups);
  // The postal codes that begin with `text`; the country of scope's low 16 bits counts only where PLZes.fsr
  // carries countries.
  six::RefCntPtr<NameIterator> FindNames(std::string_view text, int32_t scope);
  six::RefCntPtr<NameIterator> FindNames(std::u16string_view text, int32_t scope);
  // The bounds of the postal code `text` (exact), four zeros when it is not there or the table has none.
  void GetBoundsByName(std::string_view text, int32_t scope, float bounds[4]);

 private:
  bool OpenIndexFiles(const std::string& folder, bool archived);
  bool OpenIndexFile(const std::string& name, bool archived, CityIndexBytes& bytes, PagedFilePtr& file);
  void CloseIndexFiles();
  // The index with its layout, made by the first search that needs it (a map opened for routes never searches
  // names), under m_lock: searches start on several threads at once under the engine's reader lock.
  CityIndexBytes IndexWithLayout(CityIndexBytes& index);
  FsrRecordSet PostalCodeLookup(std::string_view text, int32_t scope, bool prefix);

  FilePoolPtr m_pool;
  PagedFilePtr m_by_name_file;
  PagedFilePtr m_by_country_file;
  CityIndexBytes m_by_name_index;
  CityIndexBytes m_by_country_index;
  PagedFilePtr m_tree;
  FsrTable m_by_name_table;
  FsrTable m_by_country_table;
  bool m_by_name_open = false;
  bool m_by_country_open = false;
  FsrTable m_postal_table;
  PostalLayout m_postal_layout = PostalLayout::kOther;
  // Serialises the table lookups of searches that start at the same time under the engine's shared reader lock.
  mutable CountedLock m_lock;
};
