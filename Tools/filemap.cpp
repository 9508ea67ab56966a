// File maps over a swap file or an anonymous temporary file.
#include "filemap.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tool.h"
#include "trace.h"

// File offsets are 64-bit on every build.
static_assert(sizeof(off_t) == 8, "file maps need 64-bit file offsets");

namespace {

uint64_t s_pageSize = 4096;

uint64_t PageDown(uint64_t in_value) { return in_value & ~(s_pageSize - 1); }
uint64_t PageUp(uint64_t in_value) { return PageDown(in_value + s_pageSize - 1); }

bool FrameSizeValid(uint64_t in_framesize)
{
    return in_framesize >= 2 * s_pageSize && (in_framesize & (in_framesize - 1)) == 0;
}

int MakeTemporaryFile()
{
    const char* dir = getenv("TMPDIR");
    if (!dir || !*dir)
        dir = "/tmp";
    static const char suffix[] = "/talvik.XXXXXX";
    const unsigned int dirLength = (unsigned int)strlen(dir);
    const unsigned int size = dirLength + (unsigned int)sizeof suffix;
    char* path = (char*)malloc(size);
    if (!path)
        return -1;
    bytecopy(path, size, dir, dirLength);
    bytecopy(path + dirLength, size - dirLength, suffix, (unsigned int)sizeof suffix);
    // Close-on-exec from the start (mkostemp rather than mkstemp): the host
    // application may start child processes from any thread, and a swap
    // file's descriptor must not leak into them.
    const int fd = mkostemp(path, O_CLOEXEC);
    if (fd != -1)
        unlink(path);
    free(path);
    return fd;
}

filemap* NewMap(int in_fd, uint64_t in_framesize, bool in_ownsFd)
{
    filemap* map = (filemap*)calloc(1, sizeof(filemap));
    if (!map)
        return nullptr;
    map->fd = in_fd;
    map->framesize = in_framesize;
    map->owns_fd = in_ownsFd ? 1 : 0;
    return map;
}

void Unmap(filemap* io_map)
{
    if (io_map->addr)
        munmap(io_map->addr, (size_t)(io_map->frame[1] - io_map->frame[0]));
    io_map->addr = nullptr;
    io_map->frame[0] = io_map->frame[1] = 0;
}

}  // namespace

filemap* filemap_create(const char* in_path, uint64_t in_framesize)
{
    // O_CLOEXEC for the same reason as the temporary file's.
    const int fd = in_path ? open(in_path, O_RDWR | O_CREAT | O_CLOEXEC, 0666) : MakeTemporaryFile();
    if (fd == -1)
        return nullptr;
    s_pageSize = (uint64_t)getpagesize();
    filemap* map = FrameSizeValid(in_framesize) ? NewMap(fd, in_framesize, true) : nullptr;
    if (!map)
        close(fd);
    return map;
}

filemap* filemap_create_with_file(int in_fd, uint64_t in_framesize)
{
    s_pageSize = (uint64_t)getpagesize();
    if (in_fd == -1 || !FrameSizeValid(in_framesize))
        return nullptr;
    return NewMap(in_fd, in_framesize, false);
}

filemap* filemap_clone(const filemap* in_map)
{
    // F_DUPFD_CLOEXEC rather than dup, which drops the flag: the duplicate
    // must not leak into child processes either.
    filemap* clone = NewMap(fcntl(in_map->fd, F_DUPFD_CLOEXEC, 0), in_map->framesize, true);
    if (!clone)
        return nullptr;
    clone->filesize = in_map->filesize;
    clone->flags = FILEMAP_CLONE;
    return clone;
}

void filemap_destroy(filemap* io_map)
{
    if (!io_map)
        return;
    Unmap(io_map);
    if (io_map->owns_fd && io_map->fd != -1)
        close(io_map->fd);
    free(io_map);
}

uint64_t filemap_size(filemap* io_map)
{
    if (io_map->flags & FILEMAP_CLONE) {
        const off_t end = lseek(io_map->fd, 0, SEEK_END);
        io_map->filesize = end < 0 ? 0 : (uint64_t)end;
    }
    return io_map->filesize;
}

void* filemap_view(filemap* io_map, uint64_t in_offset, uint64_t in_length)
{
    // A request past the 64-bit range can be neither mapped nor grown to.
    if (in_length > UINT64_MAX - in_offset || in_offset + in_length > UINT64_MAX - s_pageSize)
        return nullptr;
    if (io_map->addr && io_map->frame[0] <= in_offset && in_offset + in_length <= io_map->frame[1])
        return (char*)io_map->addr + (in_offset - io_map->frame[0]);

    const uint64_t end = PageUp(in_offset + in_length);
    const uint64_t start = PageDown(in_offset);
    const bool clone = (io_map->flags & FILEMAP_CLONE) != 0;
    // A frame wider than the address space (a 32-bit build) cannot be mapped.
    if (end - start > (uint64_t)SIZE_MAX)
        return nullptr;
    if (io_map->filesize < end) {
        if (clone)
            return nullptr;
        if (ftruncate(io_map->fd, (off_t)end) != 0) {
            TALVIK_TRACE(1, "ftrunctate %llu -> %llu failed ", (unsigned long long)io_map->filesize,
                         (unsigned long long)end);
            return nullptr;
        }
        io_map->filesize = end;
    }

    const int prot = clone ? PROT_READ : PROT_READ | PROT_WRITE;
    const uint64_t oldLength = io_map->frame[1] - io_map->frame[0];
    void* addr;
    if (io_map->addr && io_map->frame[0] == start) {
        addr = mremap(io_map->addr, (size_t)oldLength, (size_t)(end - start), MREMAP_MAYMOVE);
        TALVIK_TRACE(1, "mremap(%llu, %llu): %p", (unsigned long long)oldLength,
                     (unsigned long long)(end - start), addr);
        if (addr == MAP_FAILED) {
            // mremap leaves the old mapping in place on failure.
            Unmap(io_map);
        }
    } else {
        void* hint = io_map->addr;
        Unmap(io_map);
        addr = mmap(hint, (size_t)(end - start), prot, MAP_SHARED | MAP_POPULATE, io_map->fd,
                    (off_t)start);
    }
    if (addr == MAP_FAILED) {
        TALVIK_TRACE(1, "resize %llu -> %llu failed ", (unsigned long long)oldLength,
                     (unsigned long long)(end - start));
        io_map->addr = nullptr;
        io_map->frame[0] = io_map->frame[1] = 0;
        return nullptr;
    }
    io_map->addr = addr;
    io_map->frame[0] = start;
    io_map->frame[1] = end;
    return (char*)addr + (in_offset - start);
}

void filemap_dump(const filemap* in_map, FILE* in_stream)
{
    FILE* out = in_stream ? in_stream : stderr;
    fprintf(out, "FILEMAP %p { name=%s fd=%llu filesize=%llu framesize=%llu frame=[%llu %llu] addr=%p%s }\n",
            (const void*)in_map, in_map->name ? in_map->name : "<NULL>",
            (unsigned long long)(long long)in_map->fd, (unsigned long long)in_map->filesize,
            (unsigned long long)in_map->framesize, (unsigned long long)in_map->frame[0],
            (unsigned long long)in_map->frame[1], in_map->addr,
            (in_map->flags & FILEMAP_CLONE) ? " CLONE" : "");
    fflush(out);
}
