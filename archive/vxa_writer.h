// Writer of ".vxa" archives: lays out the listing, the directory sorted by path hash, the block table and the
// coded blocks. The archive tool collects entries from rules and hands them here; tests build fixtures with it.
#pragma once

#include <cstdint>
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "archive/vxa_format.h"

namespace vxa {

class ArchiveWriter {
 public:
  struct Entry {
    std::string stored_path;  // 8-bit, folders separated by "\"
    bool directory = false;
    uint32_t attributes = 0;  // FILE_ATTRIBUTE_ bits; 0x10 is added for directories
    uint64_t creation_time = 0;  // FILETIME values in local time
    uint64_t access_time = 0;
    uint64_t write_time = 0;
    std::string short_name;
    Method method = Method::kDeflate;
    bool align = false;  // data starts on a block boundary
    // The data: read from `source` (a path for the platform's file functions) when set, else `data`.
    std::string source;
    std::vector<uint8_t> data;
    uint32_t size = 0;  // size of `source` as found when collected; `data.size()` otherwise
  };

  enum class AddResult {
    kAdded,
    kSamePath,      // the same stored path again: the first entry stays
    kHashConflict,  // another stored path with the same two hashes: the archive could not tell them apart
    kPathTooLong,   // more than 256 characters
  };

  // Adds an entry. `parent` is the id of the "." entry of the folder it was found in (-1 for none): the listing
  // puts entries right after their folder's "." entry, the last added first. `id` receives the entry's id;
  // for kSamePath and kHashConflict `conflict` names the stored path added earlier.
  AddResult Add(Entry entry, int parent, int* id = nullptr, std::string* conflict = nullptr);

  // The id of the entry with this stored path (by its hashes), -1 when there is none.
  int Find(const std::string& stored_path) const;

  // The number of entries; Truncate takes back every entry added after the count was read (a folder that
  // contributed no file is taken back whole).
  size_t Count() const { return m_entries.size(); }
  void Truncate(size_t count);

  void SetComment(const std::string& text) { m_comment = text; }
  void SetCopyright(const std::string& text) { m_copyright = text; }
  const std::string& Comment() const { return m_comment; }
  const std::string& Copyright() const { return m_copyright; }
  const Entry& At(size_t id) const { return m_entries[id].entry; }

  // Writes the archive to `path` (a path for the platform's file functions) through a temporary file created
  // exclusively in the same folder that replaces the target only when complete. `progress` is told of each entry as it is written.
  // Returns false with a message in `error` ("File %s not found", "Write error lib file", ...).
  // When `cancel` becomes true the write stops between blocks and fails with "User break"; the target is untouched.
  bool Write(const std::string& path, std::string* error,
             const std::function<void(const Entry&)>& progress = nullptr,
             const std::atomic<bool>* cancel = nullptr) const;

 private:
  struct Item {
    Entry entry;
    PathHash hash;
    std::list<int>::iterator list_position;
  };
  std::vector<Item> m_entries;  // in the order of addition
  std::map<PathHash, int> m_by_hash;
  std::list<int> m_list_order;
  std::string m_comment;
  std::string m_copyright;
};

}  // namespace vxa
