// The guidance tables of one map's index files: opening them and the signpost and driver-assistance lookups.
#include "BasicComp/RetrievalEngine/Code/index_guidance_tables.h"

#include <utility>

namespace {

using namespace index_files;

}  // namespace

GuidanceTables::GuidanceTables(FilePoolPtr pool, const IndexTableGuard& guard)
    : m_guard(guard), m_signpost_info(pool), m_adas(pool) {}

void GuidanceTables::Open(const std::string& prefix, bool archives, std::vector<OpenError>* problems) {
  const auto file = [&prefix](const char* name) { return prefix + name; };
  for (const auto& [table, name] : {std::pair{&m_signpost_info, "SignpostInfo.fsx"}, std::pair{&m_adas, "ADAS.fsx"}}) {
    if (table->Open(file(name).c_str()) || !archives) {
      NoteClosedTable(*table, problems);
      continue;
    }
    // The disk's answer is kept when the archives have no such file.
    const OpenError on_disk = table->LastOpenError();
    if (!OpenArchivedFsxTable(*table, file(name)) && table->LastOpenError().Code() == OpenErrorCode::kMissing) {
      if (problems != nullptr) problems->push_back(on_disk);
      continue;
    }
    NoteClosedTable(*table, problems);
  }

  m_sign_tables_loaded = m_sign_tables.SetFolder(file("adas"));
}

void GuidanceTables::Close() {
  m_signpost_info.Close();
  m_adas.Close();
}

template <class Entry>
bool GuidanceTables::SignpostsOf(int32_t id, std::vector<Entry>& list) const {
  list.clear();
  // A walk cut short by a reported cache failure hands out nothing rather than part of the list.
  if (!m_guard.Guarded("GetSignposts", false, [&]() { return ReadSignposts(m_signpost_info, id, list); })) {
    list.clear();
  }
  return !list.empty();
}

bool GuidanceTables::GetSignposts(int32_t id, std::vector<NarrowSignpostEntry>& list) const {
  return SignpostsOf(id, list);
}

bool GuidanceTables::GetSignposts(int32_t id, std::vector<WideSignpostEntry>& list) const {
  return SignpostsOf(id, list);
}

AdasRecordPtr GuidanceTables::GetAdasRecord(int32_t id) {
  return m_guard.Guarded("GetAdasRecord", AdasRecordPtr(), [&]() {
    return ReadAdasRecord(m_adas, m_sign_tables_loaded ? &m_sign_tables : nullptr, id);
  });
}
