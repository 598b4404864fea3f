// The folder walk over the kernel's directory search: a stack of open folders, each with the handle that
// enumerates its siblings, and one file search in the folder on top.
#include "foundation/directory_iterator.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

DirectoryIterator::DirectoryIterator(const std::string& root, const std::string& pattern, bool recursive,
                                     Entries entries)
    : m_pattern(pattern), m_recursive(recursive), m_entries(entries) {
  std::string folder = root;
  // "maps/" names the folder "maps"; the search for the folder itself needs it without the separator.
  if (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
  m_root_length = folder.size();
  if (folder.empty()) return;
  if (folder.back() == ':') {
    // A bare drive is a folder without an entry of its own.
    m_folders.push_back({INVALID_HANDLE_VALUE, folder, 0});
  } else {
    const HANDLE found = FindFirstFileA(folder.c_str(), &m_folder_data);
    if (found == INVALID_HANDLE_VALUE) return;
    if ((m_folder_data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      FindClose(found);
      return;
    }
    m_folders.push_back({found, folder, 0});
  }
  SearchFiles();
}

DirectoryIterator::~DirectoryIterator() {
  CloseSearch();
  for (const Folder& folder : m_folders) {
    if (folder.siblings != INVALID_HANDLE_VALUE) FindClose(folder.siblings);
  }
}

bool DirectoryIterator::Next() {
  if (!IsValid()) return false;
  if (FindNextFileA(m_search, &m_current) != FALSE && SkipUnwanted()) return true;
  CloseSearch();
  return m_recursive && NextFolder() && SearchFiles();
}

std::string DirectoryIterator::RelativeFolder() const {
  return m_folders.empty() ? std::string() : m_folders.back().path.substr(m_root_length);
}

std::string DirectoryIterator::Path() const {
  return m_folders.empty() ? Name() : m_folders.back().path + "/" + Name();
}

bool DirectoryIterator::SearchFiles() {
  while (!m_folders.empty()) {
    const std::string query = m_folders.back().path + "/" + m_pattern;
    m_search = FindFirstFileA(query.c_str(), &m_current);
    if (m_search != INVALID_HANDLE_VALUE && SkipUnwanted()) return true;
    CloseSearch();
    if (!m_recursive || !NextFolder()) return false;
  }
  return false;
}

bool DirectoryIterator::NextFolder() {
  if (m_folders.empty()) return false;
  // Descend into the first subfolder of the top folder.
  const std::string children = m_folders.back().path + "/*";
  const HANDLE child = FindFirstFileA(children.c_str(), &m_folder_data);
  if (child != INVALID_HANDLE_VALUE) {
    if (SkipToFolder(child, m_folder_data)) {
      const std::string& parent = m_folders.back().path;
      m_folders.push_back({child, parent + "/" + m_folder_data.cFileName, parent.size()});
      return true;
    }
    FindClose(child);
  }
  // Otherwise the next sibling of the top folder, or of the nearest ancestor that has one. The root has none.
  while (m_folders.size() > 1) {
    Folder& top = m_folders.back();
    if (FindNextFileA(top.siblings, &m_folder_data) != FALSE && SkipToFolder(top.siblings, m_folder_data)) {
      top.path = top.path.substr(0, top.parent_length) + "/" + m_folder_data.cFileName;
      return true;
    }
    FindClose(top.siblings);
    m_folders.pop_back();
  }
  return false;
}

bool DirectoryIterator::SkipToFolder(HANDLE handle, WIN32_FIND_DATAA& data) {
  // "." and "..", and hidden folders such as ".git", are never entered.
  while ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || data.cFileName[0] == '.') {
    if (FindNextFileA(handle, &data) == FALSE) return false;
  }
  return true;
}

bool DirectoryIterator::SkipUnwanted() {
  while (m_entries == Entries::kFilesOnly && IsDirectory()) {
    if (FindNextFileA(m_search, &m_current) == FALSE) return false;
  }
  return true;
}

void DirectoryIterator::CloseSearch() {
  if (m_search != INVALID_HANDLE_VALUE) FindClose(m_search);
  m_search = INVALID_HANDLE_VALUE;
}
