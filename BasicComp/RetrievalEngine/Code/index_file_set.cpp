// The small form of the per-map index tables: opened state and "absent" answers.
#include "BasicComp/RetrievalEngine/Code/index_file_set.h"

bool IndexFileSet::Open(const std::string& base, bool mode) {
  Close();
  (void)base;
  m_archive_session = GetArchiveBinding();
  m_opened = mode ? 1 : 0;
  return true;
}

void IndexFileSet::Close() {
  m_opened = 0;
  m_archive_session.Reset();
}

int32_t IndexFileSet::GetAreaId(uint32_t id, uint32_t attributes) const {
  (void)id, (void)attributes;
  return -1;
}

bool IndexFileSet::GetPostalCode(uint32_t id, PostalCode& code) const {
  (void)id;
  code = PostalCode();
  return false;
}

uint16_t IndexFileSet::GetCountry(uint32_t id) const {
  (void)id;
  return 0;
}

int32_t IndexFileSet::GetAncestorArea(int32_t area_id, int32_t level) const {
  (void)area_id, (void)level;
  return -1;
}
