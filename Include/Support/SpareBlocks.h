// A few heap blocks an owner keeps for objects of one kind that it makes and
// drops again at every operation (a statement's query manager, its executor,
// its results), so that each new one takes the room of the last instead of
// the heap's. A spare block too small for an object is freed and a new one
// made, so a kind is best served by blocks of its own.
//
// A class draws on the blocks by deriving from MadeInSpareBlocks: then
// "new (blocks) T(...)" makes it in them and a plain "new T(...)" apart. Each
// object is placed after a header naming the blocks it came from, so
// that its deletion gives the block back there; the blocks must therefore
// outlive every object made from them. Taking and giving back need no lock:
// the slots are exchanged atomically, so objects may be made and dropped on
// different threads.
#pragma once

#include <atomic>
#include <cstddef>

namespace Talvik {
namespace Support {

class SpareBlocks {
public:
    SpareBlocks();
    ~SpareBlocks();

    // Room for an object of in_size bytes: a spare block large enough, else
    // a new one (std::bad_alloc when the heap has none).
    void* Allocate(std::size_t in_size);
    // Room for an object that belongs to no blocks: freed at its deletion.
    static void* AllocateApart(std::size_t in_size);
    // Gives the object's room back to the blocks it came from, or to the
    // heap when they have no free slot or it belongs to none. Null is ignored.
    static void Free(void* in_object) noexcept;

private:
    SpareBlocks(const SpareBlocks&) = delete;
    SpareBlocks& operator=(const SpareBlocks&) = delete;

    struct alignas(std::max_align_t) Header {
        SpareBlocks* m_owner;
        std::size_t m_capacity;  // bytes after the header
    };
    static void* Place(void* in_block, SpareBlocks* in_owner, std::size_t in_capacity);
    bool Give(Header* in_block) noexcept;

    // Enough for the objects of one kind an owner holds at once: the one it
    // replaces is still alive while the new one is made.
    static const int SLOTS = 2;
    std::atomic<Header*> m_slots[SLOTS];
};

// The allocation functions of a class made in spare blocks; its deletion,
// through any base with a virtual destructor, gives the room back.
class MadeInSpareBlocks {
public:
    static void* operator new(std::size_t in_size, SpareBlocks& io_blocks)
    {
        return io_blocks.Allocate(in_size);
    }
    static void* operator new(std::size_t in_size) { return SpareBlocks::AllocateApart(in_size); }
    static void operator delete(void* in_object) { SpareBlocks::Free(in_object); }
    static void operator delete(void* in_object, SpareBlocks&) { SpareBlocks::Free(in_object); }
};

}  // namespace Support
}  // namespace Talvik
