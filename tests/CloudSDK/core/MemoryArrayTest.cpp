/*
 * Checks the allocation helpers, the owning array and the outcome type for correct release of
 * memory on every path tried, including constructors and copies that throw. Probe and Fragile
 * count or record their own construction and destruction in static or global state, so each test
 * resets that state before using them. Several checks are only complete under the address and leak
 * sanitizers, which see the wrong or missing frees that the assertions cannot.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/memory/ZylMemory.h"
#include "core/utils/Array.h"
#include "core/client/ZYLClient.h"
#include "core/json/JsonSerializer.h"
#include "core/utils/Outcome.h"
#include "zyl/common/allocator.h"

namespace {

struct First {
  virtual ~First() = default;
  int a = 1;
};
struct Second {
  virtual ~Second() = default;
  int b = 2;
};
// Two polymorphic bases put the Second part at a different address from the whole object. The
// destructor writes through the caller's flag, which therefore has to outlive the object.
struct Both : First, Second {
  explicit Both(bool* destroyed) : m_destroyed(destroyed) {}
  ~Both() override { *m_destroyed = true; }
  bool* m_destroyed;
};

TEST(SdkMemory, NullIsIgnoredAndNoMemorySystemIsActive) {
  Zyl::Free(nullptr);
  Zyl::Delete<First>(nullptr);
  Zyl::DeleteArray<std::string>(nullptr);
  // A request for zero elements yields null instead of an empty block, matching DeleteArray, which
  // accepts null.
  EXPECT_EQ(nullptr, Zyl::NewArray<std::string>(0, "t"));
  EXPECT_EQ(nullptr, Zyl::Utils::Memory::GetMemorySystem());
}

TEST(SdkMemory, DeleteThroughSecondaryBaseFreesTheCompleteObject) {
  bool destroyed = false;
  Both* both = Zyl::NewObject<Both>("t", &destroyed);
  ASSERT_NE(nullptr, both);
  // The conversion adjusts the pointer to the Second part. The check below confirms the addresses
  // really differ, since the test would prove nothing if they were equal.
  Second* second = both;
  ASSERT_NE(static_cast<void*>(second), static_cast<void*>(both));
  // ASan reports a bad free if the adjusted pointer were freed.
  Zyl::Delete(second);
  EXPECT_TRUE(destroyed);
  Zyl::UniquePtr<First> owned(Zyl::NewObject<Both>("t", &destroyed));
  // The flag is still true from the first object, so it is cleared after the second is built and
  // before that one is destroyed.
  destroyed = false;
  owned.reset();
  EXPECT_TRUE(destroyed);
}

TEST(SdkMemory, RuntimeAllocatorRoutesAndZeroes) {
  zyl_allocator* a = Zyl::get_zyl_allocator();
  ASSERT_EQ(a, Zyl::get_zyl_allocator());
  // With no realloc or calloc hook, the zeroing checked below has to be done on top of plain
  // acquire and release.
  EXPECT_EQ(nullptr, a->mem_realloc);
  EXPECT_EQ(nullptr, a->mem_calloc);
  EXPECT_EQ(nullptr, a->impl);
  unsigned char* dirty = static_cast<unsigned char*>(zyl_mem_acquire(a, 64));
  ASSERT_NE(nullptr, dirty);
  // Filling the block before releasing it means that if the heap hands the same memory out again,
  // a missing clear shows up as 0xAB. The next request is also 64 bytes, 16 times 4, to make such
  // reuse likely.
  memset(dirty, 0xAB, 64);
  zyl_mem_release(a, dirty);
  unsigned char* zeroed = static_cast<unsigned char*>(zyl_mem_calloc(a, 16, 4));
  ASSERT_NE(nullptr, zeroed);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(0, zeroed[i]) << i;
  void* grown = zeroed;
  // The pointer is passed by address because the block may move. Growth from 64 to 128 bytes must
  // keep the old zeroes and clear the new half as well.
  ASSERT_EQ(0, zyl_mem_realloc(a, &grown, 64, 128));
  for (int i = 0; i < 128; ++i) ASSERT_EQ(0, static_cast<unsigned char*>(grown)[i]) << i;
  zyl_mem_release(a, grown);
}

// Points at a vector local to the test, so it must be set before any Probe is destroyed and every
// Probe must be gone before that vector is.
std::vector<int>* g_order;
struct Probe {
  Probe() : id(next++) {}
  // A copy keeps the id of its source and does not draw a new one, so ids count default
  // constructions only.
  Probe(const Probe& o) : id(o.id) {}
  Probe& operator=(const Probe& o) {
    id = o.id;
    return *this;
  }
  ~Probe() { g_order->push_back(id); }
  int id;
  static int next;
};
int Probe::next = 0;

TEST(SdkArray, ByteArraysFromNullOrEmptyHaveNoStorage) {
  // A null source wins over the stated length of 5: the array is empty rather than five bytes of
  // unset memory.
  Zyl::Utils::Array<unsigned char> fromNull(nullptr, 5);
  EXPECT_EQ(0u, fromNull.GetSize());
  EXPECT_EQ(nullptr, fromNull.GetData());
  Zyl::Utils::Array<unsigned char> empty(0);
  EXPECT_EQ(nullptr, empty.GetData());
  Zyl::Utils::Array<unsigned char> copy(empty);
  EXPECT_EQ(nullptr, copy.GetData());
  const unsigned char bytes[] = {1, 2, 3};
  Zyl::Utils::Array<unsigned char> three(bytes, 3);
  Zyl::Utils::Array<unsigned char> copied(three);
  ASSERT_EQ(3u, copied.GetSize());
  // Copies have storage of their own, and assigning an empty array to one drops that storage
  // again.
  EXPECT_NE(three.GetData(), copied.GetData());
  EXPECT_EQ(3, copied[2]);
  copied = empty;
  EXPECT_EQ(0u, copied.GetSize());
  EXPECT_EQ(nullptr, copied.GetData());
}

TEST(SdkArray, MoveLeavesSourceEmptyAndFreesOnce) {
  Zyl::Utils::Array<std::string> a(2);
  a[0] = "x";
  a[1] = "y";
  std::string* data = a.GetData();
  Zyl::Utils::Array<std::string> b(std::move(a));
  EXPECT_EQ(0u, a.GetSize());
  EXPECT_EQ(nullptr, a.GetData());
  // The same pointer shows that the block was handed over and not copied.
  EXPECT_EQ(data, b.GetData());
  Zyl::Utils::Array<std::string> c;
  c = std::move(b);
  EXPECT_EQ("y", c[1]);
  EXPECT_EQ(nullptr, b.GetData());
}

TEST(SdkArray, ClassElementsAreBuiltInOrderAndDestroyedLastFirst) {
  // Declared outside the inner block so that it still exists when the probes are destroyed and
  // record their ids.
  std::vector<int> order;
  g_order = &order;
  Probe::next = 0;
  {
    Zyl::Utils::Array<Probe> probes(3);
    EXPECT_EQ(0, probes[0].id);
    EXPECT_EQ(2, probes[2].id);
  }
  EXPECT_EQ((std::vector<int>{2, 1, 0}), order);
}

// Elements whose constructor, or copy, throws at a chosen count; each holds
// a heap string so that an element left undestroyed is a leak, and a block
// left unfreed is one too.
struct Fragile {
  static int made, destroyed, throwAt, copies;
  Fragile() : text(std::string(40, 'x')) {
    // When this throws, text is already built and is released by unwinding, but the destructor
    // does not run for an object whose constructor failed. The element that throws is therefore
    // counted in neither made nor destroyed.
    if (made == throwAt) throw std::runtime_error("element");
    id = made++;
  }
  Fragile& operator=(const Fragile& other) {
    // This count is raised before the comparison and so starts at 1, while made is compared first
    // and starts at 0: a throwAt of 3 means the third copy but the fourth construction.
    if (++copies == throwAt) throw std::runtime_error("copy");
    text = other.text;
    return *this;
  }
  ~Fragile() { ++destroyed; }
  std::string text;
  int id = 0;
};
int Fragile::made, Fragile::destroyed, Fragile::throwAt, Fragile::copies;

// Trivially destructible elements, whose block has no count in front.
struct FragileFlat {
  static int made, throwAt;
  FragileFlat() : id(made) {
    if (made == throwAt) throw std::runtime_error("flat");
    ++made;
  }
  int id;
};
int FragileFlat::made, FragileFlat::throwAt;

TEST(SdkMemory, AThrowingElementConstructorLeavesNothingBehind) {
  // Out of five elements these make the first, the second and the last one throw, leaving 0, 1 or
  // 4 finished elements to destroy.
  for (int at : {0, 1, 4}) {
    Fragile::made = Fragile::destroyed = Fragile::copies = 0;
    Fragile::throwAt = at;
    EXPECT_THROW(Zyl::NewArray<Fragile>(5, "t"), std::runtime_error) << at;
    // The elements made before the throw are destroyed; the sanitizer's leak
    // check sees the block and their strings freed.
    EXPECT_EQ(at, Fragile::made) << at;
    EXPECT_EQ(at, Fragile::destroyed) << at;
    FragileFlat::made = 0;
    FragileFlat::throwAt = at;
    EXPECT_THROW(Zyl::NewArray<FragileFlat>(5, "t"), std::runtime_error) << at;
    // made still equals at from the earlier call, so here the very first element throws, whichever
    // position is being tried.
    EXPECT_THROW(Zyl::Utils::Array<Fragile>(5), std::runtime_error) << at;
  }
  Fragile::made = Fragile::destroyed = 0;
  Fragile::throwAt = 0;
  EXPECT_THROW(Zyl::NewObject<Fragile>("t"), std::runtime_error);
  EXPECT_EQ(0, Fragile::destroyed);
}

TEST(SdkArray, AThrowingElementCopyFreesTheNewArray) {
  Fragile::made = Fragile::destroyed = Fragile::copies = 0;
  // made starts at 0 and copies is at least 1 when compared, so -1 matches neither and nothing
  // throws.
  Fragile::throwAt = -1;
  Zyl::Utils::Array<Fragile> source(4);
  ASSERT_EQ(4u, source.GetSize());
  // Building the copy constructs four elements with made running from 4 to 7, already past 3, so
  // only the copy count can trigger the throw.
  Fragile::throwAt = 3;  // the third element copied
  EXPECT_THROW(Zyl::Utils::Array<Fragile> copy(source), std::runtime_error);
  // Four new elements were made and all four destroyed again.
  EXPECT_EQ(8, Fragile::made);
  EXPECT_EQ(4, Fragile::destroyed);
  // Restarting the count makes the third copy throw again, this time in the constructor taking a
  // pointer and a length. Four more elements are destroyed, taking the total from 4 to 8.
  Fragile::copies = 0;
  EXPECT_THROW(Zyl::Utils::Array<Fragile>(source.GetData(), source.GetSize()), std::runtime_error);
  EXPECT_EQ(8, Fragile::destroyed);
  EXPECT_EQ(4u, source.GetSize());
}

TEST(SdkOutcome, FailedReadsDefaultAndTakeMovesOut) {
  using HashResult = Zyl::Utils::Outcome<Zyl::Utils::Array<unsigned char>, bool>;
  HashResult failed(true);
  EXPECT_FALSE(failed.Succeeded());
  // Reading the result of a failed outcome is allowed and gives a default-constructed value, here
  // an array of size 0.
  EXPECT_EQ(0u, failed.GetResultRef().GetSize());
  EXPECT_TRUE(failed.GetErrorRef());

  Zyl::Utils::Outcome<std::vector<std::string>, int> list(std::vector<std::string>{"a", "b"});
  ASSERT_TRUE(list.Succeeded());
  EXPECT_EQ(0, list.GetErrorRef());
  std::vector<std::string> items = list.TakeResult();
  EXPECT_EQ(2u, items.size());
  EXPECT_TRUE(list.GetResultRef().empty());
  // Assigning a failed outcome over a successful one replaces both the state and the error.
  list = Zyl::Utils::Outcome<std::vector<std::string>, int>(7);
  EXPECT_FALSE(list.Succeeded());
  EXPECT_EQ(7, list.GetErrorRef());
  EXPECT_TRUE(list.GetResultRef().empty());

  // A JSON service reply: taking its result leaves the outcome's document
  // without a value, and both are destroyed without a double free (ASan).
  using Zyl::Client::JsonReplyOutcome;
  using Zyl::Utils::Json::JsonValue;
  JsonReplyOutcome ok(Zyl::OrvaneWebServiceResult<JsonValue>(JsonValue(std::string("{\"a\":[1,2]}")),
                                                              {{"x-id", "7"}}));
  ASSERT_TRUE(ok.Succeeded());
  Zyl::OrvaneWebServiceResult<JsonValue> taken = ok.TakeResult();
  EXPECT_EQ("{\"a\":[1,2]}", taken.GetPayload().View().WriteCompact());
  EXPECT_EQ("7", taken.GetHeaderValueCollection().at("x-id"));
  // Writing with false separates no value at all, which gives an empty string, from an empty
  // object, which would give {}.
  EXPECT_EQ("", ok.GetResultRef().GetPayload().View().WriteCompact(false));
  // A failed reply's result is an empty document.
  ok = JsonReplyOutcome(Zyl::Client::CoreError());
  EXPECT_FALSE(ok.Succeeded());
  EXPECT_EQ("", ok.GetResultRef().GetPayload().View().WriteCompact(false));
}

}  // namespace
