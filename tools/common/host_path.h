// The one conversion of the tools' paths, and the map-folder rule every tool finds a map's level list by.
//
// The shell hands a path in UTF-8, the form the host names its files in: std::filesystem, streams and the layer's
// host-path functions (ReplaceFileContents, settings naming host files) take it as it is. The 8-bit interfaces (the
// map engine, the routing network, the table and archive writers, the layer's A functions) take the Windows-1252
// form, the handheld's W interfaces the UTF-16 form; the platform layer names the file in UTF-8 on disk again. A
// tool whose arguments are in the code page (tools::ArgumentText::kCodePage) hands a path to the host through
// HostPath; a tool whose arguments are UTF-8 hands one to an 8-bit interface through CodePagePath and to a W
// interface through WidePath. So a folder named "Kärten mit Leerzeichen" is one folder to every callee.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// The host's name of a path held in the 8-bit code page (an argument of a kCodePage tool, or a path an 8-bit
// interface hands back). Every byte converts, so HostPath and CodePagePath undo each other.
std::string HostPath(std::string_view code_page_path);

// The 8-bit name of a host path. False, with the reason naming the path in `error`, when the path is not UTF-8 or
// holds a character the code page does not have: no 8-bit interface can open such a file.
bool CodePagePath(std::string_view host_path, std::string& path, std::string* error);

// The UTF-16 name of a host path, for the handheld's W interfaces (nothing is lost).
std::u16string WidePath(std::string_view host_path);

// The level list of the map folder `folder`: folder/maps/basemap.lvl of a base map, else folder/maps/mapa.lvl of an
// extract, whichever is a file; empty when neither is. `folder` and the result are host paths.
std::string FindLevelList(const std::string& folder);

// The folder of `folder` that holds its map: `folder` itself when it holds a level list (*.lvl) or an archived map
// (*.vxa), else its maps folder when that does. False, with the line naming `folder` in `error`, when neither does:
// such a folder is not a map. `folder` and `map_folder` are host paths.
bool FindMapFolder(const std::string& folder, std::string& map_folder, std::string* error);

}  // namespace tools
