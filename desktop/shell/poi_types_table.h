// The point-of-interest categories of the place search: PoiTypeTableReader reads one enciphered type table of the
// installation folder ("German_Poitypes.bin" and its siblings, one per user-interface language) through the format
// shared with the handheld (foundation/poi_table.h), and PoiCategoryList is the drop-down list that shows its
// categories and hands the chosen category's two type numbers to the place search's name entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/poi_key.h"
#include "foundation/poi_table.h"
#include "platform/mfc/afx.h"

class PoiTypeTableReader {
 public:
  // A type table lists some hundred categories of at most 63 name bytes and two numbers; a file beyond this bound
  // is not a type table and is refused before anything is read.
  static constexpr uint32_t kMaxFileBytes = 1024 * 1024;

  explicit PoiTypeTableReader(std::string path) : m_path(std::move(path)) {}

  void SetKey(const PoiKey& key) {
    m_key = key;
    m_has_key = true;
  }
  // Reads, deciphers and parses the whole file. False, with the reason in Error() and no records, when the file is
  // missing, unreadable or too large, or when no key was set. Every good record is kept, in file order.
  bool Load();
  // Hands out the kept records in order; false after the last.
  bool Next(PoiRecord& record);
  size_t RecordCount() const { return m_records.size(); }
  const std::string& Error() const { return m_error; }

  // The table of a file's bytes under `key`: the bytes are padded with zeros to whole 8-byte blocks and deciphered
  // as a whole, then parsed. Any bytes give a table (possibly empty).
  static PoiTable Decode(std::vector<uint8_t> bytes, const PoiKey& key);

 private:
  std::string m_path;
  PoiKey m_key{};
  bool m_has_key = false;
  std::vector<PoiRecord> m_records;
  size_t m_next = 0;
  std::string m_error;
};

// The two type numbers of a category: the range the place search's name entry searches in.
struct PoiTypeRange {
  int32_t first = -1;
  int32_t second = -1;
};

class PoiCategoryList : public CComboBox {
 public:
  static constexpr WPARAM kSelectionChanged = 9;

  PoiCategoryList() = default;
  ~PoiCategoryList() override = default;

  // The table file of a user-interface language (1 English, 2 German, 3 French, 4 Spanish, 5 Italian, 6 Dutch;
  // any other code the language-neutral table).
  static const char* TableFileName(int language);

  // Lists the categories of the language's table in `folder` (empty without the table or without the
  // installation's key) and selects the first. Returns the number listed. The list must exist as a window.
  int Fill(int language, const CString& folder);
  // The selected category's numbers; null when nothing is selected.
  const PoiTypeRange* Selection() const { return m_selection; }
  // Why the last Fill listed nothing; empty when it read its table.
  const std::string& FillError() const { return m_fill_error; }

 protected:
  afx_msg void OnSelEndOk();
  DECLARE_MESSAGE_MAP()

 private:
  void Clear();

  std::vector<std::unique_ptr<PoiTypeRange>> m_ranges;  // the item data of every entry, owned here
  const PoiTypeRange* m_selection = nullptr;
  std::string m_fill_error;
};
