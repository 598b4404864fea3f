// The label layer's caches of GDI objects: a least-recently-used cache of counted handles (brushes by colour,
// rotated fonts by font and angle) that never evicts an object still held elsewhere, and the font cache of one
// label layer (the measuring DC, the two unrotated label fonts and the rotated ones). The label layer relies on
// them; the failure policy follows the display flavour.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <utility>

#include "display/display_flavour.h"
#include "display/gdi_handle.h"
#include "foundation/refcnt.h"
#include "platform/gdi/gdi.h"

// A counted GDI object: the object is deleted with its last holder.
template <class Handle>
using CountedGdi = six::RefCntPtr<OwnedGdi<Handle>, six::PlainModel>;

// Entries most recently used first. A hit moves the entry to the front; a miss creates the object and inserts it
// at the front, then evicts from the back, skipping entries still held elsewhere (count 2 or more), until the
// cache is back within its capacity.
//
// When every entry is held and the cache is over capacity, the desktop throws six::XLRUCache(kCacheFull); the
// handheld writes "NO_MEMORY_IN_CACHE" and goes on over capacity. When the object cannot be created, the desktop
// answers an empty pointer; the handheld writes "NO_MEMORY_IN_CACHE", evicts unused entries (all of them, or one
// with `evict_one_on_failure`), pauses 1000 ms after every 100 failed tries and tries again, up to
// kMaxCreateAttempts tries: persistent shortage ends in an empty pointer instead of a hang.
template <class Key, class Handle>
class GdiObjectCache {
 public:
  using Value = CountedGdi<Handle>;
  using Factory = std::function<Handle(const Key&)>;
  static constexpr int kMaxCreateAttempts = 300;

  GdiObjectCache(size_t capacity, CacheFailurePolicy policy, bool evict_one_on_failure = false)
      : m_capacity(capacity), m_policy(policy), m_evict_one_on_failure(evict_one_on_failure) {}
  GdiObjectCache(const GdiObjectCache&) = delete;
  GdiObjectCache& operator=(const GdiObjectCache&) = delete;

  // The cached object of `key`, made with `create` on a miss.
  Value Get(const Key& key, const Factory& create);
  // Evicts every entry not held elsewhere (capacity 0 for one eviction pass, then the capacity restored).
  void EvictUnused();
  size_t Size() const { return m_order.size(); }
  size_t Capacity() const { return m_capacity; }
  bool Contains(const Key& key) const { return m_index.count(key) != 0; }
  CacheFailurePolicy Policy() const { return m_policy; }
  // The pause between rounds of failed creations (1000 ms); tests replace it.
  void SetPause(std::function<void(uint32_t)> pause) { m_pause = std::move(pause); }

 private:
  using Order = std::list<std::pair<Key, Value>>;
  void Shrink(size_t capacity);
  bool EvictOne();

  Order m_order;
  std::map<Key, typename Order::iterator> m_index;
  size_t m_capacity;
  CacheFailurePolicy m_policy;
  bool m_evict_one_on_failure;
  std::function<void(uint32_t)> m_pause;
};

// Solid brushes by colour: one per program, six entries; rounded road-number boxes use it.
class BrushCache {
 public:
  static constexpr size_t kCapacity = 6;
  explicit BrushCache(CacheFailurePolicy policy = CacheFailurePolicy::kThrow)
      : m_cache(kCapacity, policy, false) {}
  // The process-wide cache of the given flavour.
  static BrushCache& Instance(DisplayFlavour flavour);

  CountedGdi<HBRUSH> Get(COLORREF color);
  GdiObjectCache<COLORREF, HBRUSH>& Cache() { return m_cache; }

 private:
  GdiObjectCache<COLORREF, HBRUSH> m_cache;
};

// Key of a rotated label font: font id and escapement in tenths of a degree (0 to 3599).
struct RotatedFontKey {
  uint32_t fontId = 0;
  int32_t escapement = 0;
  friend auto operator<=>(const RotatedFontKey&, const RotatedFontKey&) = default;
};

// The fonts of one label layer, for one target DC.
class LabelFontCache {
 public:
  static constexpr size_t kRotatedCapacity = 90;

  explicit LabelFontCache(CacheFailurePolicy policy = CacheFailurePolicy::kThrow)
      : m_rotated(kRotatedCapacity, policy, true) {}
  ~LabelFontCache() { ReleaseDC(); }
  LabelFontCache(const LabelFontCache&) = delete;
  LabelFontCache& operator=(const LabelFontCache&) = delete;

  // Releases the old measuring DC, makes the unrotated fonts from the two LOGFONTs and a memory DC compatible
  // with `target` holding the regular font.
  void Rebuild(HDC target, const LOGFONTA& regular, const LOGFONTA& bold);
  // Selects the previous font back into the measuring DC and deletes it.
  void ReleaseDC();
  bool HasDC() const { return m_dc != nullptr; }
  HDC MeasuringDC() const { return m_dc; }
  HFONT Regular() const { return m_regular.Get(); }
  HFONT Bold() const { return m_bold.Get(); }
  // The rotated font of `key`, made from `font` with escapement and orientation key.escapement on a miss.
  CountedGdi<HFONT> Rotated(const RotatedFontKey& key, const LOGFONTA& font);
  GdiObjectCache<RotatedFontKey, HFONT>& RotatedCache() { return m_rotated; }

 private:
  HDC m_dc = nullptr;
  HGDIOBJ m_previous_font = nullptr;
  OwnedGdi<HFONT> m_regular;
  OwnedGdi<HFONT> m_bold;
  GdiObjectCache<RotatedFontKey, HFONT> m_rotated;
};

extern template class GdiObjectCache<COLORREF, HBRUSH>;
extern template class GdiObjectCache<RotatedFontKey, HFONT>;
