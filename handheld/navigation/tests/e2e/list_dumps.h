// The rows of the list controls that the flows' scripts dump into the debug log ("control ID CLASS: text '...';
// N entries: ROW|ROW..."), a row's own line breaks continued on the following lines.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace navigation_flows {

// Whether a debug line begins one of the program's own entries (and so ends a dump's continuation lines).
inline bool StartsEntry(const std::string& line) {
  for (const char* prefix :
       {"control ", "page: ", "dialog: ", "route: ", "speak: ", "travonix: ", "onboard server: ", "map: ",
        "navigation controller: ", "input panel: "}) {
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// Every dump of the list control `id`, in order, as its rows: the dump's line names the count and the rows joined by
// "|"; a row's own line breaks continue it on the following lines.
inline std::vector<std::vector<std::string>> ListDumps(const std::vector<std::string>& lines, int id) {
  const std::string head = "control " + std::to_string(id) + " ";
  std::vector<std::vector<std::string>> dumps;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(head, 0) != 0) continue;
    const size_t entries = lines[i].find(" entries:");
    const size_t count_at = lines[i].rfind("; ", entries);
    if (entries == std::string::npos || count_at == std::string::npos) continue;
    const size_t count = std::strtoul(lines[i].c_str() + count_at + 2, nullptr, 10);
    // "N entries: ROW|ROW": the rows begin after the blank.
    std::string text = lines[i].substr(std::min(lines[i].size(), entries + 10));
    for (size_t next = i + 1; next < lines.size() && !StartsEntry(lines[next]); ++next) text += "\n" + lines[next];
    std::vector<std::string> rows(1);
    for (char c : text) {
      if (c == '|') {
        rows.emplace_back();
      } else {
        rows.back() += c;
      }
    }
    if (count == 0) rows.clear();
    dumps.push_back(rows);
  }
  return dumps;
}

// A dump and the index of its line among the debug lines.
struct ListDump {
  size_t line = 0;
  std::vector<std::string> rows;
};

// Every dump of the list control `id` of window class `kind` ("control ID KIND: ..."), in order, with its line: two
// pages may give their list controls the same id.
inline std::vector<ListDump> ListDumpsAt(const std::vector<std::string>& lines, int id, const std::string& kind) {
  const std::string head = "control " + std::to_string(id) + " " + kind + ":";
  std::vector<ListDump> dumps;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(head, 0) != 0) continue;
    size_t end = i + 1;
    while (end < lines.size() && !StartsEntry(lines[end])) ++end;
    const std::vector<std::string> part(lines.begin() + static_cast<std::ptrdiff_t>(i),
                                        lines.begin() + static_cast<std::ptrdiff_t>(end));
    for (std::vector<std::string>& rows : ListDumps(part, id)) dumps.push_back(ListDump{i, std::move(rows)});
  }
  return dumps;
}

}  // namespace navigation_flows
