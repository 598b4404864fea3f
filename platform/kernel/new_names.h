// Files and folders made under names their caller knows to be new under any letter case: names it gives once in a
// folder it created itself and alone fills (a staged copy's folder), or names that a listing of the folder taken
// just before spells in no case. The last name is taken as written, so its folder is not searched for the name in
// another case, the one look a new name costs otherwise; a name whose folder is there as written costs no look at
// all. Anywhere else the ordinary functions apply: there a name in another case is the same name.
#pragma once

#include "platform/kernel/files.h"

namespace platform {

// A copy flag of the layer's own: the copy is writable whatever the source's read-only attribute, set as the copy is
// made (a copier that owns the copy clears the attribute without a second look at the file).
constexpr DWORD kCopyFileWritable = 0x10000000;

// CopyFileExA to such a name; `copy_flags` may hold kCopyFileWritable. The name is not looked at before the copy: a
// name that is taken after all fails the copy at its end (ERROR_FILE_EXISTS), and the file there stays as it was.
BOOL CopyFileToNewNameA(LPCSTR existing, LPCSTR target, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel,
                        DWORD copy_flags);
// CreateDirectoryA of such a name.
BOOL CreateNewFolderA(LPCSTR name);
// MoveFileA to such a name; `existing` is found as MoveFileA finds it.
BOOL MoveToNewNameA(LPCSTR existing, LPCSTR target);

}  // namespace platform
