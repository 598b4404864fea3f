// CMutex and CSingleLock.
#include "platform/mfc/afx_sync.h"

#include <chrono>
#include <thread>

#include "platform/user/messages.h"

CSyncObject::~CSyncObject() {
  if (m_hObject != nullptr) CloseHandle(m_hObject);
}

BOOL CSyncObject::Lock(DWORD timeout) {
  // Mostly the object is free (or already the thread's own): taken at once, without the wait that serves sends.
  const DWORD free = WaitForSingleObject(m_hObject, 0);
  if (free == WAIT_OBJECT_0 || free == WAIT_ABANDONED_0) return TRUE;
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD left = INFINITE;
    if (timeout != INFINITE) {
      const DWORD elapsed = GetTickCount() - start;
      left = elapsed >= timeout ? 0 : timeout - elapsed;
    }
    // Sends from other threads are served inside the wait; it returns early when other messages are queued.
    const DWORD result = MsgWaitForMultipleObjects(1, &m_hObject, FALSE, left, QS_SENDMESSAGE);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0) return TRUE;
    if (result != WAIT_OBJECT_0 + 1) return FALSE;
    // Posted messages stay for the thread's loop: look at the object again after a pause instead of spinning.
    const DWORD now = WaitForSingleObject(m_hObject, 0);
    if (now == WAIT_OBJECT_0 || now == WAIT_ABANDONED_0) return TRUE;
    if (left == 0) return FALSE;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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
