// The folder walk over the kernel's directory search: a stack of open folders, each with the handle that
// enumerates its siblings, and one file search in the folder on top.
#include "foundation/directory_iterator.h"

namespace {

template <class Char>
bool IsSeparator(Char c) {
  return c == Char('/') || c == Char('\\');
}

template <class Char>
std::basic_string<Char> Text(const char* ascii) {
  std::basic_string<Char> text;
  for (; *ascii != 0; ++ascii) text.push_back(static_cast<Char>(*ascii));
  return text;
}

}  // namespace

template <class Char>
BasicDirectoryIterator<Char>::BasicDirectoryIterator(const String& root, const String& pattern, bool recursive,
                                                     Entries entries)
    : m_pattern(pattern), m_recursive(recursive), m_entries(entries) {
  String folder = root;
  // "maps/" names the folder "maps"; the search for the folder itself needs it without the separator.
  if (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
  m_root_length = folder.size();
  // The find functions take C strings: a NUL would cut every path of the walk back to the root, which then finds
  // itself below itself for ever. No entry has such a name, so such a walk is empty.
  if (folder.empty() || folder.find(Char(0)) != String::npos || pattern.find(Char(0)) != String::npos) return;
  if (folder.back() == Char(':')) {
    // A bare drive is a folder without an entry of its own.
    m_folders.push_back({INVALID_HANDLE_VALUE, folder, 0});
  } else {
    const HANDLE found = FindTraits<Char>::First(folder.c_str(), &m_folder_data);
    if (found == INVALID_HANDLE_VALUE) return;
    if ((m_folder_data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      FindClose(found);
      return;
    }
    m_folders.push_back({found, folder, 0});
  }
  SearchFiles();
}

template <class Char>
BasicDirectoryIterator<Char>::~BasicDirectoryIterator() {
  CloseSearch();
  for (const Folder& folder : m_folders) {
    if (folder.siblings != INVALID_HANDLE_VALUE) FindClose(folder.siblings);
  }
}

template <class Char>
bool BasicDirectoryIterator<Char>::Next() {
  if (!IsValid()) return false;
  if (FindTraits<Char>::Next(m_search, &m_current) != FALSE && SkipUnwanted()) return true;
  CloseSearch();
  return m_recursive && NextFolder() && SearchFiles();
}

template <class Char>
typename BasicDirectoryIterator<Char>::String BasicDirectoryIterator<Char>::RelativeFolder() const {
  return m_folders.empty() ? String() : m_folders.back().path.substr(m_root_length);
}

template <class Char>
typename BasicDirectoryIterator<Char>::String BasicDirectoryIterator<Char>::Path() const {
  return m_folders.empty() ? Name() : m_folders.back().path + Char('/') + Name();
}

template <class Char>
bool BasicDirectoryIterator<Char>::SearchFiles() {
  while (!m_folders.empty()) {
    const String query = m_folders.back().path + Char('/') + m_pattern;
    m_search = FindTraits<Char>::First(query.c_str(), &m_current);
    if (m_search != INVALID_HANDLE_VALUE && SkipUnwanted()) return true;
    CloseSearch();
    if (!m_recursive || !NextFolder()) return false;
  }
  return false;
}

template <class Char>
bool BasicDirectoryIterator<Char>::NextFolder() {
  if (m_folders.empty()) return false;
  // Descend into the first subfolder of the top folder.
  const String children = m_folders.back().path + Text<Char>("/*");
  const HANDLE child = FindTraits<Char>::First(children.c_str(), &m_folder_data);
  if (child != INVALID_HANDLE_VALUE) {
    if (SkipToFolder(child, m_folder_data)) {
      const String& parent = m_folders.back().path;
      m_folders.push_back({child, parent + Char('/') + m_folder_data.cFileName, parent.size()});
      return true;
    }
    FindClose(child);
  }
  // Otherwise the next sibling of the top folder, or of the nearest ancestor that has one. The root has none.
  while (m_folders.size() > 1) {
    Folder& top = m_folders.back();
    if (FindTraits<Char>::Next(top.siblings, &m_folder_data) != FALSE && SkipToFolder(top.siblings, m_folder_data)) {
      top.path = top.path.substr(0, top.parent_length) + Char('/') + m_folder_data.cFileName;
      return true;
    }
    FindClose(top.siblings);
    m_folders.pop_back();
  }
  return false;
}

template <class Char>
bool BasicDirectoryIterator<Char>::SkipToFolder(HANDLE handle, FindData& data) {
  // "." and "..", and hidden folders such as ".git", are never entered.
  while ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || data.cFileName[0] == Char('.')) {
    if (FindTraits<Char>::Next(handle, &data) == FALSE) return false;
  }
  return true;
}

template <class Char>
bool BasicDirectoryIterator<Char>::SkipUnwanted() {
  while (m_entries == Entries::kFilesOnly && IsDirectory()) {
    if (FindTraits<Char>::Next(m_search, &m_current) == FALSE) return false;
  }
  return true;
}

template <class Char>
void BasicDirectoryIterator<Char>::CloseSearch() {
  if (m_search != INVALID_HANDLE_VALUE) FindClose(m_search);
  m_search = INVALID_HANDLE_VALUE;
}

template class BasicDirectoryIterator<char>;
template class BasicDirectoryIterator<WCHAR>;
