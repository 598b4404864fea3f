// CMutex and CSingleLock.
#include "platform/mfc/afx_sync.h"

#include "platform/user/messages.h"

CSyncObject::~CSyncObject() {
  if (m_hObject != nullptr) CloseHandle(m_hObject);
}

BOOL CSyncObject::Lock(DWORD timeout) {
  // No wake mask: the wait returns only for the object, and serves other threads' sends while it waits.
  const DWORD result = MsgWaitForMultipleObjects(1, &m_hObject, FALSE, timeout, 0);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0;
}

CMutex::CMutex(BOOL initially_own) { m_hObject = CreateMutexA(nullptr, initially_own, nullptr); }

BOOL CMutex::Unlock() { return ReleaseMutex(m_hObject); }

CSingleLock::CSingleLock(CSyncObject* object, BOOL initial_lock) : m_object(object) {
  if (initial_lock) Lock();
}

CSingleLock::~CSingleLock() { Unlock(); }

BOOL CSingleLock::Lock(DWORD timeout) {
  if (m_object == nullptr || m_locked) return m_locked;
  m_locked = m_object->Lock(timeout);
  return m_locked;
}

BOOL CSingleLock::Unlock() {
  if (m_object == nullptr || !m_locked) return TRUE;
  m_locked = FALSE;
  return m_object->Unlock();
}
