// The least-recently-used caches of counted GDI objects and the label layer's font cache.
#include "display/label_caches.h"

#include <chrono>
#include <thread>

#include "platform/kernel/debug.h"

namespace {

constexpr const char* kNoMemoryText = "NO_MEMORY_IN_CACHE\n";
constexpr uint32_t kRetryPauseMs = 1000;
constexpr int kTriesPerPause = 100;

}  // namespace

template <class Key, class Handle>
typename GdiObjectCache<Key, Handle>::Value GdiObjectCache<Key, Handle>::Get(const Key& key, const Factory& create) {
  auto found = m_index.find(key);
  if (found != m_index.end()) {
    // Splicing relinks the list node in place, so the iterator that m_index holds for this key
    // stays valid.
    m_order.splice(m_order.begin(), m_order, found->second);
    return found->second->second;
  }
  Handle handle = create(key);
  if (handle == nullptr && m_policy == CacheFailurePolicy::kReport) {
    // The call above was the first try, so this loop adds at most 299 more. With 100 tries to a
    // pause, it pauses after attempts 100 and 200.
    for (int attempt = 1; handle == nullptr && attempt < kMaxCreateAttempts; ++attempt) {
      OutputDebugStringA(kNoMemoryText);
      if (m_evict_one_on_failure) {
        EvictOne();
      } else {
        EvictUnused();
      }
      if (attempt % kTriesPerPause == 0) {
        if (m_pause) {
          m_pause(kRetryPauseMs);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
        }
      }
      handle = create(key);
    }
  }
  if (handle == nullptr) return Value();
  Value value(new (std::nothrow) OwnedGdi<Handle>(handle));
  if (!value) return Value();
  m_order.emplace_front(key, value);
  m_index[key] = m_order.begin();
  // `value` is a second count on the new entry while Shrink runs, so the insertion can't evict its
  // own object. If Shrink throws, the entry is already in both list and index, and they still
  // agree.
  Shrink(m_capacity);
  return value;
}

template <class Key, class Handle>
bool GdiObjectCache<Key, Handle>::EvictOne() {
  for (auto it = m_order.end(); it != m_order.begin();) {
    --it;
    // The cache holds one count: two or more means someone still uses the object.
    if (it->second.UseCount() >= 2) continue;
    // The index entry goes first, because the key used to find it lives in the list node erased
    // next.
    m_index.erase(it->first);
    m_order.erase(it);
    return true;
  }
  return false;
}

template <class Key, class Handle>
void GdiObjectCache<Key, Handle>::Shrink(size_t capacity) {
  while (m_order.size() > capacity) {
    if (EvictOne()) continue;
    if (m_policy == CacheFailurePolicy::kThrow) throw six::XLRUCache(six::XLRUCache::kCacheFull);
    OutputDebugStringA(kNoMemoryText);
    return;
  }
}

template <class Key, class Handle>
void GdiObjectCache<Key, Handle>::EvictUnused() {
  // Stops when EvictOne finds only held entries. Unlike in Shrink, those count as no failure here:
  // nothing is thrown or written.
  while (m_order.size() > 0 && EvictOne()) {
  }
}

// The member bodies live in this file, so other files can link only against the key and handle
// pairs instantiated here.
template class GdiObjectCache<COLORREF, HBRUSH>;
template class GdiObjectCache<RotatedFontKey, HFONT>;

BrushCache& BrushCache::Instance(DisplayFlavour flavour) {
  static BrushCache desktop(CacheFailurePolicy::kThrow);
  static BrushCache handheld(CacheFailurePolicy::kReport);
  return flavour == DisplayFlavour::kHandheld ? handheld : desktop;
}

CountedGdi<HBRUSH> BrushCache::Get(COLORREF color) {
  return m_cache.Get(color, [](COLORREF c) { return CreateSolidBrush(c); });
}

void LabelFontCache::Rebuild(HDC target, const LOGFONTA& regular, const LOGFONTA& bold) {
  // The old regular font may still be selected into the measuring DC, and GDI does not delete a
  // selected font. The DC therefore goes before the fonts are replaced.
  ReleaseDC();
  LOGFONTA flat = regular;
  flat.lfEscapement = flat.lfOrientation = 0;
  m_regular.Reset(CreateFontIndirectA(&flat));
  flat = bold;
  flat.lfEscapement = flat.lfOrientation = 0;
  m_bold.Reset(CreateFontIndirectA(&flat));
  m_dc = CreateCompatibleDC(target);
  if (m_dc != nullptr && m_regular) m_previous_font = SelectObject(m_dc, m_regular.Get());
}

void LabelFontCache::ReleaseDC() {
  if (m_dc == nullptr) return;
  if (m_previous_font != nullptr) SelectObject(m_dc, m_previous_font);
  DeleteDC(m_dc);
  m_dc = nullptr;
  m_previous_font = nullptr;
}

CountedGdi<HFONT> LabelFontCache::Rotated(const RotatedFontKey& key, const LOGFONTA& font) {
  // The key holds only id and angle, so a hit returns the cached font without looking at `font`.
  // Capturing by reference is enough because Get calls the factory before it returns.
  return m_rotated.Get(key, [&font](const RotatedFontKey& k) {
    LOGFONTA turned = font;
    turned.lfEscapement = turned.lfOrientation = k.escapement;
    return CreateFontIndirectA(&turned);
  });
}
