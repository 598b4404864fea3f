// The integrity check of a compiled map (mapinfo --check): every file of the map's folder, on disk and inside its
// archives, opened with the map's own readers and walked page by page and record by record, and the manifest of
// sizes and CRC-32s the map builders write (tools/common/folder_manifest.h) when there is one. Each problem is one
// OpenError {file, code, offset, text}; a good map gives none. The base-map tests run it on good and damaged maps.
#pragma once

#include <string>
#include <vector>

#include "foundation/open_error.h"

namespace basemap {

// The problems of the map at `map` (a level list, a level file or a map folder). A base map folder (maps/, kwa/, db/),
// or its maps folder or level list, is checked whole: the network's descriptions, levels, trees and id tables, the
// address tables, and each folder against its manifest.txt when it has one. Each problem names the file at fault; a
// file inside an archive is named "ARCHIVE:PATH". At most kMaxProblemsPerFile problems are listed per file; one more
// line counts the rest.
std::vector<OpenError> CheckMap(const std::string& map);

inline constexpr size_t kMaxProblemsPerFile = 20;

}  // namespace basemap
