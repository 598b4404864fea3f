// The in-memory importer.
#include "desktop/optimiser/testing/item_table_importer.h"

#include "desktop/optimiser/job_file.h"

namespace {

// Hands out the items of a table in order until Next returns false, which leaves the caller's item
// unchanged; it refers to the importer's own table, so the importer must outlive it, while each
// opened network keeps its own position and starts at the first item.
class ItemTableNetwork final : public SourceNetwork {
 public:
  explicit ItemTableNetwork(const std::vector<SourceItem>& items) : m_items(items) {}
  bool IsOpen() const override { return true; }
  bool Next(SourceItem& item) override {
    if (m_next >= m_items.size()) return false;
    item = m_items[m_next++];
    return true;
  }

 private:
  const std::vector<SourceItem>& m_items;
  size_t m_next = 0;
};

}  // namespace

bool ItemTableImporter::Accepts(const std::string& extension) const { return JobTextEquals(extension, m_extension); }

std::unique_ptr<SourceNetwork> ItemTableImporter::Open(const std::string& document_path) {
  m_opened.push_back(document_path);
  return std::make_unique<ItemTableNetwork>(m_items);
}
