// Signals and connections: order of calls, disconnecting and connecting from inside a receiver, either side
// destroyed first, and the locked signal across threads.
#include "foundation/signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"

namespace {

// A manual-reset kernel event, closed with the object: the two-thread tests hand the emitter's progress over with it.
class Event {
 public:
  Event(bool manual_reset, bool initially_set)
      : m_handle(CreateEventW(nullptr, manual_reset ? TRUE : FALSE, initially_set ? TRUE : FALSE, nullptr)) {}
  ~Event() { CloseHandle(m_handle); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void Set() { EventModify(m_handle, EVENT_SET); }
  DWORD Wait(DWORD timeout_ms) { return WaitForSingleObject(m_handle, timeout_ms); }

 private:
  HANDLE m_handle;
};

// Receivers write their name into a shared log, so a test reads the order of calls.
struct Receiver {
  Receiver(std::string name, std::string* log) : name(std::move(name)), log(log) {}
  HandlerList& Links() { return links; }
  void OnValue(int value) { *log += name + std::to_string(value) + " "; }
  int OnValueReturning(int value) {
    OnValue(value);
    return value;
  }
  std::string name;
  std::string* log;
  std::function<void()> during_call;
  void OnValueThen(int value) {
    OnValue(value);
    if (during_call) during_call();
  }
  HandlerList links;  // Last member: destroyed first, so no call reaches a half-destroyed receiver.
};

TEST(Signal, CallsReceiversInConnectionOrderWithTheArguments) {
  std::string log;
  Receiver a("A", &log), b("B", &log), c("C", &log);
  Signal<int> signal;
  signal.Connect(&a, &Receiver::OnValue);
  signal.Connect(&b, &Receiver::OnValueReturning);  // The return value is ignored.
  signal.Connect(&c, &Receiver::OnValue);
  signal.Emit(1);
  signal.Emit(2);
  EXPECT_EQ(log, "A1 B1 C1 A2 B2 C2 ");
  EXPECT_EQ(a.links.Size(), 1u);
}

TEST(Signal, TwoConnectionsOfOneReceiverCallTwiceAndGoTogether) {
  std::string log;
  Receiver a("A", &log), b("B", &log);
  Signal<int> signal;
  signal.Connect(&a, &Receiver::OnValue);
  signal.Connect(&b, &Receiver::OnValue);
  signal.Connect(&a, &Receiver::OnValue);
  signal.Emit(1);
  EXPECT_EQ(log, "A1 B1 A1 ");
  signal.DisconnectReceiver(&a);
  EXPECT_EQ(a.links.Size(), 0u);
  log.clear();
  signal.Emit(2);
  EXPECT_EQ(log, "B2 ");
  signal.DisconnectReceiver(&a);  // Not connected: nothing changes.
  EXPECT_EQ(signal.ConnectionCount(), 1u);
}

TEST(Signal, ReceiverDisconnectingItselfDuringEmissionStillLetsLaterOnesRun) {
  std::string log;
  Receiver a("A", &log), b("B", &log), c("C", &log);
  Signal<int> signal;
  signal.Connect(&a, &Receiver::OnValue);
  signal.Connect(&b, &Receiver::OnValueThen);
  signal.Connect(&c, &Receiver::OnValue);
  b.during_call = [&]() {
    signal.DisconnectReceiver(&b);
    signal.DisconnectReceiver(&b);  // Marking twice must not delete twice.
  };
  signal.Emit(1);
  EXPECT_EQ(log, "A1 B1 C1 ");
  EXPECT_EQ(b.links.Size(), 0u) << "the connection left the receiver's list when the emission ended";
  log.clear();
  signal.Emit(2);
  EXPECT_EQ(log, "A2 C2 ");
}

TEST(Signal, ReceiverDisconnectingALaterOneDuringEmissionStillCallsIt) {
  std::string log;
  Receiver a("A", &log), b("B", &log);
  Signal<int> signal;
  signal.Connect(&a, &Receiver::OnValueThen);
  signal.Connect(&b, &Receiver::OnValue);
  a.during_call = [&]() { signal.DisconnectReceiver(&b); };
  signal.Emit(1);
  EXPECT_EQ(log, "A1 B1 ");
  log.clear();
  a.during_call = nullptr;
  signal.Emit(2);
  EXPECT_EQ(log, "A2 ");
}

TEST(Signal, ConnectionMadeDuringEmissionIsCalledInTheSameEmission) {
  std::string log;
  Receiver a("A", &log), b("B", &log), c("C", &log), d("D", &log);
  Signal<int> signal;
  signal.Connect(&a, &Receiver::OnValue);
  signal.Connect(&b, &Receiver::OnValueThen);
  signal.Connect(&c, &Receiver::OnValue);
  bool connected = false;
  b.during_call = [&]() {
    if (!connected) signal.Connect(&d, &Receiver::OnValue);
    connected = true;
  };
  signal.Emit(1);
  EXPECT_EQ(log, "A1 B1 C1 D1 ");
}

TEST(Signal, DestroyingTheSignalFirstLeavesReceiversWithoutLinks) {
  std::string log;
  auto a = std::make_unique<Receiver>("A", &log);
  auto b = std::make_unique<Receiver>("B", &log);
  {
    Signal<int> signal;
    signal.Connect(a.get(), &Receiver::OnValue);
    signal.Connect(b.get(), &Receiver::OnValue);
  }
  EXPECT_EQ(a->links.Size(), 0u);
  EXPECT_EQ(b->links.Size(), 0u);
  a.reset();  // Touches no signal (ASan would report a use after free).
  b.reset();
}

TEST(Signal, DestroyingAReceiverFirstRemovesItFromTheSignal) {
  std::string log;
  Receiver a("A", &log), c("C", &log);
  auto b = std::make_unique<Receiver>("B", &log);
  Signal<int> signal;
  signal.Connect(&a, &Receiver::OnValue);
  signal.Connect(b.get(), &Receiver::OnValue);
  signal.Connect(&c, &Receiver::OnValue);
  b.reset();
  EXPECT_EQ(signal.ConnectionCount(), 2u);
  signal.Emit(1);
  EXPECT_EQ(log, "A1 C1 ");
}

TEST(Signal, ReceiverDestroyedByAnotherReceiverDuringEmissionIsSkipped) {
  std::string log;
  Receiver a("A", &log), c("C", &log);
  auto b = std::make_unique<Receiver>("B", &log);
  Signal<int> signal;
  signal.Connect(&a, &Receiver::OnValueThen);
  signal.Connect(b.get(), &Receiver::OnValue);
  signal.Connect(&c, &Receiver::OnValue);
  a.during_call = [&]() { b.reset(); };
  signal.Emit(1);
  EXPECT_EQ(log, "A1 C1 ");
  a.during_call = nullptr;
  EXPECT_EQ(signal.ConnectionCount(), 2u);
}

TEST(Signal, ReceiverDestroyingItselfDuringEmissionIsSafe) {
  struct SelfDestroyer {
    HandlerList& Links() { return links; }
    // Deletes the receiver whose operation is running and touches nothing of it afterwards.
    void Go(int) { owner->reset(); }
    std::unique_ptr<SelfDestroyer>* owner = nullptr;
    HandlerList links;
  };
  std::string log;
  Receiver a("A", &log);
  auto b = std::make_unique<SelfDestroyer>();
  b->owner = &b;
  Signal<int> signal;
  signal.Connect(b.get(), &SelfDestroyer::Go);
  signal.Connect(&a, &Receiver::OnValue);
  signal.Emit(1);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(log, "A1 ");
  EXPECT_EQ(signal.ConnectionCount(), 1u);
}

TEST(Signal, SignalDestroyedByItsReceiverStopsTheEmission) {
  std::string log;
  Receiver a("A", &log), b("B", &log);
  auto signal = std::make_unique<Signal<int>>();
  signal->Connect(&a, &Receiver::OnValueThen);
  signal->Connect(&b, &Receiver::OnValue);
  a.during_call = [&]() { signal.reset(); };
  auto* raw = signal.get();
  raw->Emit(1);
  EXPECT_EQ(log, "A1 ");
  EXPECT_EQ(a.links.Size(), 0u);
  EXPECT_EQ(b.links.Size(), 0u);
}

TEST(Signal, ClearCutsEverythingAndIsDeferredDuringEmission) {
  std::string log;
  Receiver a("A", &log), b("B", &log);
  Signal<int> signal;
  signal.Connect(&a, &Receiver::OnValueThen);
  signal.Connect(&b, &Receiver::OnValue);
  a.during_call = [&]() { signal.Clear(); };
  signal.Emit(1);
  EXPECT_EQ(log, "A1 B1 ");
  EXPECT_EQ(signal.ConnectionCount(), 0u);
  EXPECT_EQ(a.links.Size(), 0u);
}

TEST(Signal, ReceiverThrowingEndsTheEmissionAndDisconnectsStayImmediate) {
  std::string log;
  Receiver a("A", &log), b("B", &log), c("C", &log);
  Signal<int> signal;
  signal.Connect(&a, &Receiver::OnValue);
  signal.Connect(&b, &Receiver::OnValueThen);
  signal.Connect(&c, &Receiver::OnValue);
  b.during_call = [&]() {
    signal.DisconnectReceiver(&a);  // marked during the emission: must be gone once the exception has left
    throw std::runtime_error("receiver failed");
  };
  EXPECT_THROW(signal.Emit(1), std::runtime_error);
  EXPECT_EQ(log, "A1 B1 ");
  EXPECT_FALSE(signal.IsEmitting());
  EXPECT_EQ(signal.ConnectionCount(), 2u);
  EXPECT_EQ(a.links.Size(), 0u);
  b.during_call = nullptr;
  signal.DisconnectReceiver(&c);
  log.clear();
  signal.Emit(2);
  EXPECT_EQ(log, "B2 ");
}

TEST(Signal, NoArgumentsAndSeveralArguments) {
  struct Multi {
    HandlerList& Links() { return links; }
    void None() { ++calls; }
    void Four(int a, const char* b, double c, int* d) {
      *d = a + static_cast<int>(c) + static_cast<int>(std::string(b).size());
    }
    int calls = 0;
    HandlerList links;
  } multi;
  Signal<> none;
  none.Connect(&multi, &Multi::None);
  none.Emit();
  EXPECT_EQ(multi.calls, 1);
  Signal<int, const char*, double, int*> four;
  four.Connect(&multi, &Multi::Four);
  int out = 0;
  four.Emit(1, "abc", 2.5, &out);
  EXPECT_EQ(out, 6);
}

TEST(LockedSignal, DisconnectFromAnotherThreadWaitsForTheRunningEmission) {
  // A receiver is disconnected and destroyed on one thread while another thread's emission is inside an earlier
  // receiver: once DisconnectReceiver returns the receiver must never be called, and its destruction must not free
  // the connection the emission's end deletes (ASan reports that as a use after free).
  std::string log;
  Receiver a("A", &log);
  auto b = std::make_unique<Receiver>("B", &log);
  LockedSignal<int> signal;
  signal.Connect(&a, &Receiver::OnValueThen);
  signal.Connect(b.get(), &Receiver::OnValueThen);
  Event entered(true, false);
  Event disconnected(true, false);
  std::atomic<bool> called_after_disconnect{false};
  std::atomic<bool> returned{false};
  a.during_call = [&]() {
    entered.Set();
    // A disconnect that does not wait returns meanwhile; one that waits never does: the emission goes on after a
    // while, so the wait decides only how the faulty order shows.
    disconnected.Wait(300);
  };
  b->during_call = [&]() { called_after_disconnect = called_after_disconnect || returned; };
  std::thread emitter([&]() { signal.Emit(1); });
  ASSERT_EQ(entered.Wait(INFINITE), WAIT_OBJECT_0);
  std::thread owner([&]() {
    signal.DisconnectReceiver(b.get());
    returned = true;
    disconnected.Set();
    b.reset();
  });
  owner.join();
  emitter.join();
  EXPECT_FALSE(called_after_disconnect) << "the receiver was called after DisconnectReceiver returned";
  EXPECT_EQ(signal.ConnectionCount(), 1u);
  log.clear();
  a.during_call = nullptr;
  signal.Emit(2);
  EXPECT_EQ(log, "A2 ");
}

TEST(LockedSignal, DisconnectAndDestroyFromInsideTheEmissionOnItsThread) {
  // On the emitting thread the emission lock is already held: the cuts are marked, a receiver disconnected and
  // destroyed by an earlier one is skipped, and each connection is deleted once.
  std::string log;
  Receiver a("A", &log), c("C", &log);
  auto b = std::make_unique<Receiver>("B", &log);
  LockedSignal<int> signal;
  signal.Connect(&a, &Receiver::OnValueThen);
  signal.Connect(b.get(), &Receiver::OnValue);
  signal.Connect(&c, &Receiver::OnValueThen);
  a.during_call = [&]() {
    signal.DisconnectReceiver(b.get());
    b.reset();
  };
  c.during_call = [&]() { signal.DisconnectReceiver(&c); };
  signal.Emit(1);
  EXPECT_EQ(log, "A1 C1 ");
  EXPECT_EQ(signal.ConnectionCount(), 1u);
  EXPECT_EQ(c.links.Size(), 0u);
  EXPECT_EQ(signal.EmissionLock().Depth(), 0);
  log.clear();
  a.during_call = nullptr;
  signal.Emit(2);
  EXPECT_EQ(log, "A2 ");
}

TEST(LockedSignal, ConnectFromAnotherThreadWaitsForTheRunningEmission) {
  std::string log;
  Receiver a("A", &log), late("L", &log);
  LockedSignal<int> signal;
  signal.Connect(&a, &Receiver::OnValueThen);
  Event entered(true, false);
  Event release(true, false);
  std::atomic<bool> connected{false};
  a.during_call = [&]() {
    entered.Set();
    release.Wait(INFINITE);
  };
  std::thread emitter([&]() { signal.Emit(1); });
  ASSERT_EQ(entered.Wait(INFINITE), WAIT_OBJECT_0);
  std::thread connector([&]() {
    signal.Connect(&late, &Receiver::OnValue);
    connected = true;
  });
  EXPECT_FALSE(connected) << "Connect must wait for the emission";
  release.Set();
  emitter.join();
  connector.join();
  EXPECT_EQ(log, "A1 ") << "the new connection is first called by the next emission";
  log.clear();
  a.during_call = nullptr;
  signal.Emit(2);
  EXPECT_EQ(log, "A2 L2 ");
}

TEST(LockedSignal, ConnectFromInsideAReceiverIsCalledInTheSameEmission) {
  std::string log;
  Receiver a("A", &log), d("D", &log);
  LockedSignal<int> signal;
  signal.Connect(&a, &Receiver::OnValueThen);
  bool connected = false;
  a.during_call = [&]() {
    if (!connected) signal.Connect(&d, &Receiver::OnValue);
    connected = true;
  };
  signal.Emit(1);
  EXPECT_EQ(log, "A1 D1 ");
  EXPECT_EQ(signal.EmissionLock().Depth(), 0);
  EXPECT_EQ(signal.ListLock().Depth(), 0);
}

TEST(LockedSignal, EmittersOnEightThreadsWhileTheOwnerThreadConnectsAndDisconnects) {
  struct Counter {
    HandlerList& Links() { return links; }
    void OnValue(int value) { total += value; }
    std::atomic<long> total{0};
    HandlerList links;
  };
  Counter steady, flicker;
  LockedSignal<int> signal;
  signal.Connect(&steady, &Counter::OnValue);
  std::atomic<bool> stop{false};
  std::vector<std::thread> emitters;
  for (int t = 0; t < 8; ++t) {
    emitters.emplace_back([&]() {
      for (int i = 0; i < 500; ++i) signal.Emit(1);
    });
  }
  for (int round = 0; round < 200; ++round) {
    signal.Connect(&flicker, &Counter::OnValue);
    signal.DisconnectReceiver(&flicker);
  }
  for (auto& thread : emitters) thread.join();
  EXPECT_EQ(steady.total, 8 * 500) << "every emission reached the steady receiver exactly once";
  EXPECT_EQ(signal.ConnectionCount(), 1u);
  EXPECT_EQ(flicker.links.Size(), 0u);
}

TEST(LockedSignal, OneReceiverOfTwoSignalsEmittedOnOtherThreadsConnectsAndDisconnects) {
  // A connection cut during an emission is deleted by the emitting thread when the emission ends, which takes it out
  // of the receiver's list while the receiver's thread connects to the other signal: the list must stand both.
  struct Counter {
    HandlerList& Links() { return links; }
    void OnValue(int value) {
      total += value;
      // A slow receiver keeps the emissions long, so most disconnections fall inside one.
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    std::atomic<long> total{0};
    HandlerList links;
  };
  Counter receiver;
  LockedSignal<int> first, second;
  std::atomic<bool> stop{false};
  auto emit_until_stopped = [&stop](LockedSignal<int>* signal) {
    while (!stop) signal->Emit(1);
  };
  std::thread emit_first(emit_until_stopped, &first);
  std::thread emit_second(emit_until_stopped, &second);
  for (int round = 0; round < 2000; ++round) {
    first.Connect(&receiver, &Counter::OnValue);
    second.Connect(&receiver, &Counter::OnValue);
    first.DisconnectReceiver(&receiver);
    second.DisconnectReceiver(&receiver);
  }
  stop = true;
  emit_first.join();
  emit_second.join();
  EXPECT_EQ(first.ConnectionCount(), 0u);
  EXPECT_EQ(second.ConnectionCount(), 0u);
  EXPECT_EQ(receiver.links.Size(), 0u);
}

}  // namespace
