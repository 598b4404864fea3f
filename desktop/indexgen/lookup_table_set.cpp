// The lookup-table set: creation of the five writers in kind order, dispatch of records and finishing.
#include "desktop/indexgen/lookup_table_set.h"

#include <utility>

namespace {

// A writer that fails to open is destroyed here and never reaches the list.
template <typename Writer>
bool OpenAndList(const std::string& folder, const FilePoolPtr& pool, TableWriterList& list) {
  auto writer = std::make_unique<Writer>(pool);
  if (!writer->Open(folder)) return false;
  list.Append(std::move(writer));
  return true;
}

}  // namespace

void TableWriterList::Dispatch(const void* record, int kind) {
  for (size_t i = 0; i < m_writers.size(); ++i) {
    if (m_writers[i]->Kind() == kind) m_writers[i]->Add(record);
  }
}

bool TableWriterList::AllOk() {
  bool ok = !m_incomplete;
  // Finish stands left of && so that it runs even when ok is already false.
  for (auto& writer : m_writers) ok = writer->Finish() && ok;
  return ok;
}

void TableWriterList::Clear() {
  // Reset one by one because vector::clear does not promise an order of destruction.
  for (auto& writer : m_writers) writer.reset();
  m_writers.clear();
  m_incomplete = false;
}

LookupTableSet::LookupTableSet(const std::string& folder, FilePoolPtr pool) : m_folder(folder), m_pool(std::move(pool)) {
  if (!m_folder.empty() && m_folder.back() != '/' && m_folder.back() != '\\') m_folder += '/';
}

LookupTableSet::~LookupTableSet() { m_writers.Clear(); }

bool LookupTableSet::Create() {
  // Writers of an earlier Create go first, since the new ones use the same temporary file names.
  m_writers.Clear();
  const bool all = OpenAndList<C2AreaWriter>(m_folder, m_pool, m_writers) &&
                   OpenAndList<C2PlzWriter>(m_folder, m_pool, m_writers) &&
                   OpenAndList<C2CountryCodeWriter>(m_folder, m_pool, m_writers) &&
                   OpenAndList<S2CWriter>(m_folder, m_pool, m_writers) &&
                   OpenAndList<EntryPointsWriter>(m_folder, m_pool, m_writers);
  // Writers opened before the failure stay listed and can still write their tables, but AllOk then
  // reports false.
  if (!all) m_writers.MarkIncomplete();
  return all;
}
