/*
 * Each replaced form of operator new and delete ends in Allocate or Free, which use malloc and
 * free and keep their counters per thread, so a limit set on one thread leaves the others alone.
 */
#include "RefusingHeap.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long t_heapAllowance = -1;
thread_local long t_heapBlocks = 0;

void* Allocate(std::size_t in_size)
{
    // From an allowance of 2, two calls pass and the third throws; the value stays 0, so later
    // calls throw too until SetHeapAllowance changes it.
    if (t_heapAllowance == 0)
        throw std::bad_alloc();
    if (t_heapAllowance > 0)
        --t_heapAllowance;
    // malloc(0) may return null, which would pass for exhaustion below.
    void* p = std::malloc(in_size == 0 ? 1 : in_size);
    if (p == nullptr)
        throw std::bad_alloc();
    ++t_heapBlocks;
    return p;
}

void Free(void* in_p) noexcept
{
    // Deleting null is legal and was never counted as a block.
    if (in_p == nullptr)
        return;
    --t_heapBlocks;
    std::free(in_p);
}

}  // namespace

namespace plenth_test {

void SetHeapAllowance(long in_allowance) { t_heapAllowance = in_allowance; }

long HeapBlocksOfThisThread() { return t_heapBlocks; }

}  // namespace plenth_test

void* operator new(std::size_t in_size) { return Allocate(in_size); }
void* operator new[](std::size_t in_size) { return Allocate(in_size); }
void* operator new(std::size_t in_size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the program, so a refusal becomes null
    // here.
    try {
        return Allocate(in_size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t in_size, const std::nothrow_t& in_tag) noexcept
{
    return operator new(in_size, in_tag);
}
void operator delete(void* in_p) noexcept { Free(in_p); }
void operator delete[](void* in_p) noexcept { Free(in_p); }
void operator delete(void* in_p, std::size_t) noexcept { Free(in_p); }
void operator delete[](void* in_p, std::size_t) noexcept { Free(in_p); }
void operator delete(void* in_p, const std::nothrow_t&) noexcept { Free(in_p); }
void operator delete[](void* in_p, const std::nothrow_t&) noexcept { Free(in_p); }
