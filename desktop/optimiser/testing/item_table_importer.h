// An importer over a table of items made in memory: the tools hand it the items of a base map's road network, the
// tests the small networks they describe. It accepts the one extension it was made with.
#pragma once

#include <string>
#include <vector>

#include "desktop/optimiser/network_importer.h"

class ItemTableImporter : public NetworkImporter {
 public:
  ItemTableImporter(std::string extension, std::string name, std::vector<SourceItem> items)
      : m_extension(std::move(extension)), m_name(std::move(name)), m_items(std::move(items)) {}

  bool Accepts(const std::string& extension) const override;
  std::string GetName() const override { return m_name; }
  // The document is not read: the items are the network.
  std::unique_ptr<SourceNetwork> Open(const std::string& document_path) override;

  // The documents the importer was asked to open, in order.
  const std::vector<std::string>& OpenedDocuments() const { return m_opened; }

 private:
  std::string m_extension;
  std::string m_name;
  std::vector<SourceItem> m_items;
  std::vector<std::string> m_opened;
};

// Adds an importer to the process-wide list for the life of the object: the product registers none, so only tests
// and tools drive the "import" order and foreign documents this way.
class ScopedImporterRegistration {
 public:
  explicit ScopedImporterRegistration(NetworkImporter& importer) : m_importer(importer) {
    NetworkImporter::Link(m_importer);
  }
  ~ScopedImporterRegistration() { NetworkImporter::Unlink(m_importer); }
  ScopedImporterRegistration(const ScopedImporterRegistration&) = delete;
  ScopedImporterRegistration& operator=(const ScopedImporterRegistration&) = delete;

 private:
  NetworkImporter& m_importer;
};
