// Core of the procedural tools: the tool assertion, checked copies and the
// scratch-block pair _malloca/_freea.
#pragma once

#include <alloca.h>
#include <cstddef>
#include <cstdint>
#include <cstring>

// A failed tool assertion writes "<function>:<line>: failed: <condition>\n" to
// the trace at level 1 (when the trace is not off) and to standard error,
// flushes standard error and aborts the process.
[[noreturn]] void tool_assert_fail(const char* in_function, const char* in_file, int in_line,
                                   const char* in_condition);

#define TOOL_ASSERT_TEXT(cond, text) \
    ((cond) ? (void)0 : tool_assert_fail(__func__, __FILE__, __LINE__, text))
#define TOOL_ASSERT(cond) TOOL_ASSERT_TEXT(cond, #cond)

// Process-wide limit of the tools' scratch blocks in bytes (4096 at load).
extern uint32_t buf_local_max;

// Checked byte copy: copies srclen bytes, or stops the process with
// "srclen <= dstsize" when they do not fit.
inline void* bytecopy(void* dst, unsigned int dstsize, const void* src, unsigned int srclen)
{
    TOOL_ASSERT(srclen <= dstsize);
    if (srclen)
        memcpy(dst, src, srclen);
    return dst;
}

// Checked copy of the shared code: copies in_sizeToCopy bytes, or stops the
// process with "in_sizeToCopy <= in_destSize" when they do not fit.
inline void* talvik_memcpy(void* in_dest, size_t in_destSize, const void* in_source,
                           size_t in_sizeToCopy)
{
    TOOL_ASSERT(in_sizeToCopy <= in_destSize);
    if (in_sizeToCopy)
        memcpy(in_dest, in_source, in_sizeToCopy);
    return in_dest;
}

// Scratch blocks. A block of at most TOOL_STACK_BLOCK_MAX usable bytes (and not
// above buf_local_max) lives on the caller's stack, a larger one on the heap.
// The byte 16 before the usable area marks the origin: 'A' stack, 'M' heap,
// 'Z' once released.
enum { TOOL_BLOCK_HEADER = 16, TOOL_STACK_BLOCK_MAX = 1007 };

inline bool tool_block_on_stack(size_t in_size)
{
    return in_size <= TOOL_STACK_BLOCK_MAX && in_size <= buf_local_max;
}

// Marks a block taken by the macros below. A null in_stack takes the block from
// the heap: _malloca throws std::bad_alloc (after tracing "Throwing: %s") when
// the heap has none, _malloca_nothrow returns null.
void* tool_block_mark(void* in_stack, size_t in_size);
void* tool_block_mark_nothrow(void* in_stack, size_t in_size);

// The stack block is taken in the caller's frame (a statement expression keeps
// alloca out of any argument list) and lives until the caller returns.
#define TOOL_BLOCK_TAKE(n, mark)                                                          \
    ({                                                                                    \
        size_t tool_block_size_ = (size_t)(n);                                            \
        void* tool_block_stack_ = nullptr;                                                \
        if (tool_block_on_stack(tool_block_size_))                                        \
            tool_block_stack_ = alloca(tool_block_size_ + TOOL_BLOCK_HEADER);             \
        mark(tool_block_stack_, tool_block_size_);                                        \
    })
#define _malloca(n) TOOL_BLOCK_TAKE(n, tool_block_mark)
#define _malloca_nothrow(n) TOOL_BLOCK_TAKE(n, tool_block_mark_nothrow)

// Releases a scratch block (null is ignored). A mark other than 'A' or 'M'
// fails the tool assertion "type == 'A' || type == 'M'". errno is kept.
void _freea(void* in_block);

// malloc that throws std::bad_alloc when a non-zero size cannot be had.
void* MALLOC(unsigned int in_size);
