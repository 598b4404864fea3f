/*
 * Lists, deletes or copies the files of one folder by pattern, and checks file names. Deletion and
 * copy walk the finished list from MatchingFiles, so the folder is not being enumerated while its
 * files change.
 */
#include "desktop/export/export_files.h"

#include <algorithm>

#include "foundation/directory_iterator.h"
#include "platform/kernel/files.h"

std::vector<std::string> MatchingFiles(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  for (DirectoryIterator entry(folder, pattern, false, DirectoryIterator::Entries::kFilesOnly); entry.IsValid();
       entry.Next()) {
    names.push_back(entry.Name());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void DeleteMatchingFiles(const std::string& folder, const std::string& pattern) {
  // With an empty folder the path below would become "/" + name, a file in the root.
  if (folder.empty()) return;
  for (const std::string& name : MatchingFiles(folder, pattern)) DeleteFileA((folder + "/" + name).c_str());
}

int CopyMatchingFiles(const FileCopySet& set, const std::string& pattern) {
  int copied = 0;
  for (const std::string& name : MatchingFiles(set.source_folder, pattern)) {
    const std::string target = set.target_folder + "/" + (set.new_name.empty() ? name : set.new_name);
    if (CopyFileA((set.source_folder + "/" + name).c_str(), target.c_str(), FALSE)) ++copied;
  }
  return copied;
}

bool IsPlainFileName(const std::string& name, size_t max_length) {
  if (name.empty() || name.size() > max_length || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, a byte such as 0xE4 is negative and would pass for a control
    // character; unsigned, it is accepted.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || c == '/' || c == '\\';
  });
}
