/*
 * Keeps freed blocks in atomic slots so that later allocations can reuse them without going to the
 * heap. A header in front of each object records its owner and capacity: Allocate empties a slot,
 * Free offers the block back to its owner through Give, and the heap takes what finds no empty
 * slot. An owner must outlive the objects it allocated, because Free follows the owner pointer.
 */
#include "SpareBlocks.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define PLENTH_SPARE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLENTH_SPARE_ASAN 1
#endif
#endif

#ifdef PLENTH_SPARE_ASAN
#include <sanitizer/asan_interface.h>
// A spare block is poisoned, so that an object used after its deletion is
// still caught.
#define PLENTH_POISON_SPARE(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define PLENTH_UNPOISON_SPARE(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define PLENTH_POISON_SPARE(block, size) ((void)(block), (void)(size))
#define PLENTH_UNPOISON_SPARE(block, size) ((void)(block), (void)(size))
#endif

namespace Talvik {
namespace Support {

SpareBlocks::SpareBlocks()
{
    for (std::atomic<Header*>& slot : m_slots)
        slot.store(nullptr, std::memory_order_relaxed);
}

SpareBlocks::~SpareBlocks()
{
    for (std::atomic<Header*>& slot : m_slots) {
        if (Header* block = slot.load(std::memory_order_acquire)) {
            // The header comes first because the capacity is read from it while the block is still
            // poisoned.
            PLENTH_UNPOISON_SPARE(block, sizeof(Header));
            PLENTH_UNPOISON_SPARE(block, sizeof(Header) + block->m_capacity);
            ::operator delete(block);
        }
    }
}

void* SpareBlocks::Place(void* in_block, SpareBlocks* in_owner, std::size_t in_capacity)
{
    Header* header = new (in_block) Header{in_owner, in_capacity};
    return header + 1;
}

void* SpareBlocks::Allocate(std::size_t in_size)
{
    for (std::atomic<Header*>& slot : m_slots) {
        if (!slot.load(std::memory_order_relaxed))
            continue;
        // Another thread may have emptied the slot since the load; the exchange gives the block to
        // one taker only.
        Header* block = slot.exchange(nullptr, std::memory_order_acquire);
        if (!block)
            continue;
        PLENTH_UNPOISON_SPARE(block, sizeof(Header));
        const std::size_t capacity = block->m_capacity;
        // A spare of 64 bytes serves a request for 40 and keeps capacity 64; for a request of 100
        // it is deleted and the search goes on.
        if (capacity >= in_size) {
            PLENTH_UNPOISON_SPARE(block + 1, capacity);
            return Place(block, this, capacity);
        }
        PLENTH_UNPOISON_SPARE(block, sizeof(Header) + capacity);
        ::operator delete(block);
    }
    return Place(::operator new(sizeof(Header) + in_size), this, in_size);
}

void* SpareBlocks::AllocateApart(std::size_t in_size)
{
    // The null owner makes Free delete the block instead of keeping it.
    return Place(::operator new(sizeof(Header) + in_size), nullptr, in_size);
}

bool SpareBlocks::Give(Header* in_block) noexcept
{
    const std::size_t size = sizeof(Header) + in_block->m_capacity;
    // Poisoning must precede publication: once in a slot, the block may already belong to another
    // thread.
    PLENTH_POISON_SPARE(in_block, size);
    for (std::atomic<Header*>& slot : m_slots) {
        Header* expected = nullptr;
        if (slot.load(std::memory_order_relaxed))
            continue;
        if (slot.compare_exchange_strong(expected, in_block, std::memory_order_release,
                                         std::memory_order_relaxed))
            return true;
    }
    // No slot took the block, so the caller still owns it and will delete it.
    PLENTH_UNPOISON_SPARE(in_block, size);
    return false;
}

void SpareBlocks::Free(void* in_object) noexcept
{
    if (!in_object)
        return;
    Header* block = static_cast<Header*>(in_object) - 1;
    SpareBlocks* owner = block->m_owner;
    if (!owner || !owner->Give(block))
        ::operator delete(block);
}

}  // namespace Support
}  // namespace Talvik
