// Walks the entries of a folder that match a pattern, optionally with all its subfolders, over the kernel's
// FindFirstFile/FindNextFile. The map opening mounts the ".vxa" archives of a map's folder with it; the export
// tool's folder checks and data-source search walk folders with it; the handheld walks its storage card with the
// wide flavour (UTF-16 names, device paths), which is the same walk.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/files.h"

// The find functions and data of one character width.
template <class Char>
struct FindTraits;
template <>
struct FindTraits<char> {
  using Data = WIN32_FIND_DATAA;
  static HANDLE First(const char* pattern, Data* data) { return FindFirstFileA(pattern, data); }
  static BOOL Next(HANDLE handle, Data* data) { return FindNextFileA(handle, data); }
};
template <>
struct FindTraits<WCHAR> {
  using Data = WIN32_FIND_DATAW;
  static HANDLE First(const WCHAR* pattern, Data* data) { return FindFirstFileW(pattern, data); }
  static BOOL Next(HANDLE handle, Data* data) { return FindNextFileW(handle, data); }
};

template <class Char>
class BasicDirectoryIterator {
 public:
  using String = std::basic_string<Char>;
  using FindData = typename FindTraits<Char>::Data;

  // Which entries the walk reports: everything the pattern matches ("." and ".." included when it matches them),
  // or only entries that are not folders.
  enum class Entries { kAll, kFilesOnly };

  // Positions on the first entry of `root` matching `pattern`. A root that is missing or is a file, and a root or
  // pattern holding a NUL, give an empty walk. When `recursive`, the files of a folder come before those of its
  // subfolders (depth first, in the order the file system reports them); folders whose names begin with "." are not
  // entered.
  BasicDirectoryIterator(const String& root, const String& pattern, bool recursive = false,
                         Entries entries = Entries::kAll);
  ~BasicDirectoryIterator();
  BasicDirectoryIterator(const BasicDirectoryIterator&) = delete;
  BasicDirectoryIterator& operator=(const BasicDirectoryIterator&) = delete;

  // True while the iterator stands on an entry.
  bool IsValid() const { return m_search != INVALID_HANDLE_VALUE; }
  // Moves to the next entry; false at the end.
  bool Next();
  const FindData& Current() const { return m_current; }
  String Name() const { return m_current.cFileName; }
  bool IsDirectory() const { return (m_current.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  // The folder of the current entry below the root: empty for the root itself, "/a/b" for a subfolder.
  String RelativeFolder() const;
  // The current entry's path: its folder, "/", its name.
  String Path() const;

 private:
  // An open folder of the walk: the handle that enumerates it and its siblings, and its path.
  struct Folder {
    HANDLE siblings;
    String path;
    size_t parent_length;  // Where the folder's own name starts in `path`, less the separator.
  };

  // Starts the file search in the top folder, moving on to further folders when recursive; false at the end.
  bool SearchFiles();
  // Moves the top of the stack to the next folder of the walk; false when none is left.
  bool NextFolder();
  // From the entry in `data` on, the first folder entry to descend into; false when the handle is exhausted.
  static bool SkipToFolder(HANDLE handle, FindData& data);
  // Skips entries the caller does not want; false when the current search is exhausted.
  bool SkipUnwanted();
  void CloseSearch();

  String m_pattern;
  bool m_recursive;
  Entries m_entries;
  size_t m_root_length;
  std::vector<Folder> m_folders;
  HANDLE m_search = INVALID_HANDLE_VALUE;
  FindData m_current{};
  FindData m_folder_data{};
};

using DirectoryIterator = BasicDirectoryIterator<char>;
using WideDirectoryIterator = BasicDirectoryIterator<WCHAR>;

extern template class BasicDirectoryIterator<char>;
extern template class BasicDirectoryIterator<WCHAR>;
