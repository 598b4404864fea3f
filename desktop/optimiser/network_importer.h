// Network importers: one per foreign source format, each opening a document as a stream of source items. The job
// looks importers up in one process-wide list by the document's extension. The product registers none; the
// testing library's scoped registration adds one for the life of a test or a tool run.
#pragma once

#include <memory>
#include <string>

#include "desktop/optimiser/source_items.h"

class SourceNetwork {
 public:
  virtual ~SourceNetwork() = default;
  virtual bool IsOpen() const = 0;
  // Stores the next item in `item`; false after the last one.
  virtual bool Next(SourceItem& item) = 0;
};

class NetworkImporter {
 public:
  virtual ~NetworkImporter() = default;
  // Whether the importer reads documents with this extension (given with its '.').
  virtual bool Accepts(const std::string& extension) const = 0;
  // The name the import's progress step shows.
  virtual std::string GetName() const = 0;
  // The document as a stream of items; null or a stream that is not open when it cannot be read.
  virtual std::unique_ptr<SourceNetwork> Open(const std::string& document_path) = 0;

  // The process-wide list, newest first. Not thread-safe: importers are registered before jobs run.
  static NetworkImporter* First();
  NetworkImporter* NextImporter() const { return m_next; }
  // Adds the importer at the head of the list; removing takes it out wherever it stands. For the scoped
  // registration only.
  static void Link(NetworkImporter& importer);
  static void Unlink(NetworkImporter& importer);

 private:
  NetworkImporter* m_next = nullptr;
};
