// The object model of the MFC subset: CObject with run-time class information (DECLARE_DYNAMIC,
// DECLARE_DYNCREATE, RUNTIME_CLASS, CreateObject), and CCmdTarget with its message map, the table of handlers a
// class adds to its base class's (BEGIN_MESSAGE_MAP ... END_MESSAGE_MAP, entries in afx_msgmap.h).
//
// A map entry holds a plain function that unpacks the message and calls the member, written by the entry's macro
// inside the class's own map function, so the handler keeps its exact type and access (no member-pointer casts).
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user_types.h"

class CObject;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  CObject* (*m_pfnCreateObject)();  // null for classes that cannot be made by name
  CRuntimeClass* (*m_pfnGetBaseClass)();

  CObject* CreateObject() const { return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr; }
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* runtime_class) const { return GetRuntimeClass()->IsDerivedFrom(runtime_class); }
  static CRuntimeClass classCObject;
  static CRuntimeClass* _GetBaseClass() { return nullptr; }

 protected:
  CObject() = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                  \
 public:                                             \
  static CRuntimeClass class##class_name;            \
  CRuntimeClass* GetRuntimeClass() const override;   \
  static CRuntimeClass* _GetBaseClass();

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, create)                                        \
  CRuntimeClass* class_name::_GetBaseClass() { return RUNTIME_CLASS(base_class_name); }                        \
  CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), create,     \
                                                 &class_name::_GetBaseClass};                                  \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)         \
  CObject* class_name::CreateObject() { return new class_name; } \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, &class_name::CreateObject)

// Reflected messages come back to the control as WM_REFLECT_BASE + the message.
constexpr UINT WM_REFLECT_BASE = 0xBC00;

class CCmdTarget;

// Unpacks one message and calls the member; FALSE when the member declined it (the _EX reflections).
using AFX_HANDLER = BOOL (*)(CCmdTarget* target, WPARAM w_param, LPARAM l_param, LRESULT* result);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // 0 ends the table
  UINT nCode;     // the notification code of WM_COMMAND and WM_NOTIFY entries
  UINT nID;       // first and last control id of WM_COMMAND and WM_NOTIFY entries
  UINT nLastID;
  AFX_HANDLER pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();  // null at the root
  const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                              \
 public:                                                   \
  static const AFX_MSGMAP* GetThisMessageMap();            \
                                                           \
 protected:                                                \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(the_class, base_class)                                   \
  const AFX_MSGMAP* the_class::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* the_class::GetThisMessageMap() {                                \
    using ThisClass = the_class;                                                    \
    using TheBaseClass = base_class;                                                \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                   \
  {0, 0, 0, 0, nullptr}                                                                     \
  }                                                                                         \
  ;                                                                                         \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                       \
  }

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  // The first entry for the message along the class's map and its bases' maps (null when none). `code` and `id`
  // are compared for WM_COMMAND and WM_NOTIFY (and their reflections) only.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;
  // Runs the WM_COMMAND entry for (id, code); FALSE when there is none.
  virtual BOOL OnCmdMsg(UINT id, int code, LRESULT* result = nullptr);

  static const AFX_MSGMAP* GetThisMessageMap();

 protected:
  virtual const AFX_MSGMAP* GetMessageMap() const;
};
