// Typed signals and their connections: an owner emits, receivers' member operations are called in connection order
// on the emitting thread. Every subsystem uses them: the engine's opened/closed, the canvas and viewport events, the
// GPS, server, receiver-driver and traffic-message events of the handheld.
//
// - Signal<Args...>: the plain signal, for events of one thread (emitted with a NullLock).
// - LockedSignal<Args...>: the signal with an emission lock and a list lock, for events that cross threads.
// - A receiver class provides `HandlerList& Links()`; each connection is entered there too, so destroying either
//   the signal or the receiver cuts the connection from its end.
//
// Rules that keep emission safe:
// - A receiver may disconnect itself or others, connect new receivers (called later in the same emission) and
//   even destroy connected receivers during an emission: a connection cut by a receiver's destruction is blanked in
//   place and swept when the emission ends, so the walk never touches a freed connection.
// - Destroying a plain signal from inside its own emission stops the emission after the running receiver returns.
// - Emitting a signal from inside one of its own receivers is not supported (one emitting flag, not a counter).
// - Locked signals: Connect, DisconnectReceiver and a receiver's destruction wait for a running emission on another
//   thread (they take the emission lock), so once DisconnectReceiver returns the receiver is never called again and
//   its connections are gone: the receiver may be destroyed at once. From inside an emission on the emitting thread
//   the lock is already held: the cut connections are only marked (a later one is still called in that emission)
//   and deleted when it ends. Receivers of locked signals disconnect before they are destroyed, and must not hold a
//   lock that one of the signal's receivers waits for while they do.
//
// Lock order: emission lock, then list lock.
#pragma once

#include <list>
#include <new>
#include <utility>

#include "foundation/counted_lock.h"
#include "foundation/link.h"

// The lock of a plain signal's emission: nothing to take.
struct NullLock {
  void Lock() {}
  void Unlock() {}
};

template <class... Args>
class Signal;

namespace signal_detail {

// The two locks of a locked signal, reached by its connections when a receiver goes away.
struct SignalLocks {
  CountedLock emission;
  CountedLock list;
};

}  // namespace signal_detail

template <class... Args>
class Signal {
 public:
  // One link {signal, receiver, operation}. Invoke calls the receiver's operation with the emitted arguments.
  class Connection : public Link {
   public:
    Connection(Signal* signal, HandlerList* receiver_links) : m_signal(signal), m_receiver_links(receiver_links) {}
    // Takes the connection out of its signal's list (blanked in place while the signal emits).
    void DetachFromSource() override { DetachFromSignal(); }
    void DetachFromSignal() {
      if (m_signal != nullptr) m_signal->Forget(this);
      m_signal = nullptr;
    }
    void DetachFromReceiver() override {
      if (m_receiver_links != nullptr) m_receiver_links->Remove(this);
    }
    virtual void Invoke(Args... args) { ((void)args, ...); }
    virtual const void* Receiver() const = 0;

   private:
    friend class Signal;
    Signal* m_signal;
    HandlerList* m_receiver_links;
    bool m_marked = false;  // Cut during an emission; deleted when it ends.
  };

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  ~Signal() {
    if (m_alive != nullptr) *m_alive = false;
    ClearNow();
  }

  // Connects receiver->operation. The receiver's class provides `HandlerList& Links()`. An allocation failure
  // connects nothing and reports nothing.
  template <class R, class Ret>
  void Connect(R* receiver, Ret (R::*operation)(Args...)) {
    if (receiver == nullptr || operation == nullptr) return;
    auto* connection = new (std::nothrow) MemberConnection<R, Ret>(this, receiver, operation);
    if (connection == nullptr) return;
    m_connections.push_back(connection);
    receiver->Links().Append(connection);
  }

  // Enters a connection of a kind the caller made over this signal (its receiver's list already named in it); the
  // signal owns it from now on. A null connection enters nothing.
  void Adopt(Connection* connection) {
    if (connection == nullptr) return;
    m_connections.push_back(connection);
    if (connection->m_receiver_links != nullptr) connection->m_receiver_links->Append(connection);
  }

  // Cuts every connection of the receiver; during an emission they are only marked (and still called when they
  // come after the running receiver), and deleted when it ends.
  void DisconnectReceiver(const void* receiver) {
    for (auto it = m_connections.begin(); it != m_connections.end();) {
      Connection* connection = *it;
      if (connection == nullptr || connection->Receiver() != receiver) {
        ++it;
        continue;
      }
      if (m_emitting) {
        connection->m_marked = true;
        ++it;
      } else {
        connection->DetachFromReceiver();
        delete connection;
        it = m_connections.erase(it);
      }
    }
  }

  // Calls every connection in connection order. `lock` guards the emitting flag and the clean-up at the end
  // (NullLock for a plain signal, a ScopedLock over the list lock for a locked one).
  // The arguments are passed on by reference down to each connection, which takes its own copy: a copy at every level
  // only counted a shared argument up and down again.
  template <class Lock>
  void Emit(Lock& lock, const Args&... args) {
    lock.Lock();
    m_emitting = true;
    lock.Unlock();
    bool alive = true;
    m_alive = &alive;
    // Ends the emission also when a receiver throws: a signal left "emitting" would only mark what is disconnected
    // from then on and go on calling it.
    struct EndOfEmission {
      Signal* signal;
      Lock& lock;
      const bool& alive;
      ~EndOfEmission() {
        if (!alive) return;
        signal->m_alive = nullptr;
        lock.Lock();
        signal->Sweep();
        signal->m_emitting = false;
        lock.Unlock();
      }
    } end{this, lock, alive};
    InvokeAll(m_connections.begin(), alive, args...);
  }
  void Emit(Args... args) {
    NullLock lock;
    Emit(lock, args...);
  }

  // Cuts every connection (each receiver's list is updated); during an emission they are marked and deleted when
  // it ends.
  void Clear() {
    if (!m_emitting) return ClearNow();
    for (Connection* connection : m_connections) {
      if (connection != nullptr) connection->m_marked = true;
    }
  }

  // Live connections (blanked and marked ones excluded).
  size_t ConnectionCount() const {
    size_t count = 0;
    for (const Connection* connection : m_connections) count += connection != nullptr && !connection->m_marked;
    return count;
  }
  bool IsEmitting() const { return m_emitting; }

 private:
  void ClearNow() {
    while (!m_connections.empty()) {
      Connection* connection = m_connections.front();
      m_connections.pop_front();
      if (connection == nullptr) continue;
      connection->DetachFromReceiver();
      delete connection;
    }
  }

  template <class R, class Ret>
  class MemberConnection final : public Connection {
   public:
    MemberConnection(Signal* signal, R* receiver, Ret (R::*operation)(Args...))
        : Connection(signal, &receiver->Links()), m_receiver(receiver), m_operation(operation) {}
    void Invoke(Args... args) override { (m_receiver->*m_operation)(args...); }
    const void* Receiver() const override { return m_receiver; }

   private:
    R* m_receiver;
    Ret (R::*m_operation)(Args...);
  };

  template <class...>
  friend class LockedSignal;

  // Walks the live list from `first` to its end; a connection added meanwhile is reached too.
  void InvokeAll(typename std::list<Connection*>::iterator first, const bool& alive, const Args&... args) {
    for (auto it = first; it != m_connections.end(); ++it) {
      Connection* connection = *it;
      if (connection == nullptr) continue;
      connection->Invoke(args...);
      if (!alive) return;
    }
  }

  // A connection whose receiver went away: erased now, or blanked while an emission walks the list.
  void Forget(Connection* connection) {
    if (m_locks != nullptr) {
      CountedLockGuard emission(m_locks->emission);
      CountedLockGuard list(m_locks->list);
      ForgetLocked(connection);
    } else {
      ForgetLocked(connection);
    }
  }
  void ForgetLocked(Connection* connection) {
    for (auto it = m_connections.begin(); it != m_connections.end();) {
      if (*it != connection) {
        ++it;
      } else if (m_emitting) {
        *it++ = nullptr;
      } else {
        it = m_connections.erase(it);
      }
    }
  }

  // End of an emission: deletes the marked connections and drops blanked entries.
  void Sweep() {
    for (auto it = m_connections.begin(); it != m_connections.end();) {
      Connection* connection = *it;
      if (connection == nullptr) {
        it = m_connections.erase(it);
      } else if (connection->m_marked) {
        connection->DetachFromReceiver();
        delete connection;
        it = m_connections.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::list<Connection*> m_connections;
  bool m_emitting = false;
  bool* m_alive = nullptr;
  signal_detail::SignalLocks* m_locks = nullptr;
};

// A signal for events that cross threads: the emission lock is held for a whole emission, the list lock while the
// connection list changes.
template <class... Args>
class LockedSignal {
 public:
  LockedSignal() { m_signal.m_locks = &m_locks; }
  LockedSignal(const LockedSignal&) = delete;
  LockedSignal& operator=(const LockedSignal&) = delete;
  ~LockedSignal() {
    CountedLockGuard emission(m_locks.emission);
    m_signal.m_locks = nullptr;
    m_signal.ClearNow();
  }

  // Waits for an emission running on another thread; from inside a receiver on the emitting thread the new
  // connection is called later in the same emission.
  template <class R, class Ret>
  void Connect(R* receiver, Ret (R::*operation)(Args...)) {
    CountedLockGuard emission(m_locks.emission);
    CountedLockGuard list(m_locks.list);
    m_signal.Connect(receiver, operation);
  }

  // Waits for an emission running on another thread: a disconnect that did not could return while that emission
  // still calls the receiver, and a receiver destroyed then would free its connection a second time after the
  // emission's end had deleted it.
  void DisconnectReceiver(const void* receiver) {
    CountedLockGuard emission(m_locks.emission);
    CountedLockGuard list(m_locks.list);
    m_signal.DisconnectReceiver(receiver);
  }

  void Emit(Args... args) {
    CountedLockGuard emission(m_locks.emission);
    ScopedLock list(m_locks.list);
    m_signal.Emit(list, args...);
  }

  size_t ConnectionCount() {
    CountedLockGuard list(m_locks.list);
    return m_signal.ConnectionCount();
  }
  CountedLock& EmissionLock() { return m_locks.emission; }
  CountedLock& ListLock() { return m_locks.list; }

 private:
  signal_detail::SignalLocks m_locks;
  Signal<Args...> m_signal;
};
