// The storage layer's exception: the page cache when nothing can be evicted, a pooled file whose handle cannot be
// closed. Readers of tables, the index generators and the desktop display caches let it pass to their callers.
#pragma once

#include <cstdint>
#include <exception>

namespace six {

class XLRUCache : public std::exception {
 public:
  // The codes callers test. 1 is not used.
  enum Code : int32_t {
    kCacheFull = 0,       // The cache must shrink and every cached entry is in use.
    kCloseFailed = 2,     // Closing a file handle failed.
  };

  explicit XLRUCache(int32_t code) noexcept : m_code(code) {}
  int32_t GetCode() const noexcept { return m_code; }
  const char* what() const noexcept override {
    switch (m_code) {
      case kCacheFull:
        return "page cache full: every cached page is in use";
      case kCloseFailed:
        return "closing a pooled file failed";
      default:
        return "page cache error";
    }
  }

 private:
  int32_t m_code;
};

}  // namespace six

// How the storage layer reports a failure: the one difference between the desktop and the handheld build of it.
enum class CacheFailurePolicy {
  // Desktop: throw six::XLRUCache. A full cache of pages in use throws code 0; a page that cannot be allocated
  // gives an empty page pointer; a failed close throws code 2.
  kThrow,
  // Handheld: never throw; write a debug text and go on. Over budget with every page in use, the cache stays over
  // budget. A page that cannot be allocated is reported as "NO_MEMORY_IN_CACHE", every free page is evicted and the
  // load is retried, pausing 1000 ms after every 100 failures, up to a bound; then the page is empty.
  kReport,
};

// Throws six::XLRUCache(code) under kThrow; writes "<what> (storage error <code>)" to the debug output under
// kReport and returns.
void RaiseStorageFailure(CacheFailurePolicy policy, int32_t code, const char* what);
