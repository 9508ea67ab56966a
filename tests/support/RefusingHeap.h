// A heap that refuses on request. A test program that compiles
// RefusingHeap.cpp replaces operator new and delete with it, so that a case
// can make the allocations of its own thread fail after a given number, and
// count the blocks its thread still holds.
#pragma once

namespace plenth_test {

// Allocations this thread may still make before operator new throws
// std::bad_alloc; negative: no limit (the start).
void SetHeapAllowance(long in_allowance);

// Blocks allocated on this thread less blocks freed on it: over a stretch in
// which no other thread frees them, its change is what the stretch kept.
long HeapBlocksOfThisThread();

}  // namespace plenth_test
