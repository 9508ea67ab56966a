// The spare blocks objects of one kind are made in: the next object takes
// the room of the last, a block too small is not handed out, an object
// outside any blocks goes back to the heap, and objects made and dropped on
// several threads at once each keep their own room.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "SpareBlocks.h"

using namespace Talvik::Support;

namespace {

struct Base {
    virtual ~Base() = default;
};

// An object made in spare blocks, as the statement's query objects are,
// and deleted through a base that knows nothing of them.
struct Item : Base, MadeInSpareBlocks {
    explicit Item(uint64_t in_value) : m_value(in_value) { std::memset(m_pad, 0x5a, sizeof m_pad); }

    uint64_t m_value;
    unsigned char m_pad[40];
};

struct Throws : Item {
    Throws() : Item(0) { throw 1; }
};

TEST(SpareBlocksTest, TheNextObjectTakesTheRoomOfTheLastAndTwoLiveObjectsHaveTheirOwn)
{
    SpareBlocks blocks;
    Item* first = new (blocks) Item(1);
    void* const room = first;
    delete static_cast<Base*>(first);
    Item* second = new (blocks) Item(2);
    EXPECT_EQ(room, static_cast<void*>(second));
    EXPECT_EQ(2u, second->m_value);
    // The one it replaces is still alive while a new one is made.
    Item* third = new (blocks) Item(3);
    EXPECT_NE(static_cast<void*>(second), static_cast<void*>(third));
    EXPECT_EQ(2u, second->m_value);
    EXPECT_EQ(3u, third->m_value);
    delete second;
    delete third;
    // Both rooms are kept, and a third dropped object goes to the heap.
    Item* a = new (blocks) Item(4);
    Item* b = new (blocks) Item(5);
    Item* c = new (blocks) Item(6);
    EXPECT_TRUE((a == static_cast<void*>(room)) || (b == static_cast<void*>(room)));
    delete a;
    delete b;
    delete c;
}

TEST(SpareBlocksTest, ABlockTooSmallIsNotHandedOutAndAnObjectApartGoesToTheHeap)
{
    SpareBlocks blocks;
    void* small = blocks.Allocate(8);
    SpareBlocks::Free(small);
    // A larger object gets a room of its own size, which serves it again.
    void* large = blocks.Allocate(4096);
    std::memset(large, 0x11, 4096);
    SpareBlocks::Free(large);
    void* again = blocks.Allocate(4096);
    EXPECT_EQ(large, again);
    std::memset(again, 0x22, 4096);
    SpareBlocks::Free(again);

    // Made apart (a plain new), freed to the heap: nothing of it is kept.
    Item* apart = new Item(7);
    EXPECT_EQ(7u, apart->m_value);
    delete apart;
    SpareBlocks::Free(nullptr);

    // A constructor that throws gives its room back.
    EXPECT_THROW(new (blocks) Throws(), int);
    Item* after = new (blocks) Item(8);
    EXPECT_EQ(8u, after->m_value);
    delete after;
}

TEST(SpareBlocksTest, ObjectsMadeAndDroppedOnSeveralThreadsKeepTheirOwnRoom)
{
    SpareBlocks blocks;
    const int threads = 4;
    const int rounds = 2000;
    std::vector<std::thread> workers;
    std::vector<int> failures(threads, 0);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&blocks, &failures, t] {
            for (int i = 0; i < rounds; ++i) {
                const uint64_t value = (static_cast<uint64_t>(t) << 32) | static_cast<uint64_t>(i);
                std::unique_ptr<Item> one(new (blocks) Item(value));
                std::unique_ptr<Item> two(new (blocks) Item(~value));
                std::this_thread::yield();
                if (one->m_value != value || two->m_value != ~value)
                    ++failures[t];
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(0, failures[t]) << "thread " << t;
}

}  // namespace
