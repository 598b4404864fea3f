// Counted pointers, interface pointers and intrusive handles: counts across copies, moves, assignment and threads.
#include "foundation/refcnt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts live instances so a test sees exactly when an object is destroyed.
struct Tracked {
  // Atomic because some tests release their pointers on several threads, and the destructor may
  // run on any of them.
  static inline std::atomic<int> live{0};
  explicit Tracked(int v = 0) : value(v) { ++live; }
  virtual ~Tracked() { --live; }
  int value;
};

struct Shape {
  virtual ~Shape() = default;
  virtual int Corners() const = 0;
};
struct Named {
  virtual ~Named() = default;
  virtual const char* Name() const = 0;
};
// Shape and Named are separate base parts of one object, so a pointer to either can differ from
// the pointer to the Square that is counted.
struct Square : Tracked, Shape, Named {
  int Corners() const override { return 4; }
  const char* Name() const override { return "square"; }
};

class RefCntPtrTest : public ::testing::Test {
 protected:
  // Starting from zero keeps an object leaked by one test from failing the next.
  void SetUp() override { Tracked::live = 0; }
  // Runs after the test body's locals are gone, so anything still alive was kept by a count that
  // was never released.
  void TearDown() override { EXPECT_EQ(Tracked::live, 0) << "an object leaked"; }
};

TEST_F(RefCntPtrTest, CopiesShareOneRepresentationAndCount) {
  six::RefCntPtr<Tracked> a(new Tracked(7));
  EXPECT_EQ(a.UseCount(), 1);
  {
    six::RefCntPtr<Tracked> b = a;
    six::RefCntPtr<Tracked> c(b);
    // Compares the shared representations, not the objects: a copy with a count of its own would
    // point to the same object and delete it a second time.
    EXPECT_EQ(a.GetRep(), c.GetRep());
    EXPECT_EQ(a.UseCount(), 3);
    EXPECT_EQ(c->value, 7);
  }
  EXPECT_EQ(a.UseCount(), 1);
  EXPECT_EQ(Tracked::live, 1);
}

TEST_F(RefCntPtrTest, MovesTransferTheCountWithoutChangingIt) {
  six::RefCntPtr<Tracked> a(new Tracked);
  six::RefCntPtr<Tracked> b(std::move(a));
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(b.UseCount(), 1);
  six::RefCntPtr<Tracked> c;
  c = std::move(b);
  EXPECT_EQ(c.UseCount(), 1);
  // The copy raises the count to 2; the move below joins two holders of one representation, so it
  // has to give one count back.
  six::RefCntPtr<Tracked> d = c;
  d = std::move(c);  // Same representation: the surplus count goes.
  EXPECT_EQ(d.UseCount(), 1);
  EXPECT_EQ(Tracked::live, 1);
}

TEST_F(RefCntPtrTest, SelfAssignmentAndSharedAssignmentChangeNothing) {
  six::RefCntPtr<Tracked> a(new Tracked);
  six::RefCntPtr<Tracked> b = a;
  // Assigning through this reference is a self-assignment. b holds the second count, so a count
  // lost or added would show as 1 or 3.
  auto& same = a;
  a = same;
  EXPECT_EQ(a.UseCount(), 2);
  // Another variable but the same representation, so the count must again stay at 2.
  a = b;
  EXPECT_EQ(a.UseCount(), 2);
  EXPECT_EQ(Tracked::live, 1);
}

TEST_F(RefCntPtrTest, AssigningEmptyToLastHolderDestroysBeforeReturning) {
  six::RefCntPtr<Tracked> a(new Tracked);
  a = six::RefCntPtr<Tracked>();
  // Checked right after the assignment, while a still exists: the old object must not wait for a's
  // own destruction.
  EXPECT_EQ(Tracked::live, 0);
  EXPECT_EQ(a.Get(), nullptr);
  a.Reset();  // Releasing an empty pointer does nothing.
  EXPECT_EQ(a.UseCount(), 0);
}

TEST_F(RefCntPtrTest, AssignmentReleasesTheOldObjectAndSharesTheNew) {
  six::RefCntPtr<Tracked> a(new Tracked(1));
  six::RefCntPtr<Tracked> b(new Tracked(2));
  a = b;
  // a was the only holder of the first object, so the assignment takes the live count from 2 to 1.
  EXPECT_EQ(Tracked::live, 1);
  EXPECT_EQ(a->value, 2);
  EXPECT_EQ(b.UseCount(), 2);
}

TEST_F(RefCntPtrTest, RepresentationWithoutObjectIsFreedWithoutDeleter) {
  // A representation starts with a count of 1 even when it has no object.
  auto* rep = TFactory<Tracked>::AllocRep(nullptr);
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->count.load(), 1);
  TFactory<Tracked>::DeallocRep(rep);  // ASan reports a leak or a bad delete if this is wrong.
  EXPECT_EQ(Tracked::live, 0);
}

TEST_F(RefCntPtrTest, PlainModelFollowsTheSameProtocol) {
  six::RefCntPtr<Tracked, six::PlainModel> a(new Tracked);
  auto b = a;
  EXPECT_EQ(b.UseCount(), 2);
  a.Reset();
  // b still holds the object after a has let go; only the second Reset destroys it.
  EXPECT_EQ(Tracked::live, 1);
  b.Reset();
  EXPECT_EQ(Tracked::live, 0);
}

TEST_F(RefCntPtrTest, DestructionGoesThroughTheVirtualDestructor) {
  struct Derived : Tracked {
    // The flag lives outside the object, so it can still be read once the object is destroyed.
    explicit Derived(bool* flag) : m_flag(flag) {}
    ~Derived() override { *m_flag = true; }
    bool* m_flag;
  };
  bool destroyed = false;
  { six::RefCntPtr<Tracked> p(new Derived(&destroyed)); }
  EXPECT_TRUE(destroyed);
}

TEST_F(RefCntPtrTest, EightThreadsCopyingAndReleasingKeepTheCountExact) {
  six::RefCntPtr<Tracked> shared(new Tracked(42));
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  std::atomic<int> wrong_values{0};
  for (int t = 0; t < kThreads; ++t) {
    // Each thread starts from its own copy: the variable itself is not shared between threads.
    threads.emplace_back([copy = shared, &wrong_values]() mutable {
      std::vector<six::RefCntPtr<Tracked>> held;
      for (int i = 0; i < kRounds; ++i) {
        held.push_back(copy);
        if (held.back()->value != 42) ++wrong_values;
        // Clearing at 17 copies releases them in bursts, so counts rise and fall at the same time
        // on different threads. 20000 rounds leave 8 copies, which go with the vector.
        if (held.size() > 16) held.clear();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong_values, 0);
  // Exact only after every join, since each thread holds its own copy until it ends.
  EXPECT_EQ(shared.UseCount(), 1);
  EXPECT_EQ(Tracked::live, 1);
}

TEST_F(RefCntPtrTest, LastReleaseOnAnotherThreadDestroysThere) {
  six::RefCntPtr<Tracked> p(new Tracked);
  std::thread other([q = p]() mutable { q.Reset(); });
  // Either thread may release last, so the check has to wait for the join.
  p.Reset();
  other.join();
  EXPECT_EQ(Tracked::live, 0);
}

TEST_F(RefCntPtrTest, InterfacePointerKeepsTheObjectAliveAndClonesItsHolder) {
  six::IntfPtr<Shape> shape;
  {
    six::RefCntPtr<Square> square(new Square);
    shape = six::IntfPtr<Shape>(square);
    // One count belongs to square and one to the interface pointer; the copy below adds a third.
    EXPECT_EQ(square.UseCount(), 2);
    six::IntfPtr<Shape> copy = shape;
    EXPECT_NE(copy.GetHolder(), shape.GetHolder()) << "copying clones the holder";
    EXPECT_EQ(square.UseCount(), 3);
    EXPECT_EQ(copy->Corners(), 4);
  }
  EXPECT_EQ(Tracked::live, 1) << "the interface pointer still holds the object";
  six::IntfPtr<Shape> other;
  other = shape;
  shape.Reset();
  EXPECT_EQ(Tracked::live, 1);
  other = six::IntfPtr<Shape>();
  EXPECT_EQ(Tracked::live, 0);
}

TEST_F(RefCntPtrTest, InterfacePointerCanExposeASecondInterface) {
  six::RefCntPtr<Square> square(new Square);
  // The cast yields the address of the Named part, while the count stays with the whole Square,
  // which is what must be deleted.
  six::IntfPtr<Named> named(square, static_cast<Named*>(square.Get()));
  EXPECT_STREQ(named->Name(), "square");
  six::IntfPtr<Named> empty(six::RefCntPtr<Square>(), nullptr);
  EXPECT_FALSE(empty);
  // Copying must also cope with a pointer that holds no object.
  six::IntfPtr<Named> copy_of_empty = empty;
  EXPECT_FALSE(copy_of_empty);
}

TEST(ProcessWideInstance, EveryCallerGetsTheSameObjectWhichOutlivesTheCopies) {
  struct Binding {
    int calls = 0;
  };
  auto first = six::ProcessWideInstance<Binding>();
  const int calls_before = first->calls;  // The instance outlives repeated runs of this test.
  ++first->calls;
  // Compared later as a relative value, because the count may include holders other than this
  // test.
  const int count_with_first = first.UseCount();
  first.Reset();
  auto second = six::ProcessWideInstance<Binding>();
  // An instance destroyed with the first pointer would start again at 0 calls and fail here.
  EXPECT_EQ(second->calls, calls_before + 1);
  EXPECT_EQ(second.UseCount(), count_with_first);
}

TEST(IntrusiveHandle, CountFallingToZeroLeavesTheObjectInPlace) {
  struct Slot : six::IntrusiveCounted {
    int payload = 5;
  };
  // The slot is on the stack, so a handle that deleted its object at zero would delete memory that
  // never came from new.
  Slot slot;
  {
    six::IntrusiveHandle<Slot> a(&slot);
    six::IntrusiveHandle<Slot> b = a;
    EXPECT_EQ(slot.m_ref_count, 2);
    // Both handles already point to the slot, so taking and releasing must cancel out.
    b = a;
    EXPECT_EQ(slot.m_ref_count, 2);
  }
  EXPECT_EQ(slot.m_ref_count, 0);
  EXPECT_EQ(slot.payload, 5);
}

}  // namespace
