// The tree file of a level, apart from the readdressing so that the stages link without the file backends.
#include "desktop/optimiser/readdressing.h"

#include "desktop/optimiser/node_sort_array.h"
#include "foundation/file_backend.h"

bool WriteTreeTable(const SplitNode& root, const std::string& path) {
  // Opened at the given path only (created or emptied): a writer never follows the search list into another folder.
  BasicStdioFileBackend<char> file;
  if (!file.Open(path.c_str(), 3)) return false;
  const bool written = root.WriteSubtree(file);
  return file.Close() && written;
}
