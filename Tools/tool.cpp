// Tool assertion, scratch blocks and MALLOC.
#include "tool.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "Support/TalvikThrow.h"
#include "trace.h"

uint32_t buf_local_max = 4096;

void tool_assert_fail(const char* in_function, const char* in_file, int in_line,
                      const char* in_condition)
{
    // A check that fails inside the trace itself goes to standard error only.
    static thread_local bool s_failing = false;
    if (!s_failing && talvik_trace_mode.load(std::memory_order_relaxed)) {
        s_failing = true;
        talvik_trace(1, in_function, in_file, in_line, "%s:%d: failed: %s\n", in_function, in_line,
                     in_condition);
    }
    fprintf(stderr, "%s:%d: failed: %s\n", in_function, in_line, in_condition);
    fflush(stderr);
    abort();
}

void* tool_block_mark_nothrow(void* in_stack, size_t in_size)
{
    char* block = static_cast<char*>(in_stack);
    char mark = 'A';
    if (!block) {
        if (in_size > SIZE_MAX - TOOL_BLOCK_HEADER)
            return nullptr;
        block = static_cast<char*>(malloc(in_size + TOOL_BLOCK_HEADER));
        if (!block)
            return nullptr;
        mark = 'M';
    }
    block[0] = mark;
    return block + TOOL_BLOCK_HEADER;
}

void* tool_block_mark(void* in_stack, size_t in_size)
{
    void* block = tool_block_mark_nothrow(in_stack, in_size);
    if (!block)
        TALVIK_THROW(std::bad_alloc());
    return block;
}

void _freea(void* in_block)
{
    if (!in_block)
        return;
    int savedErrno = errno;
    char* block = static_cast<char*>(in_block) - TOOL_BLOCK_HEADER;
    char type = block[0];
    TOOL_ASSERT(type == 'A' || type == 'M');
    block[0] = 'Z';
    if (type == 'M')
        free(block);
    errno = savedErrno;
}

void* MALLOC(unsigned int in_size)
{
    void* p = malloc(in_size);
    if (!p && in_size)
        TALVIK_THROW(std::bad_alloc());
    return p;
}
