// BUF: the tools' growable byte buffer with printf-style appending.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "tool.h"

struct BUF {
    unsigned char* data;  // storage; null in an empty heap buffer
    uint32_t size;        // capacity in bytes
    int32_t flags;        // BUF_MAPPED, BUF_AUTOMATIC, or 0 for owned heap storage
    uint32_t get;         // first unread byte
    uint32_t put;         // just past the last written byte
};

#define BUF_INIT {nullptr, 0u, 0, 0u, 0u}

enum : int32_t {
    BUF_MAPPED = 1,     // storage given from outside: never grown or freed
    BUF_AUTOMATIC = 2,  // storage is a scratch block of the buffer's owner
};

// Most unread bytes that buf_dump shows (1024).
extern int32_t buf_dump_max;

inline bool buf_mapped(const BUF* my) { return (my->flags & BUF_MAPPED) != 0; }
inline uint32_t buf_length(const BUF* my) { return my->put - my->get; }
inline unsigned char* buf_head(const BUF* my) { return my->data + my->get; }
inline unsigned char* buf_tail(const BUF* my) { return my->data + my->put; }
inline uint32_t buf_room(const BUF* my) { return my->size - my->put; }

// Advance the write offset over n bytes already written into the free space.
inline void buf_gain(BUF* my, unsigned int n)
{
    TOOL_ASSERT_TEXT((uint64_t)my->put + n <= my->size, "my->put + n <= my->size");
    my->put += n;
}

// Consume n unread bytes.
inline void buf_lose(BUF* my, unsigned int n)
{
    TOOL_ASSERT_TEXT((uint64_t)my->get + n <= my->put, "my->get + n <= my->put");
    my->get += n;
}

BUF* buf_printf(BUF* my, const char* in_format, ...) __attribute__((format(printf, 2, 3)));
BUF* buf_vprintf(BUF* my, const char* in_format, va_list in_args)
    __attribute__((format(printf, 2, 0)));

// Make at least n bytes free after put.
void _buf_fit(BUF* my, unsigned int n);
inline void buf_fit(BUF* my, unsigned int n)
{
    if (my->size - my->put < n)
        _buf_fit(my, n);
}

BUF* buf_pack(BUF* my);
BUF* buf_fix(BUF* my);
BUF* buf_fill(BUF* my, int in_byte);
int buf_load(BUF* my, const char* in_path);
int buf_save(BUF* my, const char* in_path);
int buf_dump(const BUF* my, FILE* in_stream);

// Release the storage of a buffer that owns heap storage; the record becomes
// BUF_INIT. Mapped and automatic storage is left alone.
void buf_free(BUF* my);

// Automatic buffers: a scratch block of `size` bytes (see _malloca) as the first
// storage. BUF_AUTO_RELEASE frees the heap block the buffer grew into, if any,
// and gives the scratch block back; errno is kept.
#define BUF_AUTO(name, size)                                                        \
    void* name##_block = _malloca(size);                                            \
    BUF name = {static_cast<unsigned char*>(name##_block), (uint32_t)(size), BUF_AUTOMATIC, 0u, 0u}
#define BUF_AUTO_RELEASE(name) buf_auto_release(&name, name##_block)
void buf_auto_release(BUF* my, void* in_block);

// Give a buffer a scratch block as automatic storage.
inline void buf_auto_init(BUF* my, void* in_block, uint32_t in_size)
{
    my->data = static_cast<unsigned char*>(in_block);
    my->size = in_size;
    my->flags = BUF_AUTOMATIC;
    my->get = my->put = 0;
}
