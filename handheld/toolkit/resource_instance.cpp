/*
 * Keeps one module handle for the whole program in an atomic, so threads can set and read it
 * without a lock, and loads strings from it.
 */
#include "handheld/toolkit/resource_instance.h"

#include <atomic>
#include <vector>

#include "platform/user/resources.h"

namespace {

std::atomic<HINSTANCE> g_resource_instance{nullptr};

}  // namespace

HINSTANCE ResourceInstance() { return g_resource_instance.load(); }

void SetResourceInstance(HINSTANCE instance) { g_resource_instance.store(instance); }

std::u16string LoadResourceString(unsigned id, int limit) {
  std::vector<WCHAR> buffer(static_cast<size_t>(limit) + 1, u'\0');
  // The buffer size passed to LoadStringW counts the terminator, hence limit + 1.
  const int length = LoadStringW(ResourceInstance(), id, buffer.data(), limit + 1);
  return std::u16string(buffer.data(), length > 0 ? static_cast<size_t>(length) : 0);
}
