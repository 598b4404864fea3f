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
