// CObject, CRuntimeClass and the message-map lookup of CCmdTarget.
#include "platform/mfc/afx_object.h"

#include "platform/user/messages.h"

// Answers questions about classes by following function pointers from a class to its base.
// IsDerivedFrom climbs the runtime classes, and FindMessageEntry climbs the message maps from the
// most derived class; both stop at a null base. OnCmdMsg builds on that lookup and runs the
// WM_COMMAND entry it finds.
CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), nullptr,
                                       &CObject::_GetBaseClass};

CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

// Compares descriptor addresses, not names; a class counts as derived from itself.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr) {
    if (c == base) return TRUE;
  }
  return FALSE;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  // The null base getter ends each lookup that no derived map answered.
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

namespace {

// WM_COMMAND and WM_NOTIFY entries, and their reflections, carry a code (and the direct ones an id range).
bool HasCode(UINT message) {
  return message == WM_COMMAND || message == WM_NOTIFY || message == WM_REFLECT_BASE + WM_COMMAND ||
         message == WM_REFLECT_BASE + WM_NOTIFY;
}

bool IsReflection(UINT message) { return message >= WM_REFLECT_BASE; }

}  // namespace

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    // Message 0 is the end mark, so WM_NULL cannot have an entry.
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nMessage != 0; ++entry) {
      if (entry->nMessage != message) continue;
      if (HasCode(message)) {
        if (entry->nCode != code) continue;
        // A reflected entry holds 0 for both ids, so testing them would reject a control with a
        // nonzero id.
        if (!IsReflection(message) && (id < entry->nID || id > entry->nLastID)) continue;
      }
      return entry;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, LRESULT* result) {
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_COMMAND, static_cast<UINT>(code), id);
  if (entry == nullptr) return FALSE;
  // Handlers write through the pointer without testing it, so a null `result` is replaced by a
  // local.
  LRESULT ignored = 0;
  return entry->pfn(this, MAKEWPARAM(id, code), 0, result != nullptr ? result : &ignored);
}
