// Counted pointers of the component framework: every shared object of the map engine (file pools, pooled files,
// cached pages, tables, result sets, engines, server components) is held through six::RefCntPtr, and interfaces of
// counted objects through six::IntfPtr.
//
// Protocol: a six::RefCntRep {count, object} is made with count 1 right after the object is constructed
// (TFactory::AllocRep); every copy of the pointer shares it and adds 1; every release subtracts 1, and the release
// that reaches 0 destroys the object (TFactory::DeallocRep) and frees the representation, on whatever thread did it.
// The model decides how the count changes: six::MTModel atomically (anything that crosses threads or sits in a
// cache), six::PlainModel with ordinary arithmetic (objects used by one thread at a time).
//
// A cache holds one count of each cached object; an object whose count is 1 is held by its cache alone, which is how
// caches tell what they may evict (UseCount() >= 2 means in use).
//
// The pointer variable itself is not thread-safe: two threads must not assign to one RefCntPtr variable at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace six {

// Interlocked counting for objects shared between threads.
struct MTModel {
  using Count = std::atomic<int32_t>;
  static int32_t Increment(Count& count) { return count.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Release/acquire so that everything the last holder wrote is visible to the thread that destroys the object.
  static int32_t Decrement(Count& count) { return count.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  static int32_t Load(const Count& count) { return count.load(std::memory_order_acquire); }
};

// Plain counting for objects that stay on one thread at a time (page observers, field tables, routing handles).
struct PlainModel {
  using Count = int32_t;
  static int32_t Increment(Count& count) { return ++count; }
  static int32_t Decrement(Count& count) { return --count; }
  static int32_t Load(const Count& count) { return count; }
};

// The representation shared by all copies of one counted pointer: the count, then the object.
template <class T, class Model>
struct RefCntRep {
  typename Model::Count count;
  T* object;
};

}  // namespace six

// The allocation policy of counted pointers: makes and frees representations. The object is destroyed with
// `delete`, so a polymorphic object goes through its virtual destructor and a type with its own hand-back duty
// (a cached page returns its data to its file) does that in its destructor.
template <class T, class Model = six::MTModel>
class TFactory {
 public:
  using Rep = six::RefCntRep<T, Model>;

  // A representation {1, object}; null when memory runs out (the object is then the caller's to free).
  static Rep* AllocRep(T* object) noexcept {
    Rep* rep = new (std::nothrow) Rep{};
    if (rep == nullptr) return nullptr;
    rep->count = 1;
    rep->object = object;
    return rep;
  }

  // Destroys the object when there is one, then frees the representation.
  static void DeallocRep(Rep* rep) noexcept {
    if (rep == nullptr) return;
    delete rep->object;
    delete rep;
  }
};

namespace six {

template <class T, class Model = MTModel, class Factory = TFactory<T, Model>>
class RefCntPtr {
 public:
  using element_type = T;
  using Rep = RefCntRep<T, Model>;

  RefCntPtr() noexcept = default;
  RefCntPtr(std::nullptr_t) noexcept {}
  // Takes ownership of a new object. When no representation can be made the object is destroyed and the pointer
  // stays empty, so a failed allocation never leaks the object.
  explicit RefCntPtr(T* object) noexcept {
    if (object == nullptr) return;
    m_rep = Factory::AllocRep(object);
    if (m_rep == nullptr) delete object;
  }
  RefCntPtr(const RefCntPtr& other) noexcept : m_rep(other.m_rep) {
    if (m_rep != nullptr) Model::Increment(m_rep->count);
  }
  RefCntPtr(RefCntPtr&& other) noexcept : m_rep(std::exchange(other.m_rep, nullptr)) {}
  ~RefCntPtr() { Release(); }

  RefCntPtr& operator=(const RefCntPtr& other) noexcept {
    if (m_rep == other.m_rep) return *this;
    // Take the new count first: releasing the old one may destroy an object that owns `other`.
    Rep* incoming = other.m_rep;
    if (incoming != nullptr) Model::Increment(incoming->count);
    Release();
    m_rep = incoming;
    return *this;
  }
  RefCntPtr& operator=(RefCntPtr&& other) noexcept {
    if (this == &other) return *this;
    Rep* incoming = std::exchange(other.m_rep, nullptr);
    if (incoming == m_rep && incoming != nullptr) {
      // Same representation: the moved-from count is surplus.
      Model::Decrement(incoming->count);
      return *this;
    }
    Release();
    m_rep = incoming;
    return *this;
  }
  RefCntPtr& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  // Releases this holder's count; the pointer is empty afterwards.
  void Reset() noexcept { Release(); }

  T* Get() const noexcept { return m_rep != nullptr ? m_rep->object : nullptr; }
  T* operator->() const noexcept { return Get(); }
  T& operator*() const noexcept { return *Get(); }
  explicit operator bool() const noexcept { return Get() != nullptr; }
  bool IsEmpty() const noexcept { return m_rep == nullptr; }

  // The count of holders (0 for an empty pointer). Only a cache that owns one count may base a decision on it.
  int32_t UseCount() const noexcept { return m_rep != nullptr ? Model::Load(m_rep->count) : 0; }
  Rep* GetRep() const noexcept { return m_rep; }

  // Shares an existing representation, adding one count (the interface-pointer holders use it).
  static RefCntPtr FromRep(Rep* rep) noexcept {
    RefCntPtr result;
    result.m_rep = rep;
    if (rep != nullptr) Model::Increment(rep->count);
    return result;
  }

  friend bool operator==(const RefCntPtr& a, const RefCntPtr& b) noexcept { return a.m_rep == b.m_rep; }
  friend bool operator==(const RefCntPtr& a, std::nullptr_t) noexcept { return a.m_rep == nullptr; }

 private:
  void Release() noexcept {
    Rep* rep = std::exchange(m_rep, nullptr);
    if (rep != nullptr && Model::Decrement(rep->count) == 0) Factory::DeallocRep(rep);
  }

  Rep* m_rep = nullptr;
};

// Makes a counted object in one step: RefCntPtr<T>(new T(args...)) with a failed allocation giving an empty pointer.
template <class T, class Model = MTModel, class... Args>
RefCntPtr<T, Model> MakeRefCnt(Args&&... args) {
  return RefCntPtr<T, Model>(new (std::nothrow) T(std::forward<Args>(args)...));
}

// A process-wide object behind a counted pointer: made on the first call (thread-safe), a counted copy returned to
// every caller; releasing the copies leaves the object alive until the process ends (the handheld's receiver-driver
// binding and contacts access).
template <class T>
RefCntPtr<T> ProcessWideInstance() {
  static const RefCntPtr<T> instance(new (std::nothrow) T());
  return instance;
}

// Interface pointer: exposes interface I of an object held by a RefCntPtr and keeps that object alive. It holds one
// polymorphic holder {interface pointer, the object's representation}; copying clones the holder (one more count),
// assignment and destruction delete it (one count less). The interface may be any base of the object, not only its
// first one.
template <class I>
class IntfPtr {
 public:
  class Holder {
   public:
    virtual ~Holder() = default;
    // A new holder on the same object with one more count; null when memory runs out.
    virtual Holder* Clone() const = 0;
    I* Interface() const { return m_interface; }

   protected:
    explicit Holder(I* interface) : m_interface(interface) {}

   private:
    I* m_interface;
  };

  IntfPtr() noexcept = default;
  IntfPtr(std::nullptr_t) noexcept {}
  // From a counted pointer to an object that implements I.
  template <class T, class Model, class Factory>
    requires std::is_convertible_v<T*, I*>
  IntfPtr(const RefCntPtr<T, Model, Factory>& object) {
    if (object) m_holder = new (std::nothrow) TypedHolder<T, Model, Factory>(object.Get(), object);
  }
  // From a counted pointer and an explicit interface of its object (the second interface of a component).
  template <class T, class Model, class Factory>
  IntfPtr(const RefCntPtr<T, Model, Factory>& object, I* interface) {
    if (object && interface != nullptr)
      m_holder = new (std::nothrow) TypedHolder<T, Model, Factory>(interface, object);
  }
  IntfPtr(const IntfPtr& other) : m_holder(other.m_holder != nullptr ? other.m_holder->Clone() : nullptr) {}
  IntfPtr(IntfPtr&& other) noexcept : m_holder(std::exchange(other.m_holder, nullptr)) {}
  ~IntfPtr() { delete m_holder; }

  IntfPtr& operator=(const IntfPtr& other) {
    if (this == &other) return *this;
    Holder* copy = other.m_holder != nullptr ? other.m_holder->Clone() : nullptr;
    delete m_holder;
    m_holder = copy;
    return *this;
  }
  IntfPtr& operator=(IntfPtr&& other) noexcept {
    if (this == &other) return *this;
    delete m_holder;
    m_holder = std::exchange(other.m_holder, nullptr);
    return *this;
  }

  void Reset() noexcept {
    delete m_holder;
    m_holder = nullptr;
  }
  I* Get() const noexcept { return m_holder != nullptr ? m_holder->Interface() : nullptr; }
  I* operator->() const noexcept { return Get(); }
  I& operator*() const noexcept { return *Get(); }
  explicit operator bool() const noexcept { return m_holder != nullptr; }
  const Holder* GetHolder() const noexcept { return m_holder; }

 private:
  template <class T, class Model, class Factory>
  class TypedHolder final : public Holder {
   public:
    TypedHolder(I* interface, const RefCntPtr<T, Model, Factory>& owner) : Holder(interface), m_owner(owner) {}
    Holder* Clone() const override { return new (std::nothrow) TypedHolder(this->Interface(), m_owner); }

   private:
    RefCntPtr<T, Model, Factory> m_owner;
  };

  Holder* m_holder = nullptr;
};

// Base of objects that carry their own count in their first word. A handle to such an object is a plain pointer;
// copying adds to that count, releasing subtracts, and reaching 0 frees nothing: the structure that created the
// object decides when it goes (the map-object pool reuses its slots this way).
struct IntrusiveCounted {
  int32_t m_ref_count = 0;
};

template <class T>
class IntrusiveHandle {
  static_assert(std::is_base_of_v<IntrusiveCounted, T>, "T must carry its own count");

 public:
  IntrusiveHandle() noexcept = default;
  explicit IntrusiveHandle(T* object) noexcept : m_object(object) {
    if (m_object != nullptr) ++m_object->m_ref_count;
  }
  IntrusiveHandle(const IntrusiveHandle& other) noexcept : IntrusiveHandle(other.m_object) {}
  IntrusiveHandle(IntrusiveHandle&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  ~IntrusiveHandle() { Reset(); }
  IntrusiveHandle& operator=(const IntrusiveHandle& other) noexcept {
    if (m_object == other.m_object) return *this;
    T* incoming = other.m_object;
    if (incoming != nullptr) ++incoming->m_ref_count;
    Reset();
    m_object = incoming;
    return *this;
  }
  IntrusiveHandle& operator=(IntrusiveHandle&& other) noexcept {
    if (this == &other) return *this;
    Reset();
    m_object = std::exchange(other.m_object, nullptr);
    return *this;
  }
  void Reset() noexcept {
    if (m_object != nullptr) --m_object->m_ref_count;
    m_object = nullptr;
  }
  T* Get() const noexcept { return m_object; }
  T* operator->() const noexcept { return m_object; }
  explicit operator bool() const noexcept { return m_object != nullptr; }

 private:
  T* m_object = nullptr;
};

}  // namespace six
