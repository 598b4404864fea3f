// Files and folders made under names their caller knows to be new under any letter case: names it gives once in a
// folder it created itself and alone fills (a staged copy's folder). The last name is taken as written, so its
// folder is not searched for the name in another case, the one look a new name costs otherwise. Anywhere else the
// ordinary functions apply: there a name in another case is the same name.
#pragma once

#include "platform/kernel/files.h"

namespace platform {

// CopyFileExA to such a name.
BOOL CopyFileToNewNameA(LPCSTR existing, LPCSTR target, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel,
                        DWORD copy_flags);
// CreateDirectoryA of such a name.
BOOL CreateNewFolderA(LPCSTR name);
// MoveFileA to such a name; `existing` is found as MoveFileA finds it.
BOOL MoveToNewNameA(LPCSTR existing, LPCSTR target);

}  // namespace platform
