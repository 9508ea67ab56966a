// File maps: one contiguous frame of a file mapped into memory, moved, grown
// and remapped on request; the file grows whenever a view reaches past its end.
// No locks, no exceptions: refusals are null results.
#pragma once

#include <cstdint>
#include <cstdio>

enum { FILEMAP_CLONE = 1 };

struct filemap {
    char* name;          // optional; none of the operations sets it
    int fd;
    uint64_t filesize;   // the file size as the map knows it
    uint64_t framesize;  // a power of two of at least two pages
    uint64_t frame[2];   // start and end of the mapped file range (page multiples)
    void* addr;          // null when nothing is mapped
    uint32_t flags;      // FILEMAP_CLONE
    unsigned char owns_fd;
};

// With a path, opens or creates that file; without one, an unlinked file under
// $TMPDIR (or /tmp). Null when the file cannot be had or the frame size is bad.
filemap* filemap_create(const char* in_path, uint64_t in_framesize);
// Over a descriptor the caller keeps owning.
filemap* filemap_create_with_file(int in_fd, uint64_t in_framesize);
// Read-only map over a duplicate descriptor of the same file.
filemap* filemap_clone(const filemap* in_map);
void filemap_destroy(filemap* io_map);
uint64_t filemap_size(filemap* io_map);
// Address of the byte at in_offset, valid for in_length bytes until the next
// view that moves or resizes the frame; null on failure.
void* filemap_view(filemap* io_map, uint64_t in_offset, uint64_t in_length);
void filemap_dump(const filemap* in_map, FILE* in_stream);

namespace Talvik {
// Holder of one map; does not free it (its owner calls filemap_destroy).
class FileMap {
public:
    explicit FileMap(filemap* in_map = nullptr) : m_map(in_map) {}
    filemap* Get() const { return m_map; }
    void Set(filemap* in_map) { m_map = in_map; }

private:
    filemap* m_map;
};
}  // namespace Talvik
