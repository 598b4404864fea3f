// Sole ownership of one GDI object handle (pen, brush, bitmap, font, region): deleted with its owner. The render
// style's tables, the label caches and the drawing context hold their GDI objects through it.
#pragma once

#include <utility>

#include "platform/gdi/gdi.h"

template <class Handle>
class OwnedGdi {
 public:
  OwnedGdi() = default;
  explicit OwnedGdi(Handle handle) : m_handle(handle) {}
  ~OwnedGdi() { Reset(); }
  OwnedGdi(const OwnedGdi&) = delete;
  OwnedGdi& operator=(const OwnedGdi&) = delete;
  OwnedGdi(OwnedGdi&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
  OwnedGdi& operator=(OwnedGdi&& other) noexcept {
    if (this != &other) {
      Reset();
      m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
  }

  Handle Get() const { return m_handle; }
  explicit operator bool() const { return m_handle != nullptr; }
  // Deletes the held object (if any) and takes `handle`.
  void Reset(Handle handle = nullptr) {
    if (m_handle != nullptr) DeleteObject(m_handle);
    m_handle = handle;
  }
  Handle Release() { return std::exchange(m_handle, nullptr); }

 private:
  Handle m_handle = nullptr;
};
