// Kernel objects that ReadFile, WriteFile, SetFilePointer and FlushFileBuffers work on: disk files and serial
// ports share these entry points, so each kind implements this interface and the file functions dispatch to it.
#pragma once

#include "platform/kernel/handles.h"

namespace platform {

class StreamObject : public KernelObject {
 public:
  // Each returns false and sets the thread's last error on failure, like the Win32 functions.
  virtual bool Read(void* buffer, DWORD size, DWORD* transferred) = 0;
  virtual bool Write(const void* buffer, DWORD size, DWORD* transferred) = 0;
  virtual bool Flush() { return true; }
  // The host file descriptor, for memory mapping and the like; -1 when there is none.
  virtual int Descriptor() const { return -1; }
};

}  // namespace platform
