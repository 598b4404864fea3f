// The address-index rebuild of an extract: the area tree EAreaI.tre, the city name indexes AllCitiesByName.idx and
// AllCitiesByCountry.idx, and Cookie2AreaId.fsr (maps folder) and XO_AN.fsr and XO_AT.fsr (db folder) rewritten
// from area ids to offsets of area records in the tree. The export job runs it on the extract's maps folder when
// fuzzy indexes are asked for, and deletes the Old* tables and the area and city .fsr tables after a success.
//
// All or nothing for the maps folder: every new file is written completely under a staged name first, then all
// take their names together (Cookie2AreaId.fsr moved aside as OldCookie2AreaId.fsr); a failure anywhere leaves the
// tree, the index files and Cookie2AreaId.fsr as they were. The XO tables follow afterwards, each on its own and
// likewise left as it was when its rewrite fails; their results do not change the rebuild's.
//
// An area id that is not an area of the tree (other than 0 and 0xFFFFFFFF, which mean no area) becomes 0xFFFFFFFF,
// with "Id: <id> not processed" on the error stream.
#pragma once

#include <iosfwd>
#include <string>

#include "desktop/indexgen/area_tree_writer.h"

namespace address_index {

constexpr char kCookie2AreaId[] = "Cookie2AreaId.fsr";
constexpr char kOldCookie2AreaId[] = "OldCookie2AreaId.fsr";
// Suffix of the complete new files while they wait for their names.
constexpr char kStagedSuffix[] = ".new";

}  // namespace address_index

// The db folder beside the maps folder: the text before the last '/' or '\' followed by "/db", or the whole
// text followed by "/db" when it has neither.
std::string DbFolderOf(const std::string& maps_folder);

// The whole rebuild; true when the tree, the city indexes and Cookie2AreaId.fsr were all put in place. Failures
// are reported on `errors` ("Cannot open <path>", "Cannot move <path> to <path>", "Id: <id> not processed",
// "Cannot write <path>") and, for the FSR writer, also through its message sink. On false, `cause` (when given)
// gets one line for the user: the message of the step that failed, or the tables that step reads when they are
// missing or unreadable (which the steps leave unreported on `errors`).
bool RebuildAddressIndexes(const char* maps_folder, std::ostream& errors, std::string* cause = nullptr);
bool RebuildAddressIndexes(const char* maps_folder);

// Cookie2AreaId.fsr alone: every area slot translated through `map` (0 and 0xFFFFFFFF to 0xFFFFFFFF), the old
// table kept as OldCookie2AreaId.fsr. False, with the table as it was, when it cannot be read or written or
// OldCookie2AreaId.fsr exists already. Reports on std::cerr.
bool ResortCookie2AreaId(AreaOffsetMap& map, const char* maps_folder);
