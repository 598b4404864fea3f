// CMutex and CSingleLock of the MFC subset: an unnamed mutex that its owner may take again (recursive). A wait
// keeps serving messages that other threads send to the waiting thread, so a window thread waiting for a lock
// held by a worker that sends to it does not deadlock on that send.
#pragma once

#include "platform/kernel/kernel.h"

class CSyncObject {
 public:
  virtual ~CSyncObject();
  CSyncObject(const CSyncObject&) = delete;
  CSyncObject& operator=(const CSyncObject&) = delete;
  // TRUE when taken within `timeout` ms (INFINITE waits for good).
  virtual BOOL Lock(DWORD timeout = INFINITE);
  virtual BOOL Unlock() = 0;
  HANDLE m_hObject = nullptr;

 protected:
  CSyncObject() = default;
};

class CMutex : public CSyncObject {
 public:
  // Only unnamed mutexes are built: the programs share no mutex between processes.
  explicit CMutex(BOOL initially_own = FALSE);
  BOOL Unlock() override;
};

class CSingleLock {
 public:
  explicit CSingleLock(CSyncObject* object, BOOL initial_lock = FALSE);
  ~CSingleLock();  // releases the lock when this object holds it
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;
  BOOL Lock(DWORD timeout = INFINITE);
  BOOL Unlock();
  BOOL IsLocked() const { return m_locked; }

 private:
  CSyncObject* m_object;
  BOOL m_locked = FALSE;
};
