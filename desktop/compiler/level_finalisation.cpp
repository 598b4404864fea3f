// The level finalisation of the spatial index writer: the walk over the finished index that gives the level its
// own object, name and house-number files and lookup tables, and rewrites every entry to refer to them.
//
// Every output is written under a temporary name and put in place only when the walk has finished; a cancel, an
// object or name the source cannot give, or a record longer than a block ends the walk and puts nothing in place.
// The index's finalised mark is set only when every output was written.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "desktop/compiler/batch_rect_index.h"
#include "desktop/compiler/block_file.h"
#include "desktop/indexgen/lookup_table_set.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/debug.h"

namespace {

// The byte that closes every name record.
constexpr char kNameRecordEnd = '|';

// Bytes a record stream collects before it writes them.
constexpr size_t kStreamFlushSize = 64 * 1024;

void Report(const std::string& text) { OutputDebugStringA(("Finalize Map: " + text + "\n").c_str()); }

// The folder part of a level name, separator included; empty when the name has none.
std::string FolderOf(const std::string& level_name) {
  const size_t separator = level_name.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : level_name.substr(0, separator + 1);
}

// A file of fixed-size records written in order: buffered, under a temporary name until Close.
class RecordStream {
 public:
  explicit RecordStream(const std::string& path) { m_ok = m_output.OpenA(path); }
  bool IsOk() const { return m_ok; }
  void Append(const uint8_t* data, size_t length) {
    m_buffer.insert(m_buffer.end(), data, data + length);
    if (m_buffer.size() >= kStreamFlushSize) Flush();
  }
  // Writes the rest and renames the file over its target; true when every byte was written.
  bool Close() {
    Flush();
    return m_ok && m_output.Commit();
  }

 private:
  void Flush() {
    if (m_ok && !m_buffer.empty() && !m_output.Write(m_buffer.data(), m_buffer.size())) m_ok = false;
    m_buffer.clear();
  }

  platform::AtomicOutput m_output;
  std::vector<uint8_t> m_buffer;
  bool m_ok = false;
};

}  // namespace

class BatchRectIndex::Finalisation {
 public:
  explicit Finalisation(BatchRectIndex& writer)
      : m_writer(writer),
        m_source(*writer.m_source),
        m_address_level(writer.m_flag == 0),
        m_index(writer.m_pool),
        m_objects(writer.m_level_name + ".dat", kBlockSize),
        m_names(writer.m_level_name + ".nam", kBlockSize),
        m_tables(FolderOf(writer.m_level_name), writer.m_pool) {}

  bool Run() {
    if (!m_index.Open(m_writer.IndexPath(), false)) Report("cannot reopen " + m_writer.IndexPath());
    bool ok = m_index.IsOpen() && Prepare() && Walk();
    if (ok) {
      ok = Finish();
    } else {
      m_objects.Discard();
      m_names.Discard();
    }
    // Marked only when every file of the level is in place.
    if (ok) ok = m_index.SetIndexState(kFinalisedState);
    if (!m_index.Close() && ok) {
      Report("cannot write " + m_writer.IndexPath());
      ok = false;
    }
    return ok;
  }

 private:
  bool Prepare() {
    if (m_objects.Failed() || m_names.Failed()) {
      Report("cannot create the object or name file of " + m_writer.m_level_name);
      return false;
    }
    if (m_address_level) {
      if (!m_tables.Create()) {
        Report("cannot create the lookup tables in " + m_tables.Folder());
        return false;
      }
      const std::string folder = FolderOf(m_writer.m_level_name);
      m_numbers1 = std::make_unique<RecordStream>(folder + kHouseNumbers1);
      m_numbers2 = std::make_unique<RecordStream>(folder + kHouseNumbers2);
      if (!m_numbers1->IsOk() || !m_numbers2->IsOk()) {
        Report("cannot create the house-number files in " + folder);
        return false;
      }
    }
    if (m_writer.m_progress != nullptr) {
      m_writer.m_progress->SetMicroStepCount(static_cast<int>(m_writer.m_entry_count));
    }
    return true;
  }

  bool Walk() {
    uint32_t walked = 0;
    for (IndexCursor cursor = m_index.OpenWalk(); cursor.IsValid(); cursor.Next()) {
      uint8_t* entry = cursor.MutableEntry();
      if (entry == nullptr || !Rewrite(entry, cursor.CurrentId())) return false;
      ++walked;
      if (walked % kProgressInterval == 0 && m_writer.m_progress != nullptr) {
        m_writer.m_progress->SetMicroStepPosition(static_cast<int>(walked));
        if (m_writer.m_progress->ShouldCancel()) {
          m_writer.m_cancelled = true;
          return false;
        }
      }
    }
    // The index was built from exactly these entries: a walk that found fewer or more lost or invented objects.
    if (walked != m_writer.m_entry_count) {
      Report("walked " + std::to_string(walked) + " entries of " + std::to_string(m_writer.m_entry_count));
      return false;
    }
    return true;
  }

  // Copies one entry's object and name into the level's files and points the entry at them.
  bool Rewrite(uint8_t* bytes, uint32_t position) {
    rid::OldInfo entry = rid::OldInfo::Read(bytes);
    const uint32_t source_id = entry.object_word;
    SourceObject object;
    if (!m_source.GetObject(source_id, object)) {
      Report("the source has no object " + std::to_string(source_id));
      return false;
    }
    entry.object_word = object.entry.object_word;
    entry.object_ref = m_objects.Write(object.record.data(), object.record.size());
    if (entry.object_ref == BlockFile::kNoOffset) {
      Report("object " + std::to_string(source_id) + " cannot be written (" + std::to_string(object.record.size()) +
             " bytes)");
      return false;
    }
    if (!CopyName(entry)) {
      Report("the name of object " + std::to_string(source_id) + " cannot be written");
      return false;
    }
    entry.Write(bytes);
    if (m_address_level) {
      WriteHouseNumbers(source_id);
      DispatchLookups(source_id, position);
    }
    return true;
  }

  // Names of type codes 1 to 30 are copied as whole records, the others as their first entry, closed with the
  // record end like every record, since the name reader walks to it.
  bool CopyName(rid::OldInfo& entry) {
    const bool record_form = entry.code >= 1 && entry.code <= 30;
    std::string text = m_source.GetName(entry.name_ref, record_form);
    if (text.empty()) {
      entry.name_ref = 0xFFFFFFFFu;
      return true;
    }
    if (!record_form) text += kNameRecordEnd;
    const auto cached = m_name_cache.find(text);
    if (cached != m_name_cache.end()) {
      entry.name_ref = cached->second;
    } else {
      entry.name_ref = m_names.Write(text.data(), text.size());
      if (entry.name_ref == BlockFile::kNoOffset) return false;
      m_name_cache.emplace(text, entry.name_ref);
    }
    if (m_name_cache.size() >= kNameCacheLimit) m_name_cache.clear();
    return true;
  }

  // One record in each house-number file: the real one in the file whose number width fits the largest number,
  // zeros in the other; zeros in both without numbers. Numbers above 65535 fit neither file, so the street keeps
  // zeros in both and the records stay aligned with the entries.
  void WriteHouseNumbers(uint32_t source_id) {
    uint8_t narrow[5] = {};
    uint8_t wide[9] = {};
    SourceHouseNumbers numbers;
    if (m_source.GetHouseNumbers(source_id, numbers)) {
      const auto first = [](const std::vector<uint32_t>& side) { return side.empty() ? 0u : side.front(); };
      const auto last = [](const std::vector<uint32_t>& side) { return side.empty() ? 0u : side.back(); };
      const uint32_t values[4] = {first(numbers.side1), last(numbers.side1), first(numbers.side2),
                                  last(numbers.side2)};
      const uint32_t largest = *std::max_element(values, values + 4);
      const uint8_t sides = static_cast<uint8_t>((numbers.side2_code << 4) | numbers.side1_code);
      if (largest >= 1 && largest <= 0xFF) {
        narrow[0] = sides;
        for (int i = 0; i < 4; ++i) narrow[1 + i] = static_cast<uint8_t>(values[i]);
      } else if (largest > 0xFF && largest <= 0xFFFF) {
        wide[0] = sides;
        for (int i = 0; i < 4; ++i) StoreU16(wide + 1 + 2 * i, static_cast<uint16_t>(values[i]));
      } else if (largest > 0xFFFF) {
        Report("house numbers of object " + std::to_string(source_id) + " exceed 65535");
      }
    }
    m_numbers1->Append(narrow, sizeof(narrow));
    m_numbers2->Append(wide, sizeof(wide));
  }

  void DispatchLookups(uint32_t source_id, uint32_t position) {
    TableWriterList& writers = m_tables.Writers();
    const C2AreaRecord area{position, m_source.GetAreaId(source_id)};
    writers.Dispatch(&area, kLookupKindArea);
    // Zeroed for every entry: a source without a postal code for this object gives the empty code.
    C2PlzRecord postal{position, {}};
    PostalCode code;
    if (m_source.GetPostalCode(source_id, code)) std::memcpy(postal.postal_code, code.text, sizeof(code.text));
    writers.Dispatch(&postal, kLookupKindPostalCode);
    const C2CountryCodeRecord country{position, m_source.GetCountry(source_id), 0};
    writers.Dispatch(&country, kLookupKindCountry);
    const S2CRecord source_to_position{source_id, position};
    writers.Dispatch(&source_to_position, kLookupKindSourceToCookie);
    float x = 0.0f;
    float y = 0.0f;
    if (m_source.GetEntryPoint(source_id, x, y)) {
      const EntryPointRecord entry_point{position, x, y};
      writers.Dispatch(&entry_point, kLookupKindEntryPoint);
    }
  }

  // Puts every output in place; true when all were written.
  bool Finish() {
    bool ok = m_objects.Close();
    ok = m_names.Close() && ok;
    if (m_address_level) {
      ok = m_numbers1->Close() && ok;
      ok = m_numbers2->Close() && ok;
      const bool tables = m_tables.Writers().AllOk();
      if (!tables) Report("a lookup table of " + m_writer.m_level_name + " cannot be written");
      ok = tables && ok;
    }
    if (!ok) Report("the files of " + m_writer.m_level_name + " cannot be written");
    return ok;
  }

  BatchRectIndex& m_writer;
  CompileSource& m_source;
  bool m_address_level;
  RidFile m_index;
  BlockFile m_objects;
  BlockFile m_names;
  LookupTableSet m_tables;
  std::unique_ptr<RecordStream> m_numbers1;
  std::unique_ptr<RecordStream> m_numbers2;
  // Name text to its offset in the name file; plain byte order.
  std::map<std::string, uint32_t> m_name_cache;
};

bool BatchRectIndex::FinalizeMap() {
  if (m_progress != nullptr) m_progress->NextStep("Finalize Map");
  // The walk runs only over an index this build wrote: after a failed build the file of that name, if any, is an
  // earlier one.
  if (!BuildLevels()) return false;
  return WriteNameAndIndexFiles();
}

bool BatchRectIndex::WriteNameAndIndexFiles() {
  m_cancelled = false;
  if (!m_initialised || m_source == nullptr || !m_pool) return false;
  Finalisation finalisation(*this);
  return finalisation.Run();
}
