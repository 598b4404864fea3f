// The guidance tables of one map's index files: opening them and the signpost and driver-assistance lookups.
#include "BasicComp/RetrievalEngine/Code/index_guidance_tables.h"

namespace {

using namespace index_files;

}  // namespace

GuidanceTables::GuidanceTables(FilePoolPtr pool, const IndexTableGuard& guard)
    : m_guard(guard), m_signpost_info(pool), m_adas(pool) {}

void GuidanceTables::Open(const std::string& prefix, bool archives) {
  const auto file = [&prefix](const char* name) { return prefix + name; };
  if (!m_signpost_info.Open(file("SignpostInfo.fsx").c_str()) && archives) {
    OpenArchivedFsxTable(m_signpost_info, file("SignpostInfo.fsx"));
  }
  if (!m_adas.Open(file("ADAS.fsx").c_str()) && archives) OpenArchivedFsxTable(m_adas, file("ADAS.fsx"));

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
